// Closed tabs and windows wait on the undo-close stack: the reopen key brings the newest back
// where it was, with its own sessions, until its grace period ends or undo close is switched off.
#include "root_view/root_view.h"
#include "settings/declare.h"
#include "undo_close/settings.h"
#include "workspace/undo_close_stack.h"
#include "workspace_harness.h"

namespace kivo::testing {
namespace {

using A = workspace::WorkspaceAction;
using workspace::UndoCloseStack;

std::vector<std::string> tab_titles(const Harness& h) {
  std::vector<std::string> titles;
  for (std::size_t i = 0; i < h.workspace().tabs().size(); ++i)
    titles.push_back(h.app->read([&](const AppContext& cx) { return h.group(i).title(cx); }));
  return titles;
}
std::size_t held(const Harness& h) {
  return h.app->read([](const AppContext& cx) { return cx.read_model(cx.get_singleton_model<UndoCloseStack>()).size(); });
}

// A hand-driven clock for the grace period.
struct Clock {
  kivoui::Instant now = std::chrono::steady_clock::now();
  Clock() {
    kivoui::set_monotonic_clock([this] { return now; });
  }
  ~Clock() { kivoui::set_monotonic_clock({}); }
};

TEST(UndoClose, TheReopenKeyBringsBackTheNewestClosedTabWhereItWas) {
  Harness h;
  h.open();
  h.key("ctrl-shift-T");
  h.key("ctrl-shift-T");
  h.dispatch(A(A::ActivateTab{1}));
  h.dispatch(A(A::CloseTab{1}));
  h.dispatch(A(A::CloseTab{1}));
  EXPECT_EQ(tab_titles(h), (std::vector<std::string>{"T1"}));
  EXPECT_EQ(held(h), 2u);
  // Newest first, each at its old place, with the session it had: no new terminal starts.
  EXPECT_TRUE(h.key("ctrl-alt-t"));
  EXPECT_EQ(tab_titles(h), (std::vector<std::string>{"T1", "T3"}));
  EXPECT_EQ(h.focused_terminal(), "T3");
  h.dispatch(A(A::ReopenClosedSession{}));
  EXPECT_EQ(tab_titles(h), (std::vector<std::string>{"T1", "T2", "T3"}));
  EXPECT_EQ(h.workspace().active_tab_index(), 1u);
  EXPECT_EQ(h.focused_terminal(), "T2");
  EXPECT_EQ(h.requests.size(), 3u);
  // Nothing left: the key does nothing.
  h.key("ctrl-alt-t");
  EXPECT_EQ(h.workspace().tabs().size(), 3u);
  // A tab placed past the end since it closed comes back at the end.
  h.dispatch(A(A::CloseTab{2}));
  h.dispatch(A(A::CloseTab{1}));
  h.dispatch(A(A::ReopenClosedSession{}));
  h.dispatch(A(A::ReopenClosedSession{}));
  EXPECT_EQ(tab_titles(h), (std::vector<std::string>{"T1", "T2", "T3"}));
}

// The close key on a tab's only pane closes the tab as its close button does, so it comes back;
// a tab whose shell ended has nothing to bring back.
TEST(UndoClose, TheCloseKeyOnAOnePaneTabIsUndoneAndAnEndedShellIsNot) {
  Harness h;
  h.open();
  h.key("ctrl-shift-T");
  h.key("ctrl-shift-T");
  ASSERT_TRUE(h.key("ctrl-shift-W"));
  EXPECT_EQ(tab_titles(h), (std::vector<std::string>{"T1", "T2"}));
  EXPECT_EQ(held(h), 1u);
  h.emit_from("T2", pane_group::PaneEvent{pane_group::PaneEvent::SessionEnded{false}});
  EXPECT_EQ(tab_titles(h), (std::vector<std::string>{"T1"}));
  EXPECT_EQ(held(h), 1u);
  h.key("ctrl-alt-t");
  EXPECT_EQ(tab_titles(h), (std::vector<std::string>{"T1", "T3"}));
  EXPECT_EQ(held(h), 0u);
}

TEST(UndoClose, AClosedTabIsDroppedWhenItsGracePeriodEnds) {
  Clock clock;
  Harness h;
  h.open();
  h.app->update([](AppContext& cx) {
    ASSERT_TRUE((settings::set_setting<undo_close::UndoCloseSettings, undo_close::UndoCloseGracePeriod>(
        cx, settings::Duration::seconds(5))));
  });
  h.key("ctrl-shift-T");
  h.key("ctrl-shift-T");
  h.dispatch(A(A::CloseTab{2}));
  clock.now += std::chrono::seconds(3);
  h.dispatch(A(A::CloseTab{1}));
  clock.now += std::chrono::seconds(3);
  h.app->run_until_idle();
  // The first is past its five seconds, the second is not.
  EXPECT_EQ(held(h), 1u);
  h.dispatch(A(A::ReopenClosedSession{}));
  h.dispatch(A(A::ReopenClosedSession{}));
  EXPECT_EQ(tab_titles(h), (std::vector<std::string>{"T1", "T2"}));
}

TEST(UndoClose, AGracePeriodOverAnHourHoldsTabsForAnHour) {
  Clock clock;
  Harness h;
  h.open();
  h.app->update([](AppContext& cx) {
    ASSERT_TRUE((settings::set_setting<undo_close::UndoCloseSettings, undo_close::UndoCloseGracePeriod>(
        cx, settings::Duration::seconds(30 * 24 * 3600))));
  });
  h.key("ctrl-shift-T");
  h.dispatch(A(A::CloseTab{1}));
  clock.now += std::chrono::minutes(59);
  h.app->run_until_idle();
  EXPECT_EQ(held(h), 1u);
  clock.now += std::chrono::minutes(2);
  h.app->run_until_idle();
  EXPECT_EQ(held(h), 0u);
}

TEST(UndoClose, SwitchedOffNothingIsHeldAndWhatWasHeldGoes) {
  Harness h;
  h.open();
  h.key("ctrl-shift-T");
  h.key("ctrl-shift-T");
  h.dispatch(A(A::CloseTab{2}));
  EXPECT_EQ(held(h), 1u);
  h.app->update([](AppContext& cx) {
    ASSERT_TRUE((settings::set_setting<undo_close::UndoCloseSettings, undo_close::UndoCloseEnabled>(cx, false)));
  });
  h.app->run_until_idle();
  EXPECT_EQ(held(h), 0u);
  h.dispatch(A(A::CloseTab{1}));
  EXPECT_EQ(held(h), 0u);
  h.key("ctrl-alt-t");
  EXPECT_EQ(tab_titles(h), (std::vector<std::string>{"T1"}));
}

// A tab whose window closed since has nowhere to go: the reopen finds nothing and stops; a
// window closed by its own close drops its held tabs at once.
TEST(UndoClose, ATabOfAClosedWindowIsNotReopened) {
  Harness h;
  h.open();
  h.key("ctrl-shift-T");
  h.dispatch(A(A::CloseTab{1}));
  EXPECT_EQ(held(h), 1u);
  h.app->update([&](AppContext& cx) { cx.close_window(h.window); });
  h.app->run_until_idle();
  h.app->update([](AppContext& cx) { cx.dispatch_global_action("app:undo_close", {}); });
  h.app->run_until_idle();
  EXPECT_EQ(held(h), 0u);
  EXPECT_FALSE(h.window_open());

  Harness other;
  other.open();
  other.key("ctrl-shift-T");
  other.dispatch(A(A::CloseTab{1}));
  EXPECT_EQ(held(other), 1u);
  other.dispatch(A(A::CloseWindow{}));
  other.app->run_until_idle();
  EXPECT_FALSE(other.window_open());
  EXPECT_EQ(held(other), 0u);
}

// A closed window waits like a tab: the reopen key brings it back with its tabs and their own
// sessions; once its grace period is over it stays closed.
TEST(UndoClose, AClosedWindowComesBackWithItsTabsUntilItsTimeIsUp) {
  Clock clock;
  Harness h;
  h.open();
  h.app->update([](AppContext& cx) { cx.set_window_closed_callback(root_view::on_window_closed); });
  const kivoui::WindowId second =
      h.app->update([](AppContext& cx) { return root_view::open_new_window(cx, std::nullopt); });
  auto open = [&](kivoui::WindowId window) {
    return h.app->read([&](const AppContext& cx) { return root_view::window_opened(cx, window); });
  };
  auto tab_count = [&](kivoui::WindowId window) {
    return h.app->read([&](const AppContext& cx) {
      auto root = cx.view_handle<root_view::RootView>(window, *cx.root_view_id(window));
      return cx.read_view(cx.read_view(*root).workspace()).tabs().size();
    });
  };
  h.app->update([&](AppContext& cx) {
    auto root = cx.view_handle<root_view::RootView>(second, *cx.root_view_id(second));
    cx.update_view(cx.read_view(*root).workspace(),
                   [](Workspace& w, ViewContext& wcx) { w.handle_action(A(A::AddTab{}), wcx); });
  });
  ASSERT_EQ(tab_count(second), 2u);
  ASSERT_EQ(h.requests.size(), 3u);

  h.app->update([&](AppContext& cx) { cx.close_window(second); });
  h.app->run_until_idle();
  EXPECT_FALSE(open(second));
  EXPECT_EQ(held(h), 1u);
  ASSERT_TRUE(h.key("ctrl-alt-t"));
  ASSERT_TRUE(open(second));
  EXPECT_EQ(tab_count(second), 2u);
  EXPECT_EQ(h.requests.size(), 3u);  // no new terminal: the same sessions
  EXPECT_EQ(held(h), 0u);

  h.app->update([&](AppContext& cx) { cx.close_window(second); });
  clock.now += std::chrono::seconds(61);
  h.app->run_until_idle();
  EXPECT_EQ(held(h), 0u);
  h.key("ctrl-alt-t");
  EXPECT_FALSE(open(second));
}

}  // namespace
}  // namespace kivo::testing
