// The workspace's keymap context names the tab layout and the user's settings, so that bindings
// and toggles follow them.
#include <gtest/gtest.h>

#include <span>

#include "channel/state.h"
#include "settings/declare.h"
#include "settings/editor.h"
#include "settings/general_settings.h"
#include "settings/pane.h"
#include "settings/block_visibility.h"
#include "settings/ai.h"
#include "settings/debug.h"
#include "features/feature_flag.h"
#include "workspace_harness.h"
// After the harness: the terminal view headers name kivo::settings from inside kivo::terminal.
#include "settings/terminal_settings.h"

namespace kivo::testing {
namespace {

using A = workspace::WorkspaceAction;
using kivo_core::settings::set_setting;

// Asks the workspace for a new context each time, so an answer reflects the tabs and settings of
// that moment.
bool has(const Harness& h, std::string_view identifier) {
  auto context = h.app->read([&](const AppContext& cx) { return h.workspace().keymap_context(cx); });
  return context.identifiers.contains(identifier);
}

TEST(WorkspaceKeymapContext, TabIdentifiersFollowTheTabsAndTheActiveOne) {
  Harness h;
  h.open();
  const char* tab_ids[] = {"Workspace_SingleTab", "Workspace_MultipleTabs", "Workspace_LeftmostTabActive",
                           "Workspace_RightmostTabActive"};
  // Collects in the order of tab_ids, not in that of the context, so the expected lists can be
  // compared as they stand.
  auto present = [&] {
    std::vector<std::string> out;
    for (const char* id : tab_ids)
      if (has(h, id)) out.emplace_back(id);
    return out;
  };
  EXPECT_TRUE(has(h, "Workspace"));
  // A lone tab is at both ends, yet it gets neither the leftmost nor the rightmost identifier.
  EXPECT_EQ(present(), (std::vector<std::string>{"Workspace_SingleTab"}));
  h.dispatch(A(A::AddTab{}));
  // The added tab becomes active at index 1 of two, so it is the rightmost.
  EXPECT_EQ(present(), (std::vector<std::string>{"Workspace_MultipleTabs", "Workspace_RightmostTabActive"}));
  h.dispatch(A(A::AddTab{}));
  // With three tabs, index 1 is in the middle and neither end's identifier applies.
  h.dispatch(A(A::ActivateTab{1}));
  EXPECT_EQ(present(), (std::vector<std::string>{"Workspace_MultipleTabs"}));
  h.dispatch(A(A::ActivateTab{0}));
  EXPECT_EQ(present(), (std::vector<std::string>{"Workspace_MultipleTabs", "Workspace_LeftmostTabActive"}));
}

TEST(WorkspaceKeymapContext, SettingsIdentifiersFollowTheSettingsAndTheirConditions) {
  Harness h;
  h.open();
  namespace ed = settings::editor;
  namespace gs = terminal::general_settings;
  // Takes a function that writes one setting and says whether that worked, so a refused write
  // fails here and does not show up later as a puzzling identifier. Running until idle lets the
  // change reach its observers before the next check.
  auto set = [&](auto&& write) {
    h.app->update([&](AppContext& cx) { ASSERT_TRUE(write(cx)); });
    h.app->run_until_idle();
  };
  set([](AppContext& cx) { return set_setting<gs::GeneralSettings, gs::ShowWarningBeforeQuitting>(cx, true).has_value(); });
  EXPECT_TRUE(has(h, "Quit_Warning_Modal"));
  set([](AppContext& cx) { return set_setting<gs::GeneralSettings, gs::ShowWarningBeforeQuitting>(cx, false).has_value(); });
  EXPECT_FALSE(has(h, "Quit_Warning_Modal"));

  set([](AppContext& cx) {
    return set_setting<terminal::settings::TerminalSettings, terminal::settings::Spacing>(
               cx, terminal::settings::SpacingMode::Compact)
        .has_value();
  });
  EXPECT_TRUE(has(h, "Compact_Mode_Enabled"));
  set([](AppContext& cx) {
    return set_setting<settings::pane::PaneSettings, settings::pane::FocusPaneOnHover>(cx, true).has_value();
  });
  EXPECT_TRUE(has(h, "Focus_Panes_On_Hover"));

  // The vim options count only while vim mode is on.
  set([](AppContext& cx) { return set_setting<ed::AppEditorSettings, ed::VimModeEnabled>(cx, false).has_value(); });
  set([](AppContext& cx) { return set_setting<ed::AppEditorSettings, ed::VimUnnamedSystemClipboard>(cx, true).has_value(); });
  EXPECT_FALSE(has(h, "Vim_Mode_Enabled"));
  // The clipboard option is stored as on and still has to stay out of the context while vim mode
  // is off.
  EXPECT_FALSE(has(h, "Vim_Unnamed_System_Clipboard"));
  set([](AppContext& cx) { return set_setting<ed::AppEditorSettings, ed::VimModeEnabled>(cx, true).has_value(); });
  EXPECT_TRUE(has(h, "Vim_Mode_Enabled"));
  // Only vim mode was switched on since the last check, so the option's stored value was kept all
  // along.
  EXPECT_TRUE(has(h, "Vim_Unnamed_System_Clipboard"));

  // The bootstrap block is offered only in builds of our own, whatever the setting says.
  namespace vis = settings::block_visibility;
  set([](AppContext& cx) { return set_setting<vis::BlockVisibilitySettings, vis::ShouldShowBootstrapBlock>(cx, true).has_value(); });
  // The expected answer is worked out from the current channel, because the test may start under
  // different ones.
  const auto channel = kivo_core::channel::ChannelState::channel();
  EXPECT_EQ(has(h, "Initialization_Block_Visible"),
            channel == kivo_core::channel::Channel::Dev || channel == kivo_core::channel::Channel::Local);
  kivo_core::channel::ChannelConfig stable;
  stable.channel = kivo_core::channel::Channel::Stable;
  // The channel changes under a running app while the setting stays on. The identifier has to
  // vanish at once, so the channel must be read for each context and not remembered from start-up.
  kivo_core::channel::ChannelState::init(stable);
  EXPECT_FALSE(has(h, "Initialization_Block_Visible"));
  // The channel is left at its default here, and the check relies on that default counting as one
  // of our own builds.
  kivo_core::channel::ChannelConfig dev;
  kivo_core::channel::ChannelState::init(dev);
  EXPECT_TRUE(has(h, "Initialization_Block_Visible"));
}

// The AI identifiers wait on the master switch, the active ones on the active switch too; the
// debugging ones appear only in a debug build, whatever the settings say.
TEST(WorkspaceKeymapContext, AiAndDebugIdentifiersFollowTheirSwitches) {
  Harness h;
  h.open();
  namespace ai = settings::ai;
  namespace debug = settings::debug;
  using kivo_core::features::FeatureFlag;
  using kivo_core::features::Override;
  auto set = [&](auto&& write) {
    h.app->update([&](AppContext& cx) { ASSERT_TRUE(write(cx)); });
    h.app->run_until_idle();
  };
  const char* ai_ids[] = {"IsAnyAIEnabled", "IsActiveAIEnabled", "IsBlockAISummariesEnabled", "AI_Input_Autodetection",
                          "Intelligent_Autosuggestions", "Prompt_Suggestions"};
  // A span lets the same helper take both lists, which have different lengths.
  auto present = [&](std::span<const char* const> ids) {
    std::vector<std::string> out;
    for (const char* id : ids)
      if (has(h, id)) out.emplace_back(id);
    return out;
  };
  set([](AppContext& cx) { return set_setting<ai::AISettings, ai::IsAnyAIEnabled>(cx, true).has_value(); });
  set([](AppContext& cx) { return set_setting<ai::AISettings, ai::IsActiveAIEnabled>(cx, true).has_value(); });
  EXPECT_EQ(present(ai_ids).size(), std::size(ai_ids));
  set([](AppContext& cx) { return set_setting<ai::AISettings, ai::IsActiveAIEnabled>(cx, false).has_value(); });
  // Three of the six remain. The identifiers for active AI, autosuggestions and prompt suggestions
  // go with the active switch, while block summaries and autodetection need only the master one.
  EXPECT_EQ(present(ai_ids), (std::vector<std::string>{"IsAnyAIEnabled", "IsBlockAISummariesEnabled", "AI_Input_Autodetection"}));
  set([](AppContext& cx) { return set_setting<ai::AISettings, ai::IsActiveAIEnabled>(cx, true).has_value(); });
  set([](AppContext& cx) { return set_setting<ai::AISettings, ai::IsAnyAIEnabled>(cx, false).has_value(); });
  // The active switch was turned back on first, so the empty result can only come from the master
  // switch.
  EXPECT_TRUE(present(ai_ids).empty());

  const char* debug_ids[] = {"Recording_Mode_Enabled", "In_Band_Generators_Enabled"};
  set([](AppContext& cx) { return set_setting<debug::DebugSettings, debug::RecordingModeEnabled>(cx, true).has_value(); });
  set([](AppContext& cx) {
    return set_setting<debug::DebugSettings, debug::AreInBandGeneratorsForAllSessionsEnabled>(cx, true).has_value();
  });
  // Both debug settings are on by now, and forcing the flag each way makes the outcome independent
  // of the build the test runs in.
  kivo_core::features::set_override(FeatureFlag::DebugMode, Override::forced_off);
  EXPECT_TRUE(present(debug_ids).empty());
  kivo_core::features::set_override(FeatureFlag::DebugMode, Override::forced_on);
  EXPECT_EQ(present(debug_ids).size(), std::size(debug_ids));
  // The override is not tied to the harness, so it has to be lifted here or later tests in the
  // same process would still see it.
  kivo_core::features::set_override(FeatureFlag::DebugMode, Override::none);
}

}  // namespace
}  // namespace kivo::testing
