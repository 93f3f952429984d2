/*
 * Builds the quoted form in one pass, with short escapes for common characters and a hex escape
 * for the remaining ASCII controls.
 */
#include "text/debug_quote.h"

#include <fmt/format.h>

namespace kivo::text {

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        // Without the cast, bytes from 0x80 up could compare as negative and be escaped, breaking
        // UTF-8 text.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(static_cast<unsigned char>(c)));
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

}  // namespace kivo::text
