/*
 * Judges by the file name alone, never the contents. An extension settles the answer, so
 * "README.txt" is no Markdown file while "readme" is; only the part after the last dot counts, as
 * in "notes.v2.MD".
 */
#include "util/markdown_file.h"

#include <string>
#include <string_view>

#include "util/ascii_case.h"

namespace kivo::util {

bool is_markdown_file(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  // A leading dot only (".README") is no extension.
  if (dot != std::string::npos && dot != 0) {
    const std::string_view extension = std::string_view(name).substr(dot + 1);
    return equal_ignoring_ascii_case(extension, "md") || equal_ignoring_ascii_case(extension, "markdown");
  }
  for (std::string_view known : {"README", "LICENSE", "CHANGELOG"}) {
    if (equal_ignoring_ascii_case(name, known)) return true;
  }
  return false;
}

}  // namespace kivo::util
