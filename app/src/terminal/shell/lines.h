// Splitting command output and history files into lines.
#pragma once

#include <string_view>
#include <vector>

namespace kivo::terminal::shell {

// Lines split at "\n", one "\r" before it removed; no piece after a final "\n".
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace kivo::terminal::shell
