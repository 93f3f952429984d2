// The paths a word before the caret may complete to, the way a shell's own Tab completion offers
// them when nothing knows the command: the entries of the folder the word names, escaped as typed,
// "/" after a directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kivo::terminal::input {

// Where the last word of `text` starts (bytes): after its last blank that no backslash escapes
// and no quote holds.
std::size_t last_word_start(std::string_view text);

// An entry the typed word may name: the whole word as it would be typed (the typed folder part
// kept, the name escaped), "/" after a directory.
struct PathCandidate {
  std::string word;
  bool directory = false;
};

// The entries whose names start with the last part of `word`, in the folder order; hidden ones
// only for a part that starts with ".". Empty for a quoted word. Reads the file system.
std::vector<PathCandidate> path_candidates(std::string_view word, const std::string& directory,
                                           const std::string& home);

}  // namespace kivo::terminal::input
