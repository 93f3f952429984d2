/*
 * Loads the user's themes, workflows and launch configurations from YAML folders and keeps the
 * KivoConfig model in step with the disk. Registration reads the themes at once and the other two
 * categories in background tasks, then starts a debounced watcher on the config folder. The
 * watcher reloads whole categories and sends them through one unbounded channel. Background loads
 * and watcher reloads both end in apply_watcher_event, which replaces a category and then
 * announces it. The loaders keep no state, so they can run off the UI thread.
 */
#include "user_config/user_config.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <yaml-cpp/yaml.h>

#include "core/app_context_impl.h"
#include "log.h"
#include "paths/paths.h"

namespace kivo::user_config {
namespace {

namespace fs = std::filesystem;

std::string lower(std::string text) {
  // std::tolower is undefined for negative values, hence the cast. It works byte by byte, so
  // multi-byte UTF-8 letters are not folded.
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::vector<fs::path> yaml_files(const fs::path& directory) {
  std::vector<fs::path> files;
  std::error_code error;
  // The error_code overloads turn a missing or unreadable folder into an empty list instead of an
  // exception.
  if (!fs::is_directory(directory, error)) return files;
  for (fs::recursive_directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    std::error_code ignored;
    if (it->is_regular_file(ignored) && (name.ends_with(".yaml") || name.ends_with(".yml"))) files.push_back(it->path());
  }
  // Directory order is unspecified, and order decides clashes: with a/x.yaml and b/x.yaml,
  // load_themes keeps the text from b, while find_launch_config returns the first config with a
  // matching name.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<ConfigDocument> load_documents(const fs::path& directory) {
  std::vector<ConfigDocument> documents;
  for (const auto& file : yaml_files(directory)) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    try {
      // Documents are collected per file first, so one bad document drops its whole file and
      // leaves the other files' documents alone.
      std::vector<ConfigDocument> of_file;
      for (const auto& node : YAML::LoadAll(text.str())) {
        if (!node.IsMap()) throw YAML::Exception(node.Mark(), "expected a mapping");
        YAML::Emitter out;
        // Emitting the node again gives each document its own text, even when one file holds
        // several separated by "---".
        out << node;
        // A document without a name takes the file's stem, so dev.yaml yields "dev"; several
        // unnamed documents in one file share that name.
        of_file.push_back({node["name"] ? node["name"].as<std::string>() : file.stem().string(), out.c_str()});
      }
      documents.insert(documents.end(), of_file.begin(), of_file.end());
    } catch (const YAML::Exception& error) {
      kivo::log::get("kivo::user_config::util")
          ->warn("Failed to parse config file at {} with error: {}", file.string(), error.what());
    }
  }
  return documents;
}

bool is_inside(const fs::path& path, const fs::path& folder) {
  // Compares whole path components, so "themes-old" is not inside "themes", while the folder
  // itself counts as inside. The disk is not consulted, so symbolic links are not resolved.
  auto [end, _] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end();
}

}  // namespace

fs::path config_directory() {
  auto dirs = kivo_core::paths::project_dirs();
  return dirs ? dirs->data_dir : fs::path();
}
fs::path themes_directory() { return kivo_core::paths::themes_dir(); }
fs::path workflows_directory() { return config_directory() / "workflows"; }
fs::path launch_configurations_directory() { return config_directory() / "launch_configurations"; }

std::vector<LaunchConfig> load_launch_configs(const fs::path& directory) { return load_documents(directory); }
std::vector<LocalWorkflow> load_local_workflows(const fs::path& directory) { return load_documents(directory); }

ThemeMap load_themes(const fs::path& directory) {
  ThemeMap themes;
  for (const auto& file : yaml_files(directory)) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // Keeps the raw text under the file's stem without parsing it, so malformed YAML is not
    // noticed here.
    themes[file.stem().string()] = text.str();
  }
  return themes;
}

std::optional<LaunchConfig> find_launch_config(const std::string& name, const std::vector<LaunchConfig>& configs) {
  auto find = [&](const std::string& wanted) -> std::optional<LaunchConfig> {
    for (const auto& config : configs) {
      if (lower(config.name) == lower(wanted)) return config;
    }
    return std::nullopt;
  };
  if (auto found = find(name)) return found;
  // Tried only after the full name fails: "dev.yaml" finds "dev" unless a config is really called
  // "dev.yaml". Just the last extension is cut, so "a.b.yaml" looks for "a.b".
  if (auto dot = name.rfind('.'); dot != std::string::npos) return find(name.substr(0, dot));
  return std::nullopt;
}

void handle_watcher_events(const WatchBatch& batch, const kivo::sync::Sender<KivoConfigWatcherEvent>& sender) {
  auto send = [&](KivoConfigWatcherEvent event) {
    // A failed send means the receiver is gone; it is logged, and the rest of the batch still
    // runs.
    if (!sender.send(std::move(event))) {
      kivo::log::get("kivo::user_config::imp")->warn("Failed to send KivoConfigWatcherEvent: sending into a closed channel");
    }
  };
  if (batch.overflowed) {
    // Events were lost: every category may have changed.
    send(Themes{load_themes(themes_directory())});
    send(LocalWorkflows{load_local_workflows(workflows_directory())});
    send(LaunchConfigs{load_launch_configs(launch_configurations_directory())});
    return;
  }
  for (const auto& event : batch.events) {
    // The whole category is read again rather than the one file, so creating, editing and deleting
    // need no separate handling.
    if (is_inside(event.path, themes_directory())) {
      send(Themes{load_themes(themes_directory())});
    } else if (is_inside(event.path, workflows_directory())) {
      send(LocalWorkflows{load_local_workflows(workflows_directory())});
    } else if (is_inside(event.path, launch_configurations_directory())) {
      send(LaunchConfigs{load_launch_configs(launch_configurations_directory())});
    }
  }
}

