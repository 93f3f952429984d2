#include "text_layout/word_separator.h"

namespace kivoui::text_layout {

bool is_word_separator(char32_t c) {
  switch (c) {
    case '\t': case '\n': case 0x0b: case 0x0c: case '\r': case ' ': case 0x85: case 0xa0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202f: case 0x205f: case 0x3000: case 0xab: case 0xbb:
      return true;
    default: break;
  }
  if (c >= 0x2000 && c <= 0x200a) return true;
  if (c == '_') return false;
  return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

}  // namespace kivoui::text_layout
