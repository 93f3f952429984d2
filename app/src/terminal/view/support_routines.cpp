/*
 * Free functions that share no state: each takes its whole input as arguments and returns a fresh
 * value, so they can be called in any order. The view's conditions arrive as plain snapshots.
 */
#include "terminal/view/support_routines.h"

#include <algorithm>

namespace kivo::terminal::view {

std::vector<model::BlockRange> selected_block_ranges_in_order(std::vector<model::BlockRange> ranges, bool ascending) {
  // A range may run either way, so the smaller end is the key: {5, 2} sorts as 2, ahead of {3, 4}.
  std::stable_sort(ranges.begin(), ranges.end(), [](const model::BlockRange& a, const model::BlockRange& b) {
    return std::min(a.first, a.last) < std::min(b.first, b.last);
  });
  // Reversing after the sort also flips ranges that share a lower end.
  if (!ascending) std::reverse(ranges.begin(), ranges.end());
  return ranges;
}

std::vector<PaneMenuEntry> pane_overflow_menu_items(const PaneOverflowState& state) {
  std::vector<PaneMenuEntry> items;
  if (state.sharing == PaneSharing::NotShared) {
    if (state.creating_shared_sessions) items.push_back({"Start sharing session", PaneMenuAction::OpenShareSessionModal});
  } else {
    items.push_back({"Copy link", PaneMenuAction::CopySharedSessionLink});
    if (state.sharing == PaneSharing::Sharer) {
      items.push_back({"Stop sharing session", PaneMenuAction::StopSharingCurrentSession});
    }
  }
  if (state.maximized) {
    // The separator needs an entry above it; an unshared pane without the sharing flag starts
    // directly with the maximize entry.
    if (!items.empty()) items.push_back({"", std::nullopt});
    items.push_back({*state.maximized ? "Minimize pane" : "Maximize pane", PaneMenuAction::ToggleMaximizeActivePane});
  }
  return items;
}

namespace agent_mode_homepage {
bool should_show(const Inputs& in) {
  constexpr double epsilon = 2.220446049250313e-16;
  // A NaN height fails the negated comparison and hides the page; five input lines still pass, six
  // do not.
  if (!in.feature_flag || !in.setting || !(in.block_list_height < epsilon) || in.model_flag || in.input_lines > 5 ||
      !in.ai_enabled) {
    return false;
  }
  // This kind skips the timer flags entirely.
  if (in.input_kind == 3) return true;
  return in.timer_first && in.timer_second && !in.timer_third;
}
}  // namespace agent_mode_homepage

std::optional<AbandonedBootstrapReport> abandoned_bootstrap_report(const BootstrapSnapshot& s) {
  // Compares the enumerator's number, so reordering the stages changes the result.
  const bool finished = static_cast<std::uint8_t>(s.stage) >= 3;
  if (!s.pending_ssh && finished) return std::nullopt;
  AbandonedBootstrapReport report;
  report.message = "Session abandoned before bootstrap for shell " + s.shell.value_or("None") + " on ssh " +
                   (s.pending_ssh ? "true" : "false");
  report.error_level = s.was_ever_visible;
  // Another shell's name appears in the message only, and pending_shell stays empty.
  if (s.shell && (*s.shell == "zsh" || *s.shell == "bash" || *s.shell == "fish" || *s.shell == "pwsh")) {
    report.pending_shell = s.shell;
  }
  report.has_pending_ssh_session = s.pending_ssh;
  report.was_ever_visible = s.was_ever_visible;
  // An unknown duration becomes 0, indistinguishable from a real zero.
  report.duration_since_start_secs = s.seconds_since_start.value_or(0);
  return report;
}

}  // namespace kivo::terminal::view
