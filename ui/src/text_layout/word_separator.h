// Word boundaries for the text editors and the terminal grid.
#pragma once

namespace kivoui::text_layout {

// White_Space characters, ASCII punctuation other than "_", and the guillemets.
bool is_word_separator(char32_t ch);

}  // namespace kivoui::text_layout
