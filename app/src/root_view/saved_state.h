// The windows, tabs and pane trees kept across runs: written after every change of the layout,
// read once at start-up.
//
// The file is replaced whole (written beside it, then renamed), so a crash mid-write leaves the
// previous state. Closing the last window keeps the state it had, which the next start restores.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_context.h"
#include "pane_group/snapshot.h"

namespace kivo::root_view {

// "app_state.json" in the program's state folder.
std::filesystem::path saved_state_path();

std::string saved_state_to_json(const pane_group::AppState& state);
// None for text that is not a saved state; a part that does not read is left out of it.
std::optional<pane_group::AppState> saved_state_from_json(std::string_view text);

bool write_saved_state(const std::filesystem::path& path, const pane_group::AppState& state);
std::optional<pane_group::AppState> read_saved_state(const std::filesystem::path& path);

// The open windows in their opening order; the active one is the window manager's active window.
pane_group::AppState snapshot_app(const kivoui::core::AppContext& app);

}  // namespace kivo::root_view
