/*
 * Builds folder paths by joining an XDG base with the channel's organization and application name.
 * Nothing is cached: each call reads the environment and channel identity again, so two calls can
 * differ if either changes between them. The single-folder functions take one field from
 * `project_dirs` and supply a fallback path, except the roaming one, which uses the bare base.
 */
#include "paths/paths.h"

#include <cstdlib>

#include "channel/state.h"
#include "path/home.h"

namespace kivo_core::paths {
namespace {

namespace fs = std::filesystem;

// An XDG base folder: the variable when it holds an absolute path (the XDG rules ignore
// relative ones), else the default below the home folder.
std::optional<fs::path> xdg_base(const char* variable, const char* default_below_home) {
  if (const char* value = std::getenv(variable); value && value[0] == '/') return fs::path(value);
  auto home = kivo::path::home_dir();
  if (!home) return std::nullopt;
  return fs::path(*home) / default_below_home;
}

}  // namespace

std::optional<ProjectDirs> project_dirs() {
  auto app_id = channel::ChannelState::app_id();
  fs::path project = fs::path(app_id.organization) / app_id.application_name;

  auto cache = xdg_base("XDG_CACHE_HOME", ".cache");
  auto config = xdg_base("XDG_CONFIG_HOME", ".config");
  auto data = xdg_base("XDG_DATA_HOME", ".local/share");
  auto state = xdg_base("XDG_STATE_HOME", ".local/state");
  // All four bases are required, so one that is missing discards the rest. That takes an unknown
  // home folder plus at least one variable without an absolute path.
  if (!cache || !config || !data || !state) return std::nullopt;

  ProjectDirs dirs;
  dirs.cache_dir = *cache / project;
  dirs.config_dir = *config / project;
  dirs.config_local_dir = dirs.config_dir;
  dirs.data_dir = *data / project;
  dirs.data_local_dir = dirs.data_dir;
  dirs.preference_dir = dirs.config_dir;
  dirs.state_dir = *state / project;
  // The runtime folder has no default below home; without a usable variable it stays unset and the
  // other folders are still returned.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    dirs.runtime_dir = fs::path(runtime) / project;
  }
  return dirs;
}

fs::path data_dir() {
  auto dirs = project_dirs();
  return dirs ? dirs->state_dir : fs::path();
}

fs::path config_local_dir() {
  auto dirs = project_dirs();
  return dirs ? dirs->config_local_dir : fs::path();
}

fs::path themes_dir() {
  auto dirs = project_dirs();
  return dirs ? dirs->data_dir / "themes" : fs::path("themes");
}

fs::path cache_dir() {
  auto dirs = project_dirs();
  return dirs ? dirs->cache_dir : fs::path();
}

fs::path roaming_app_data_dir() { return xdg_base("XDG_CONFIG_HOME", ".config").value_or(fs::path()); }

}  // namespace kivo_core::paths
