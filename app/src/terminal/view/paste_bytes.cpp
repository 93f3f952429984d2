/*
 * Copies the text byte by byte in one pass, so UTF-8 sequences go through unchanged.
 */
#include "terminal/view/paste_bytes.h"

namespace kivo::terminal::view {

std::string bytes_to_paste(std::string_view text, bool bracketed) {
  std::string out;
  out.reserve(text.size() + 12);
  if (bracketed) out += "\x1b[200~";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Skips the CR of a CRLF pair; the LF then yields the single carriage return.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (c == '\n' || c == '\r') {
      out += '\r';
    } else if (bracketed && (c < 0x20 || c == 0x7f) && c != '\t') {
      continue;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (bracketed) out += "\x1b[201~";
  return out;
}

}  // namespace kivo::terminal::view
