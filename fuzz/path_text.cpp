// Shell path conversion, file locations and shell escaping on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "path/file_location.h"
#include "path/home.h"
#include "path/shell_escape.h"
#include "path/shell_path.h"

// The input bytes become one text that goes through the path, location and escaping calls. Most
// results are dropped, so those calls are tested for crashing alone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  using namespace kivo::path;
  for (auto flavour : {Flavour::Unix, Flavour::Windows}) {
    (void)msys_path_to_host({text, flavour}, "C:\\Program Files\\Git");
    (void)wsl_path_to_host({text, flavour}, "Ubuntu");
    (void)components(text, flavour);
  }
  (void)is_unc_path(text);
  (void)git_root(text);
  // The call below works on a copy, so the later calls still see the input as it came.
  std::string bash = text;
  to_usr_bin_bash(bash);
  (void)is_usr_bin_bash(text);
  (void)strip_home(text, std::string_view(text).substr(0, text.size() / 2));
  auto location = parse_file_location(text);
  // An empty path passes, because comparing zero characters gives 0.
  if (location.path.size() > text.size() || text.compare(0, location.path.size(), location.path) != 0) {
    __builtin_trap();  // the path is always a prefix of the text
  }
  for (auto style : {ShellEscapeStyle::Posix, ShellEscapeStyle::PowerShell}) {
    (void)shell_escape(style, text);
    (void)escape_path_for_shell(style, text);
  }
  (void)is_plain_path(text);
  // Reaching this point means that no call crashed or trapped.
  return 0;
}
