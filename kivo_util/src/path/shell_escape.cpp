/*
 * Escapes text character by character from a set chosen by shell style. The path variant splits
 * off a leading home marker first and sends only the remainder through shell_escape, since an
 * escaped "~" or "$" would no longer be expanded. The plain path check is separate and works from
 * an allowlist.
 */
#include "path/shell_escape.h"

namespace kivo::path {
namespace {

constexpr std::string_view posix_specials = " \"$'\\#=[]!><|;{}()*?&`~\n\t";
// Backslash is left out here because PowerShell takes it literally, which keeps Windows separators
// intact.
constexpr std::string_view powershell_specials = " \"$'#=[]!><|;{}()*&`@,\n\t";

}  // namespace

std::string shell_escape(ShellEscapeStyle style, std::string_view text) {
  if (text.empty()) return "''";
  const bool posix = style == ShellEscapeStyle::Posix;
  const std::string_view specials = posix ? posix_specials : powershell_specials;
  const char escape = posix ? '\\' : '`';
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (specials.find(c) != std::string_view::npos) out += escape;
    out += c;
  }
  return out;
}

std::string escape_path_for_shell(ShellEscapeStyle style, std::string_view path) {
  if (path.empty()) return "''";
  if (path == "~" || path == "$HOME") return std::string(path);
  std::string_view marker;
  if (path.starts_with('~')) marker = "~";
  else if (path.starts_with("$HOME")) marker = "$HOME";
  else return shell_escape(style, path);

  std::string_view rest = path.substr(marker.size());
  if (!rest.starts_with('\\') && !rest.starts_with('/')) {
    return shell_escape(style, path);  // "~user" or "$HOMEDIR": the marker is part of a name
  }
  // The rest is never empty here, as a bare marker returned earlier, so no "''" gets appended.
  return std::string(marker) + shell_escape(style, rest);
}

bool is_plain_path(std::string_view text) {
  for (char c : text) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '/';
    if (!plain) return false;
  }
  return true;
}

}  // namespace kivo::path
