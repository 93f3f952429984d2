// Completing the word before the caret as a path, the way a shell's own Tab completion does when
// nothing knows the command: the longest part all matching entries share, then "/" after a
// directory (nothing after it) or a space after a file once one entry is left.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kivo::terminal::input {

// Where the last word of `text` starts (bytes): after its last blank that no backslash escapes
// and no quote holds.
std::size_t last_word_start(std::string_view text);

// `word` as typed (backslash escapes allowed, "~/" for `home`), relative to `directory` unless it
// is absolute. None when no entry matches or the word would not grow. Reads the file system.
std::optional<std::string> complete_path_word(std::string_view word, const std::string& directory,
                                              const std::string& home);

}  // namespace kivo::terminal::input
