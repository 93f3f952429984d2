// Hands a URL to the desktop's handler (xdg-open), run with an argument vector, never a shell.
//
// Only http, https, mailto and file URLs go out, and nothing that holds control characters, so a
// link in shown text can neither run a program nor be read as an option.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace kivoui::platform {

bool is_openable_url(std::string_view url);
// Starts the handler and returns; the child is reaped on a thread of its own.
std::expected<void, std::string> open_url_on_desktop(std::string_view url);
// Hands a file or folder to the same handler, as an absolute path so that it is never read as an
// option.
std::expected<void, std::string> open_path_on_desktop(std::string_view path);

}  // namespace kivoui::platform
