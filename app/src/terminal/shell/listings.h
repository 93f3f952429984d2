// A session's executable names and aliases: the listing command each shell runs, and the
// parsers of its output and of the alias texts in the bootstrap report.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "terminal/model/session/command_executor/command_executor.h"

namespace kivo::terminal::shell {

std::string_view executable_listing_command(ShellType shell);

// Names from the listing's result; `windows_names` adds the extension-less form of Windows
// executables (Git Bash sessions).
std::vector<std::string> parse_executable_names(ShellType shell, const model::session::CommandResult& result,
                                                bool windows_names);

using AliasMap = std::unordered_map<std::string, std::string>;
AliasMap parse_aliases(ShellType shell, std::string_view text);
AliasMap parse_fish_abbreviations(std::string_view text);

// Shell quoting removed: '...' literal, "..." with \" \\ \$ \` escapes, \x outside quotes.
std::expected<std::string, std::string> unescape(std::string_view text);
std::optional<std::pair<std::string, std::string>> alias_entry(std::string_view name, std::string_view value);

// Fills the session's executable-name cell once (runs the listing through its executor; call
// off the UI thread).
void load_external_commands(const model::session::Session& session);

}  // namespace kivo::terminal::shell
