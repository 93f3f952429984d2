/*
 * Wraps a value in single quotes and rewrites just those characters that the given shell would not
 * read literally there. An empty value becomes a pair of quotes, so it still counts as a word.
 */
#include "terminal/shell/quote.h"

namespace kivo::terminal {

std::string escape_single_quotes_posix(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  for (char c : value) {
    if (c == '\'') {
      // Closes the quotes, adds the quote character in double quotes and opens them again.
      out += "'\"'\"'";
    } else {
      out += c;
    }
  }
  return out;
}

std::string quote_for_shell(ShellType shell, std::string_view value) {
  std::string out = "'";
  switch (shell) {
    case ShellType::Zsh:
    case ShellType::Bash:
      out += escape_single_quotes_posix(value);
      break;
    case ShellType::Fish:
      // Inside fish single quotes only \' and \\ are special.
      for (char c : value) {
        // Without doubling, a backslash at the end of the value would escape the closing quote.
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
      }
      break;
    case ShellType::PowerShell:
      // PowerShell also ends a single-quoted string at the typographic quotes U+2018-U+201B.
      for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\'') {
          out += "''";
        } else if (static_cast<unsigned char>(c) == 0xE2 && i + 2 < value.size() &&
                   static_cast<unsigned char>(value[i + 1]) == 0x80 &&
                   static_cast<unsigned char>(value[i + 2]) >= 0x98 &&
                   static_cast<unsigned char>(value[i + 2]) <= 0x9B) {
          auto quote = value.substr(i, 3);
          out += quote;
          out += quote;
          // Two of the three bytes are skipped here and the loop's own step takes the third.
          i += 2;
        } else {
          out += c;
        }
      }
      break;
  }
  out += '\'';
  return out;
}

}  // namespace kivo::terminal
