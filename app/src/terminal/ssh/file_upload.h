// The command line that uploads local files into an SSH session through sftp.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kivo::terminal::ssh {

// "sftp [-P port] destination <<< '...'" with one "put" line per file. Paths come from the
// user's file drop and reach two parsers: the local shell (the whole batch text is one
// single-quoted word, so "$(...)" or backquotes in a file name stay text) and sftp's own batch
// reader (each path double-quoted with its backslashes and double quotes escaped).
std::string file_upload_command(std::string_view destination, std::optional<std::string_view> port,
                                std::span<const std::string> local_paths);

}  // namespace kivo::terminal::ssh
