// Small routines of the terminal view: the block selection in the order the list shows it, the pane header's overflow menu, whether the agent homepage takes
// the empty list's place, and the report of a session dropped before its shell bootstrapped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "terminal/model/blocks/block_list_hooks.h"
#include "terminal/model/terminal_model_selected_blocks.h"

namespace kivo::terminal::view {

// The selection's ranges sorted by their lower end (stable), reversed unless `ascending`; the
// caller passes false where the input is pinned to the top (newest block first).
std::vector<model::BlockRange> selected_block_ranges_in_order(std::vector<model::BlockRange> ranges, bool ascending);

enum class PaneSharing : std::uint8_t { NotShared, Sharer, Viewer };
// Whether the pane can be maximized and is: none where it has nothing to maximize.
struct PaneOverflowState {
  PaneSharing sharing = PaneSharing::NotShared;
  bool creating_shared_sessions = false;  // the feature flag
  std::optional<bool> maximized = {};
};
enum class PaneMenuAction : std::uint8_t {
  OpenShareSessionModal,
  CopySharedSessionLink,
  StopSharingCurrentSession,
  ToggleMaximizeActivePane,
};
struct PaneMenuEntry {
  std::string label = {};  // empty for a separator
  std::optional<PaneMenuAction> action = {};
  bool operator==(const PaneMenuEntry&) const = default;
};
std::vector<PaneMenuEntry> pane_overflow_menu_items(const PaneOverflowState& state);

namespace agent_mode_homepage {
struct Inputs {
  bool feature_flag = false;
  bool setting = false;
  double block_list_height = 0;  // lines
  bool model_flag = false;       // must be clear
  std::size_t input_lines = 0;
  bool ai_enabled = false;
  std::uint8_t input_kind = 0;
  // The session's AI timer flags.
  bool timer_first = false;
  bool timer_second = false;
  bool timer_third = false;
};
bool should_show(const Inputs& inputs);
}  // namespace agent_mode_homepage

// What is reported of a view dropped before its shell bootstrapped: the log line and level, and
// the telemetry event's properties.
struct AbandonedBootstrapReport {
  std::string message = {};
  bool error_level = false;  // warn otherwise
  std::optional<std::string> pending_shell = {};
  bool has_pending_ssh_session = false;
  bool was_ever_visible = false;
  double duration_since_start_secs = 0;
};
struct BootstrapSnapshot {
  std::optional<std::string> shell = {};  // "bash"; none before the shell is known
  model::BootstrapStage stage = model::BootstrapStage::RestoreBlocks;
  bool pending_ssh = false;
  bool was_ever_visible = false;
  std::optional<double> seconds_since_start = {};
};
// None once the shell bootstrapped with no SSH session pending.
std::optional<AbandonedBootstrapReport> abandoned_bootstrap_report(const BootstrapSnapshot& snapshot);

}  // namespace kivo::terminal::view
