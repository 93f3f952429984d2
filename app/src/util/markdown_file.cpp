#include "util/markdown_file.h"

#include <string>
#include <string_view>

namespace kivo::util {
namespace {

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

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
