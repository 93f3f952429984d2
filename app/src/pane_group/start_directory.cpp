/*
 * Turns the working-directory setting into the folder of a new session. The first function picks
 * the rule and applies it to its arguments alone, without touching the disk. The second feeds it
 * the user's setting and home folder, then drops a result that is no directory on disk.
 */
#include "pane_group/start_directory.h"

#include <filesystem>
#include <system_error>

#include "path/home.h"
#include "settings/session_settings.h"

namespace kivo::pane_group {

std::optional<std::string> initial_directory(const settings::WorkingDirectoryConfig& config,
                                             WorkingDirectorySource source, std::optional<std::string> previous,
                                             bool wsl_shell, const std::string& home) {
  // With advanced mode off, the source plays no part and the global rule holds for splits, tabs
  // and windows alike.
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
  // Dropping only the tilde keeps the slash: with home "/home/me", "~/src" gives "/home/me/src". A
  // name such as "~x" passes through unchanged.
  if (dir.starts_with("~/")) return home + dir.substr(1);
  return dir;
}

std::optional<std::string> new_session_directory(const kivoui::core::AppContext& app, WorkingDirectorySource source,
                                                 std::optional<std::string> previous) {
  if (!app.has_singleton_model<settings::SessionSettings>()) return std::nullopt;
  const auto& config =
      app.read_model(app.get_singleton_model<settings::SessionSettings>()).get<settings::WorkingDirectoryConfigSetting>();
  auto directory = initial_directory(config, source, std::move(previous), false, kivo::path::home_dir().value_or(""));
  std::error_code error;
  // The error_code overload reports an unreadable path as false instead of throwing.
  if (directory && !std::filesystem::is_directory(*directory, error)) directory.reset();
  return directory;
}

}  // namespace kivo::pane_group
