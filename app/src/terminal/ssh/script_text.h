// The text of an SSH or tmux script asset, with its include lines expanded.
#pragma once

#include <string>
#include <string_view>

namespace kivo::terminal::ssh {

// The scripts are compiled into the program: a missing one stops it with `missing_message`.
std::string script_text(std::string_view path, std::string_view missing_message);

}  // namespace kivo::terminal::ssh
