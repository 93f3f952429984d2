// The directory new sessions start in: one choice for all, or one per way of opening a session.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "settings/json_codec.h"

namespace kivo::settings {

enum class WorkingDirectoryMode : std::uint8_t { HomeDir = 0, PreviousDir = 1, CustomDir = 2 };
constexpr std::array<std::string_view, 3> variant_names(WorkingDirectoryMode) {
  return {"HomeDir", "PreviousDir", "CustomDir"};
}

struct WorkingDirectoryPerSourceConfig {
  WorkingDirectoryMode mode = WorkingDirectoryMode::PreviousDir;
  std::string custom_dir;  // kept in every mode, used by CustomDir
  static constexpr auto json_members =
      std::tuple{kivo_core::settings::json::member("mode", &WorkingDirectoryPerSourceConfig::mode),
                 kivo_core::settings::json::member("custom_dir", &WorkingDirectoryPerSourceConfig::custom_dir)};
  friend bool operator==(const WorkingDirectoryPerSourceConfig&, const WorkingDirectoryPerSourceConfig&) = default;
};

struct WorkingDirectoryConfig {
  bool advanced_mode = false;
  WorkingDirectoryPerSourceConfig global, split_pane, new_tab, new_window;
  static constexpr auto json_members =
      std::tuple{kivo_core::settings::json::member("advanced_mode", &WorkingDirectoryConfig::advanced_mode),
                 kivo_core::settings::json::member("global", &WorkingDirectoryConfig::global),
                 kivo_core::settings::json::member("split_pane", &WorkingDirectoryConfig::split_pane),
                 kivo_core::settings::json::member("new_tab", &WorkingDirectoryConfig::new_tab),
                 kivo_core::settings::json::member("new_window", &WorkingDirectoryConfig::new_window)};
  friend bool operator==(const WorkingDirectoryConfig&, const WorkingDirectoryConfig&) = default;
};

}  // namespace kivo::settings
