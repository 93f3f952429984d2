/*
 * Decides whether a character ends a word, testing "_" (95) before the punctuation ranges because
 * 91 to 96 would include it.
 */
#include "text_layout/word_separator.h"

#include "text_layout/word_boundary.h"

namespace kivoui::text_layout {

bool is_word_separator(char32_t c) {
  if (is_white_space(c) || c == 0xab || c == 0xbb) return true;
  if (c == '_') return false;
  return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

}  // namespace kivoui::text_layout
