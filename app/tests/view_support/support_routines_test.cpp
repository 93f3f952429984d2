// The block selection's visual order, the pane header's overflow menu, the agent homepage's
// conditions and the report of a session dropped before its shell bootstrapped.
#include <gtest/gtest.h>

#include "terminal/view/support_routines.h"

namespace kivo::terminal::view {
namespace {

// The two ends are taken as given, without sorting, so a range may run backwards.
model::BlockRange range(std::size_t a, std::size_t b) { return {{a}, {b}}; }

TEST(SupportRoutines, SelectedRangesFollowTheListsOrder) {
  // The list is out of order on purpose and holds a backward range and one of a single block.
  const std::vector<model::BlockRange> selection = {range(7, 3), range(1, 2), range(9, 9)};
  EXPECT_EQ(selected_block_ranges_in_order(selection, true),
            (std::vector<model::BlockRange>{range(1, 2), range(7, 3), range(9, 9)}));
  // The flag turns round the order of the ranges, not the ends inside them: range(7, 3) stays as
  // it is both ways and keeps its place between the other two.
  EXPECT_EQ(selected_block_ranges_in_order(selection, false),
            (std::vector<model::BlockRange>{range(9, 9), range(7, 3), range(1, 2)}));
  EXPECT_EQ(selected_block_ranges_in_order({range(4, 5)}, false), (std::vector<model::BlockRange>{range(4, 5)}));
}

// The second field of the state offers to start sharing, but only in a pane that is not shared:
// the viewer's row sets it and gets no such entry. The third gives "Maximize pane" for false,
// "Minimize pane" for true and no entry when empty. The separator, an empty label without an
// action, appears only between the sharing entries and the maximize entry, so a menu with one
// group has none.
TEST(SupportRoutines, TheOverflowMenuFollowsSharingAndMaximizing) {
  using A = PaneMenuAction;
  struct Case {
    PaneOverflowState state;
    std::vector<PaneMenuEntry> items;
  } cases[] = {
      {{PaneSharing::NotShared, false, std::nullopt}, {}},
      {{PaneSharing::NotShared, true, false},
       {{"Start sharing session", A::OpenShareSessionModal}, {"", std::nullopt}, {"Maximize pane", A::ToggleMaximizeActivePane}}},
      {{PaneSharing::NotShared, false, true}, {{"Minimize pane", A::ToggleMaximizeActivePane}}},
      {{PaneSharing::Sharer, false, std::nullopt},
       {{"Copy link", A::CopySharedSessionLink}, {"Stop sharing session", A::StopSharingCurrentSession}}},
      {{PaneSharing::Viewer, true, false},
       {{"Copy link", A::CopySharedSessionLink}, {"", std::nullopt}, {"Maximize pane", A::ToggleMaximizeActivePane}}},
  };
  for (const auto& c : cases) EXPECT_EQ(pane_overflow_menu_items(c.state), c.items);
}

TEST(SupportRoutines, TheAgentHomepageNeedsAnEmptyListAndAShortInput) {
  // The baseline meets every condition, so each case below shows the effect of its own change.
  agent_mode_homepage::Inputs in;
  in.feature_flag = in.setting = in.ai_enabled = true;
  in.input_lines = 4;
  in.input_kind = 3;
  EXPECT_TRUE(agent_mode_homepage::should_show(in));
  // Each change is made to a fresh copy, so the cases do not add up and their order does not
  // matter.
  auto changed = [&](auto change) {
    auto copy = in;
    change(copy);
    return agent_mode_homepage::should_show(copy);
  };
  EXPECT_FALSE(changed([](auto& c) { c.input_lines = 6; }));
  // Five lines are the most the input may have; six already hide the homepage.
  EXPECT_TRUE(changed([](auto& c) { c.input_lines = 5; }));
  // Any height above zero counts as content, even one as small as 1e-15.
  EXPECT_FALSE(changed([](auto& c) { c.block_list_height = 1e-15; }));
  EXPECT_FALSE(changed([](auto& c) { c.model_flag = true; }));
  EXPECT_FALSE(changed([](auto& c) { c.ai_enabled = false; }));
  EXPECT_FALSE(changed([](auto& c) { c.setting = false; }));
  // Another input kind needs the session's first two timer flags and not the third.
  EXPECT_FALSE(changed([](auto& c) { c.input_kind = 0; }));
  EXPECT_TRUE(changed([](auto& c) { c.input_kind = 0, c.timer_first = c.timer_second = true; }));
  EXPECT_FALSE(changed([](auto& c) { c.input_kind = 0, c.timer_first = c.timer_second = c.timer_third = true; }));
}

TEST(SupportRoutines, OnlyAnUnfinishedBootstrapOrAPendingSshSessionIsReported) {
  // Bootstrapped and with no SSH session pending, so there is nothing to report.
  BootstrapSnapshot done{"bash", model::BootstrapStage::Bootstrapped, false, true, 2.5};
  EXPECT_FALSE(abandoned_bootstrap_report(done));

  // The bootstrap stopped at script execution, which is enough for a report although no SSH
  // session is pending.
  BootstrapSnapshot early{"zsh", model::BootstrapStage::ScriptExecution, false, true, 1.5};
  const auto report = abandoned_bootstrap_report(early);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->message, "Session abandoned before bootstrap for shell zsh on ssh false");
  EXPECT_TRUE(report->error_level);
  EXPECT_EQ(report->pending_shell, "zsh");
  EXPECT_DOUBLE_EQ(report->duration_since_start_secs, 1.5);

  // Here the pending SSH session gives the report, and it is not at error level. The unknown shell
  // stays empty in the report, while the missing duration becomes 0.
  BootstrapSnapshot ssh{std::nullopt, model::BootstrapStage::PostBootstrapPrecmd, true, false, std::nullopt};
  const auto pending = abandoned_bootstrap_report(ssh);
  ASSERT_TRUE(pending);
  EXPECT_FALSE(pending->error_level);
  EXPECT_FALSE(pending->pending_shell);
  EXPECT_TRUE(pending->has_pending_ssh_session);
  EXPECT_DOUBLE_EQ(pending->duration_since_start_secs, 0);
}

}  // namespace
}  // namespace kivo::terminal::view
