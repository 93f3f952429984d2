// The directory a new pane's shell starts in, from the working-directory setting.
#pragma once

#include <optional>
#include <string>

#include "core/app_context.h"
#include "settings/working_directory.h"

namespace kivo::pane_group {

enum class WorkingDirectorySource : std::uint8_t { SplitPane = 0, Tab = 1, Window = 2 };

// None means the terminal manager's own default (the home folder). A custom directory expands
// only "~" and "~/..." with `home`; a backslash is part of a file name here.
std::optional<std::string> initial_directory(const settings::WorkingDirectoryConfig& config,
                                             WorkingDirectorySource source, std::optional<std::string> previous,
                                             bool wsl_shell, const std::string& home);

// The same rule with the user's setting and home folder; a directory that is gone leaves the
// choice to the terminal manager.
std::optional<std::string> new_session_directory(const kivoui::core::AppContext& app, WorkingDirectorySource source,
                                                 std::optional<std::string> previous);

}  // namespace kivo::pane_group
