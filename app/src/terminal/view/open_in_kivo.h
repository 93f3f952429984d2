// Whether a finished command only showed a Markdown file that Kivo could open itself: the line
// is parsed, its file-showing commands ("cat", "glow", "less", "open") are looked at, and the
// first Markdown argument that exists on disk is the answer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kivo::terminal::view {

// Blocks on the file system: run it off the UI thread. Relative names are resolved against
// `working_directory` when it is known. `backtick_escapes`: the line is PowerShell's.
std::optional<std::string> markdown_file_in_command(std::string_view command,
                                                    const std::optional<std::string>& working_directory,
                                                    bool backtick_escapes);

}  // namespace kivo::terminal::view