void KivoConfig::apply_watcher_event(KivoConfigWatcherEvent event, kivoui::core::ModelContext<KivoConfig>& cx) {
  auto logger = kivo::log::get("kivo::user_config::imp");
  if (auto* t = std::get_if<Themes>(&event)) {
    logger->debug("Recevied KivoConfigWatcherEvent::Themes event");
    themes = std::move(t->themes);
    // The number tells subscribers which category changed: 0 themes, 1 workflows, 2 launch
    // configurations. It is emitted after the field is replaced.
    cx.emit(std::uint8_t{0});
  } else if (auto* w = std::get_if<LocalWorkflows>(&event)) {
    logger->debug("Recevied KivoConfigWatcherEvent::LocalWorkflows event");
    local_workflows = std::move(w->workflows);
    cx.emit(std::uint8_t{1});
  } else {
    logger->debug("Recevied KivoConfigWatcherEvent::LaunchConfigs event");
    launch_configs = std::move(std::get<LaunchConfigs>(event).configs);
    cx.emit(std::uint8_t{2});
  }
}

namespace {

using ConfigContext = kivoui::core::ModelContext<KivoConfig>;

// Off the UI thread: makes the folder (so that categories created later are seen too) and
// watches it. A folder that cannot be watched is tried again every five minutes, on the same
// channel.
void start_watcher(ConfigContext& cx, kivo::sync::Sender<KivoConfigWatcherEvent> sender) {
  // The first callable does the blocking work and the second receives its result together with the
  // model. Both hold a copy of the sender, so the watcher and a later retry feed the same channel.
  cx.spawn(
      [sender]() -> std::expected<std::shared_ptr<DebouncedWatcher>, std::error_code> {
        std::error_code ignored;
        fs::create_directories(config_directory(), ignored);
        auto watcher = DebouncedWatcher::watch(config_directory(), config_watcher_delay(),
                                               [sender](WatchBatch batch) { handle_watcher_events(batch, sender); });
        if (!watcher) return std::unexpected(watcher.error());
        return std::shared_ptr<DebouncedWatcher>(std::move(*watcher));
      },
      [sender](KivoConfig& config, std::expected<std::shared_ptr<DebouncedWatcher>, std::error_code> watcher,
               ConfigContext& done_cx) {
        if (watcher) {
          // Stored in the model because the watcher must outlive this callback.
          config.watcher = std::move(*watcher);
          return;
        }
        kivo::log::get("kivo::user_config::imp")
            ->warn("Failed to start KivoConfig watcher; waiting 5m and trying again... ({})", watcher.error().message());
        config.watcher_retry = done_cx.app.foreground().schedule_at(
            kivoui::monotonic_now() + watcher_retry_delay, [weak = done_cx.app.weak_self(), sender] {
              auto cell = weak.lock();
              if (!cell) return;
              auto app = cell->borrow_mut();
              if (!app->has_singleton_model<KivoConfig>()) return;
              app->update_model(app->get_singleton_model<KivoConfig>(),
                                [&](KivoConfig&, ConfigContext& retry_cx) { start_watcher(retry_cx, sender); });
            });
      });
}

}  // namespace

void register_kivo_config(kivoui::core::AppContext& app) {
  app.add_singleton_model<KivoConfig>([](ConfigContext& cx) {
    KivoConfig config;
    // Read synchronously, so the model already has its themes when registration returns.
    config.themes = load_themes(themes_directory());
    // The other two categories are read off the UI thread and arrive like a watcher's reload.
    cx.spawn([] { return load_launch_configs(launch_configurations_directory()); },
             [](KivoConfig& model, std::vector<LaunchConfig> configs, ConfigContext& done_cx) {
               model.apply_watcher_event(LaunchConfigs{std::move(configs)}, done_cx);
             });
    cx.spawn([] { return load_local_workflows(workflows_directory()); },
             [](KivoConfig& model, std::vector<LocalWorkflow> workflows, ConfigContext& done_cx) {
               model.apply_watcher_event(LocalWorkflows{std::move(workflows)}, done_cx);
             });
    auto [sender, receiver] = kivo::sync::unbounded<KivoConfigWatcherEvent>();
    kivo::log::get("kivo::user_config::imp")->debug("Starting the KivoConfig watcher.");
    // The original sender is moved away here, leaving the watcher's side as the channel's only
    // senders.
    start_watcher(cx, std::move(sender));
    // Applies the reloads one at a time in the order they were sent; nothing needs doing when the
    // channel closes.
    cx.spawn_stream(
        std::move(receiver),
        [](KivoConfig& model, KivoConfigWatcherEvent event, ConfigContext& item_cx) {
          model.apply_watcher_event(std::move(event), item_cx);
        },
        [](KivoConfig&, ConfigContext&) {});
    return config;
  });
}

}  // namespace kivo::user_config
