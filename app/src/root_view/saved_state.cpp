/*
 * Turns the open windows into JSON text and back, and keeps that text in a file. snapshot_app
 * gathers the windows into an AppState, saved_state_to_json renders it, with node_to_json
 * recursing through the pane trees, and write_saved_state puts the text on disk. read_saved_state
 * goes the other way through saved_state_from_json and node_from_json. Reading is tolerant: a bad
 * pane, tab or window costs only itself, while text without a list of windows gives no state at
 * all. Writer and reader share only the spelling of the keys, so a key changed in one must change
 * in the other.
 */
#include "root_view/saved_state.h"

#include <algorithm>
#include <cmath>
#include <expected>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <system_error>

#include "core/app_context_impl.h"
#include "log.h"
#include "paths/paths.h"
#include "platform/window_manager.h"
#include "root_view/quake_mode.h"
#include "root_view/root_view.h"

namespace kivo::root_view {
namespace {

using nlohmann::json;
using namespace pane_group;

auto logger() { return kivo::log::get("kivo::root_view"); }

// Nesting deeper than any tree a window can hold is not a saved tree.
constexpr int max_depth = 64;

// A missing key and a value of another type both read as none, so a damaged field does not throw
// here.
std::optional<std::string> optional_string(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Only a JSON true counts; a missing key, null, 1 or the string "true" all read as false.
bool flag(const json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Leaves and branches are told apart by their keys: a branch has "children", which node_from_json
// looks for first, and a leaf has "type".
json node_to_json(const PaneNodeSnapshot& node) {
  if (const auto* leaf = std::get_if<LeafSnapshot>(&node.node)) {
    const auto& terminal = std::get<TerminalPaneSnapshot>(leaf->contents);
    json out{{"type", "terminal"},
             {"focused", leaf->is_focused},
             {"uuid", terminal.uuid},
             {"active", terminal.is_active},
             {"read_only", terminal.is_read_only}};
    // An unset cwd or shell is left out, and optional_string turns the missing key back into none.
    if (terminal.cwd) out["cwd"] = *terminal.cwd;
    if (terminal.shell) out["shell"] = *terminal.shell;
    return out;
  }
  const auto& branch = std::get<BranchSnapshot>(node.node);
  json children = json::array();
  for (const auto& child : branch.children) {
    // A flex that is not a number is written as null; restore splits such a branch evenly.
    json flex = std::isfinite(child.flex) ? json(child.flex) : json(nullptr);
    children.push_back({{"flex", flex}, {"node", node_to_json(child.node)}});
  }
  return {{"direction", branch.direction == SplitDirection::Horizontal ? "horizontal" : "vertical"},
          {"children", std::move(children)}};
}

// Reads a pane and, by recursion, everything below it; the error says why it does not read. The
// root has depth 0, so depth 64 is still read and 65 refused, which bounds the stack used here.
// Failure climbs only as far as it must: a branch that lost all its children fails in turn, while
// one left with a single child stays a branch.
std::expected<PaneNodeSnapshot, std::string> node_from_json(const json& in, int depth) {
  if (!in.is_object()) return std::unexpected("not a pane");
  if (depth > max_depth) return std::unexpected("split too deep");
  if (auto children = in.find("children"); children != in.end()) {
    if (!children->is_array()) return std::unexpected("children are not a list");
    BranchSnapshot branch;
    // Anything but the exact word "vertical", a missing direction included, gives a horizontal
    // split.
    branch.direction = optional_string(in, "direction") == "vertical" ? SplitDirection::Vertical
                                                                        : SplitDirection::Horizontal;
    for (const auto& child : *children) {
      // The key is checked first because operator[] on a const json requires it to exist.
      auto node = child.is_object() && child.contains("node") ? node_from_json(child["node"], depth + 1)
                                                              : std::unexpected(std::string("not a pane"));
      if (!node) {
        // Its siblings still come back.
        kivo::log::get("kivo::pane_group")->warn("Unable to restore child pane: {}", node.error());
        continue;
      }
      auto flex = child.find("flex");
      PaneFlex value = flex != child.end() && flex->is_number() ? flex->get<PaneFlex>()
                                                               : std::numeric_limits<PaneFlex>::quiet_NaN();
      branch.children.push_back({value, std::move(*node)});
    }
    // An empty saved list ends here too, so a branch that is returned has at least one child.
    if (branch.children.empty()) return std::unexpected("All child panes were invalid");
    return PaneNodeSnapshot{std::move(branch)};
  }
  const auto type = optional_string(in, "type");
  // A missing type also compares unequal to "terminal"; the message then says "(none)".
  if (type != "terminal") return std::unexpected("no pane of the kind " + type.value_or("(none)"));
  // The fields are filled by position. cwd and shell have the same type, as do the two flags, so a
  // swap would still compile.
  TerminalPaneSnapshot terminal{optional_string(in, "uuid").value_or(""), optional_string(in, "cwd"),
                                optional_string(in, "shell"), flag(in, "active"), flag(in, "read_only")};
  return PaneNodeSnapshot{LeafSnapshot{flag(in, "focused"), std::move(terminal)}};
}

// The parser stores non-negative integers as unsigned, so -1, 2.5 and 2.0 take the fallback just
// as a missing key does.
std::size_t index_or(const json& object, const char* key, std::size_t fallback) {
  auto it = object.find(key);
  return it != object.end() && it->is_number_unsigned() ? it->get<std::size_t>() : fallback;
}

// Left, top, right, bottom: four finite numbers, or no place.
std::optional<kivoui::Rect> bounds_of(const json& window) {
  auto it = window.find("bounds");
  if (it == window.end() || !it->is_array() || it->size() != 4) return std::nullopt;
  float edges[4];
  for (std::size_t i = 0; i < 4; ++i) {
    // JSON has no NaN or infinity and dump writes them as null, so a window saved with such an
    // edge comes back without bounds.
    if (!(*it)[i].is_number()) return std::nullopt;
    edges[i] = (*it)[i].get<float>();
    // Tested after the narrowing to float, since a finite double can still be too large for one.
    if (!std::isfinite(edges[i])) return std::nullopt;
  }
  return kivoui::Rect{{edges[0], edges[1]}, {edges[2], edges[3]}};
}

}  // namespace

std::filesystem::path saved_state_path() {
  auto dirs = kivo_core::paths::project_dirs();
  // Without project folders the name is relative, so the file lies in the working directory.
  return dirs ? dirs->state_dir / "app_state.json" : std::filesystem::path("app_state.json");
}

std::string saved_state_to_json(const AppState& state) {
  // Made an array explicitly, as a default json is null: with no windows the text must still hold
  // an empty list, or saved_state_from_json would reject it.
  json windows = json::array();
  for (const auto& window : state.windows) {
    json tabs = json::array();
    for (const auto& tab : window.tabs) {
      json out{{"root", node_to_json(tab.root)}, {"color", tab.color}};
      if (tab.custom_title) out["custom_title"] = *tab.custom_title;
      tabs.push_back(std::move(out));
    }
    json out{{"tabs", std::move(tabs)}, {"active_tab_index", window.active_tab_index}};
    if (window.quake_mode) out["quake_mode"] = true;
    if (const auto& b = window.bounds) out["bounds"] = json::array({b->min.x, b->min.y, b->max.x, b->max.y});
    // The state is saved as the enum's number, so renumbering FullscreenState would change the
    // meaning of files already written.
    if (window.fullscreen_state != kivoui::platform::FullscreenState::Normal)
      out["fullscreen_state"] = static_cast<int>(window.fullscreen_state);
    windows.push_back(std::move(out));
  }
  json out{{"version", 1}, {"windows", std::move(windows)}};
  if (state.active_window_index) out["active_window_index"] = *state.active_window_index;
  return out.dump();
}

std::optional<AppState> saved_state_from_json(std::string_view text) {
  // With exceptions turned off, malformed text gives a discarded value instead of a throw.
  json in = json::parse(text, nullptr, false);
  if (in.is_discarded() || !in.is_object()) return std::nullopt;
  auto windows = in.find("windows");
  if (windows == in.end() || !windows->is_array()) return std::nullopt;
  AppState state;
  for (const auto& window : *windows) {
    if (!window.is_object()) continue;
    WindowSnapshot snapshot;
    if (auto tabs = window.find("tabs"); tabs != window.end() && tabs->is_array()) {
      for (const auto& tab : *tabs) {
        // A tab without a "root" is dropped, whereas one whose root does not read is kept with a
        // fresh terminal.
        if (!tab.is_object() || !tab.contains("root")) continue;
        auto root = node_from_json(tab["root"], 0);
        if (!root) {
          // The tab stays, with one fresh terminal in place of what does not read.
          kivo::log::get("kivo::pane_group")->warn("Error restoring pane tree: {}", root.error());
          root = PaneNodeSnapshot{LeafSnapshot{true, TerminalPaneSnapshot{"", std::nullopt, std::nullopt, true, false}}};
        }
        // Capped before the narrowing to eight bits: 300 becomes 8, where a bare cast would give
        // 44. A missing or negative colour is 8 as well.
        std::size_t color = index_or(tab, "color", 8);
        snapshot.tabs.push_back({optional_string(tab, "custom_title"), std::move(*root),
                                 static_cast<std::uint8_t>(std::min<std::size_t>(color, 8))});
      }
    }
    // The workspace clamps the index and opens a fresh tab for a window without tabs.
    snapshot.active_tab_index = index_or(window, "active_tab_index", 0);
    if (auto quake = window.find("quake_mode"); quake != window.end() && quake->is_boolean())
      snapshot.quake_mode = quake->get<bool>();
    snapshot.bounds = bounds_of(window);
    if (auto full = window.find("fullscreen_state"); full != window.end() && full->is_number_unsigned()) {
      const auto value = full->get<std::uint64_t>();
      // Compared as a 64-bit number before the cast; a larger value leaves the snapshot's default
      // state.
      if (value <= static_cast<std::uint64_t>(kivoui::platform::FullscreenState::Maximized))
        snapshot.fullscreen_state = static_cast<kivoui::platform::FullscreenState>(value);
    }
    state.windows.push_back(std::move(snapshot));
  }
  if (auto it = in.find("active_window_index"); it != in.end() && it->is_number_unsigned())
    state.active_window_index = it->get<std::size_t>();
  return state;
}

bool write_saved_state(const std::filesystem::path& path, const AppState& state) {
  std::error_code error;
  // An error here is not reported by itself: the stream below then fails to open, and its check
  // handles that.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
  auto temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << saved_state_to_json(state);
    out.flush();
    // A stream stays failed once it has failed, so this one check covers opening, writing and
    // flushing. The flush must come before it, because buffered text may fail only when it reaches
    // the disk.
    if (!out) {
      logger()->error("Could not write the saved windows to {}", temporary.string());
      std::filesystem::remove(temporary, error);
      return false;
    }
  }
  // The stream was closed at the end of the block above, so the whole text is in the temporary
  // file before it takes the real name.
  std::filesystem::rename(temporary, path, error);
  if (error) {
    // Logged before the removal, which overwrites the error.
    logger()->error("Could not replace the saved windows at {}: {}", path.string(), error.message());
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

// None means either that the file could not be opened, which is not logged, or that its text does
// not read.
std::optional<AppState> read_saved_state(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  auto state = saved_state_from_json(text.str());
  if (!state) {
    // The next save would write over it: the user's windows stay in a copy beside it.
    auto kept = path;
    kept += ".unreadable";
    std::error_code error;
    in.close();
    // A copy kept from an earlier run is replaced, so only the latest unreadable file remains.
    std::filesystem::rename(path, kept, error);
    if (error) {
      logger()->warn("The saved windows at {} do not read; starting without them", path.string());
    } else {
      logger()->warn("The saved windows at {} do not read; starting without them, the file kept as {}", path.string(),
                     kept.string());
    }
  }
  return state;
}

AppState snapshot_app(const kivoui::core::AppContext& app) {
  auto windows = app.window_ids();
  // Window ids grow as windows open.
  std::sort(windows.begin(), windows.end(), [](auto a, auto b) { return a.value < b.value; });
  const auto& manager = app.read_model(app.get_singleton_model<kivoui::platform::WindowManager>());
  AppState state;
  for (auto window : windows) {
    auto root_id = app.root_view_id(window);
    if (!root_id) continue;
    auto root = app.view_handle<RootView>(window, *root_id);
    if (!root) continue;
    pane_group::WindowSnapshot snapshot = app.read_view(app.read_view(*root).workspace()).snapshot(app);
    // Nothing of it could come back.
    if (snapshot.tabs.empty()) continue;
    // Taken before the push, so the size is the index this window is about to get, and skipped
    // windows do not count. With windows 3, 5 and 9, where 5 has no tabs and 9 is active, the
    // index is 1. If the active window is skipped, the index stays unset.
    if (manager.state().active_window == window) state.active_window_index = state.windows.size();
    state.windows.push_back(std::move(snapshot));
    // Set on the stored element, because snapshot has been moved from.
    state.windows.back().quake_mode = is_quake_window(window);
    state.windows.back().bounds = app.window_bounds(window);
    if (const auto* platform = app.platform_window(window))
      state.windows.back().fullscreen_state = platform->fullscreen_state();
  }
  return state;
}

}  // namespace kivo::root_view
