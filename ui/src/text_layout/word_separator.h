// Word boundaries for the text editors, the terminal grid and text selection: the one table of
// characters that end a word.
#pragma once

namespace kivoui::text_layout {

// White_Space characters, ASCII punctuation other than "_", and the guillemets. The underscore
// belongs to words (snake_case selects whole), for the editors' word motions as for selection.
bool is_word_separator(char32_t ch);

}  // namespace kivoui::text_layout
