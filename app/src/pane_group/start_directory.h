// The directory a new pane's shell starts in, from the working-directory setting.
#pragma once

#include <optional>
#include <string>

#include "settings/working_directory.h"

namespace kivo::pane_group {

enum class WorkingDirectorySource : std::uint8_t { SplitPane = 0, Tab = 1, Window = 2 };

// None means the terminal manager's own default (the home folder). A custom directory expands
// only "~" and "~/..." with `home`; a backslash is part of a file name here.
std::optional<std::string> initial_directory(const settings::WorkingDirectoryConfig& config,
                                             WorkingDirectorySource source, std::optional<std::string> previous,
                                             bool wsl_shell, const std::string& home);

}  // namespace kivo::pane_group
