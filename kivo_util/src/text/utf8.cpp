/*
 * Checks one sequence at a time, taking its length from the lead byte and decoding its value to
 * test the range.
 */
#include "text/utf8.h"

namespace kivo::text {

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : (byte & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || i + length > bytes.size()) return false;
    // Drops the length bits of the lead byte: for length 3 the mask is 0x0F, so 0xE2 leaves 2.
    char32_t value = byte & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      value = (value << 6) | (next & 0x3F);
    }
    // Indexed by length: C0 80 decodes to 0, below 0x80, and is refused.
    constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
      return false;  // overlong, out of range or a surrogate
    }
    i += length;
  }
  return true;
}

}  // namespace kivo::text
