// The user configuration directory: custom themes ("themes"), local workflows ("workflows") and
// launch configurations ("launch_configurations"), held by the singleton `KivoConfig` and kept
// current by a debounced watcher of the directory.
//
// A change reloads its whole category on the watcher's thread and sends the new contents over a
// channel; `KivoConfig` swaps them in on the UI thread and emits the category's change byte
// (0 themes, 1 local workflows, 2 launch configurations).
//
// The records are held in their least form until the launch-configuration, workflow and theme
// types exist: the name and the YAML document (or, for a theme, its file's text).
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/app_context.h"
#include "core/executor.h"
#include "sync/channel.h"
#include "user_config/watcher.h"

namespace kivo::user_config {

struct ConfigDocument {
  std::string name;
  std::string yaml;
  friend bool operator==(const ConfigDocument&, const ConfigDocument&) = default;
};
using LaunchConfig = ConfigDocument;
using LocalWorkflow = ConfigDocument;
using ThemeMap = std::map<std::string, std::string>;  // theme key (file stem) to the file's text

struct Themes { ThemeMap themes; };
struct LocalWorkflows { std::vector<LocalWorkflow> workflows; };
struct LaunchConfigs { std::vector<LaunchConfig> configs; };
using KivoConfigWatcherEvent = std::variant<Themes, LocalWorkflows, LaunchConfigs>;

std::filesystem::path config_directory();
std::filesystem::path themes_directory();
std::filesystem::path workflows_directory();
std::filesystem::path launch_configurations_directory();

// Every ".yaml" and ".yml" file at any depth, each YAML document one record with its "name"; a
// file with a document that does not parse contributes nothing and is logged.
std::vector<LaunchConfig> load_launch_configs(const std::filesystem::path& directory);
std::vector<LocalWorkflow> load_local_workflows(const std::filesystem::path& directory);
ThemeMap load_themes(const std::filesystem::path& directory);

// Case-insensitive by name; then once more with the name cut at its last ".".
std::optional<LaunchConfig> find_launch_config(const std::string& name, const std::vector<LaunchConfig>& configs);

// The watcher's handler: one full reload and one message per create, modify or remove event in a
// category; an overflowed batch reloads all three.
void handle_watcher_events(const WatchBatch& batch, const kivo::sync::Sender<KivoConfigWatcherEvent>& sender);

class KivoConfig {
 public:
  ThemeMap themes;
  std::vector<LocalWorkflow> local_workflows;
  std::vector<LaunchConfig> launch_configs;

  void apply_watcher_event(KivoConfigWatcherEvent event, kivoui::core::ModelContext<KivoConfig>& cx);

  std::shared_ptr<DebouncedWatcher> watcher;
  // Armed while the folder could not be watched: the next attempt.
  kivoui::core::TimerHandle watcher_retry;
};

// How long a folder that could not be watched waits for the next attempt.
inline constexpr std::chrono::minutes watcher_retry_delay{5};

// Reads the themes at once; the launch configurations and local workflows, and the start of the
// watcher, run as background tasks whose results arrive on the UI thread. A watcher that cannot
// start is logged and tried again after `watcher_retry_delay`.
void register_kivo_config(kivoui::core::AppContext& app);

}  // namespace kivo::user_config
