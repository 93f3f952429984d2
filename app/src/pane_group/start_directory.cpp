#include "pane_group/start_directory.h"

namespace kivo::pane_group {

std::optional<std::string> initial_directory(const settings::WorkingDirectoryConfig& config,
                                             WorkingDirectorySource source, std::optional<std::string> previous,
                                             bool wsl_shell, const std::string& home) {
  const settings::WorkingDirectoryPerSourceConfig& rule =
      !config.advanced_mode                            ? config.global
      : source == WorkingDirectorySource::SplitPane ? config.split_pane
      : source == WorkingDirectorySource::Tab       ? config.new_tab
                                                    : config.new_window;
  switch (rule.mode) {
    case settings::WorkingDirectoryMode::HomeDir: return std::nullopt;
    case settings::WorkingDirectoryMode::PreviousDir: return previous;
    case settings::WorkingDirectoryMode::CustomDir: break;
  }
  const std::string& dir = rule.custom_dir;
  if (dir.empty() || wsl_shell) return std::nullopt;
  if (dir == "~") return home;
  if (dir.starts_with("~/")) return home + dir.substr(1);
  return dir;
}

}  // namespace kivo::pane_group
