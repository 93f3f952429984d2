// Per-user folders of this channel, derived from the channel's application identity so that
// channels never share files.
//
// Folder roles map to the XDG base directories (each from its variable when that holds an
// absolute path, else its default under the home folder: $HOME, or the password database's
// when $HOME is unset), joined with the project path: organization,
// then application name ("kivo/KivoDev"). The qualifier takes no part. Nothing here creates a
// folder; the first writer of a file creates what is missing.
//
//   cache               $XDG_CACHE_HOME/kivo/<app>
//   configuration       $XDG_CONFIG_HOME/kivo/<app>   (also the preference folder)
//   local configuration $XDG_CONFIG_HOME/kivo/<app>   (keybindings.yaml)
//   data, local data    $XDG_DATA_HOME/kivo/<app>     (themes; logs, database, secrets)
//   state               $XDG_STATE_HOME/kivo/<app>    (the data folder of `data_dir`)
//   runtime             $XDG_RUNTIME_DIR/kivo/<app>   (absent when the variable is unset)
//
// Thread-safe: reads the environment and the channel state only.
#pragma once

#include <filesystem>
#include <optional>

namespace kivo_core::paths {

struct ProjectDirs {
  std::filesystem::path cache_dir;
  std::filesystem::path config_dir;
  std::filesystem::path config_local_dir;
  std::filesystem::path data_dir;
  std::filesystem::path data_local_dir;
  std::filesystem::path preference_dir;
  std::filesystem::path state_dir;
  std::optional<std::filesystem::path> runtime_dir;
};

// None when the base folders cannot be determined (no home folder and no XDG variables).
std::optional<ProjectDirs> project_dirs();

// The application data folder (logs, database, lock file, secret entries): the state folder.
// Empty when the folders cannot be determined.
std::filesystem::path data_dir();
std::filesystem::path config_local_dir();
// The data folder joined with "themes"; the relative "themes" when folders are unknown.
std::filesystem::path themes_dir();
std::filesystem::path cache_dir();
// The per-user configuration base itself, without the project path (where other programs keep
// their settings). Empty when it cannot be determined.
std::filesystem::path roaming_app_data_dir();

}  // namespace kivo_core::paths
