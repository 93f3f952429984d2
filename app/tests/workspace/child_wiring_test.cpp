// The workspace's named commands, its toast stacks and where the keys go when an overlay closes.
#include <fstream>
#include <sstream>

#include "root_view/saved_state.h"
#include "settings/alt_screen_reporting.h"
#include "workspace/active_session.h"
#include "workspace/global_actions.h"
#include "workspace/toast_stack.h"
#include "workspace_harness.h"

namespace kivo::testing {
namespace {

using A = workspace::WorkspaceAction;
using workspace::AppStateSaver;
using workspace::DismissibleToastStack;
using workspace::Toast;
using workspace::ToastStack;

// Replaces the monotonic clock with one that stands still until a test moves now, so timers fall
// due at exact moments without real waiting. The tests declare it before the harness, so it is
// destroyed after it and the app never runs on a clock that is gone.
struct Clock {
  kivoui::Instant now = std::chrono::steady_clock::now();
  Clock() {
    // The callback holds this object's address, so the destructor has to take it out again.
    kivoui::set_monotonic_clock([this] { return now; });
  }
  ~Clock() { kivoui::set_monotonic_clock({}); }
};

// Reads the saver's running count. Tests compare differences, since opening a window may already
// have written.
std::uint64_t writes(const Harness& h) {
  return h.app->read([](const AppContext& cx) { return cx.read_model(cx.get_singleton_model<AppStateSaver>()).writes(); });
}
// Counts the tabs in the saved state as it is read back, not those in the running app. Having no
// state and having no windows both give 0, so a higher number shows that a write landed.
std::size_t saved_tabs(const Harness&) {
  auto state = root_view::read_saved_state(root_view::saved_state_path());
  return state && !state->windows.empty() ? state->windows.front().tabs.size() : 0;
}
// Runs the app until idle before returning, so that callers can check the effects straight away.
void dispatch_global(Harness& h, const std::string& name, kivoui::AnyBox argument = {}) {
  h.app->update([&](AppContext& cx) { cx.dispatch_global_action(name, argument); });
  h.app->run_until_idle();
}

TEST(SavingTheWindows, ABurstWritesAtMostTwiceASecondAndTheLastStateIsNotLost) {
  Clock clock;
  Harness h;
  h.open();
  const auto before = writes(h);
  // Three seconds of a change every 20 ms: tab switches, and a new tab near the end.
  for (int i = 0; i < 150; ++i) {
    clock.now += std::chrono::milliseconds(20);
    // The last of the 150 steps is the only one that opens a tab, right at the end of the three
    // seconds, so its write has to wait behind a recent one.
    if (i == 149) {
      h.key("ctrl-shift-T");
    } else {
      dispatch_global(h, "workspace:save_app");
    }
  }
  const auto during = writes(h) - before;
  // Three seconds at one write per half second make about six; one either way allows for where the
  // first write falls.
  EXPECT_GE(during, 5u);
  EXPECT_LE(during, 7u);
  // The new tab's write waits for its half second, then lands.
  EXPECT_TRUE(h.app->read([](const AppContext& cx) { return cx.read_model(cx.get_singleton_model<AppStateSaver>()).pending(); }));
  // The second tab is open but its write is still pending, so the saved state has to show one tab.
  EXPECT_EQ(saved_tabs(h), 1u);
  // A whole interval is enough wherever in the burst the last write fell.
  clock.now += workspace::app_state_save_interval;
  h.app->run_until_idle();
  EXPECT_EQ(saved_tabs(h), 2u);
  // A quiet app writes the next change at once.
  clock.now += std::chrono::seconds(2);
  const auto settled = writes(h);
  // Two seconds without a write are longer than the interval, so this third tab is saved without
  // moving the clock.
  h.key("ctrl-shift-T");
  EXPECT_EQ(writes(h), settled + 1);
  EXPECT_EQ(saved_tabs(h), 3u);
}

TEST(SavingTheWindows, TheQuitsWriteIsTheLastAndAnArgumentIsRefused) {
  Clock clock;
  Harness h;
  h.open();
  h.key("ctrl-shift-T");
  // A command of these takes no argument: given one, it does nothing.
  clock.now += std::chrono::seconds(1);
  h.app->run_until_idle();
  const auto before = writes(h);
  // By now no earlier write holds a new one back, so an accepted command would raise the count at
  // once, as the next one does.
  dispatch_global(h, "workspace:save_app", kivoui::AnyBox::make(1));
  EXPECT_EQ(writes(h), before);
  // The quit's write goes out at once, even while another waits; nothing after it overwrites it.
  dispatch_global(h, "workspace:save_app");
  dispatch_global(h, "workspace:save_app");
  h.app->update([](AppContext& cx) { workspace::save_app_state_now(cx, true); });
  // The first command writes at once, the second waits, and the quit's write makes two.
  EXPECT_EQ(writes(h), before + 2);
  h.key("ctrl-shift-T");
  clock.now += std::chrono::seconds(1);
  h.app->run_until_idle();
  // Neither the command that was waiting nor the new tab may write after the quit, even once the
  // interval has passed.
  EXPECT_EQ(writes(h), before + 2);
  // Three tabs are open by now, but the saved state keeps the two that the quit recorded.
  EXPECT_EQ(saved_tabs(h), 2u);
}

TEST(WorkspaceCommands, TheReportingSwitchesFlip) {
  using namespace terminal::alt_screen_reporting;
  Harness h;
  h.open();
  // Gives the switches in the order mouse, scroll, focus, which the expected arrays below follow.
  const auto read = [&] {
    return h.app->read([](const AppContext& cx) {
      const auto& s = cx.read_model(cx.get_singleton_model<AltScreenReporting>());
      return std::array<bool, 3>{s.get<MouseReportingEnabled>(), s.get<ScrollReportingEnabled>(),
                                 s.get<FocusReportingEnabled>()};
    });
  };
  ASSERT_EQ(read(), (std::array<bool, 3>{true, true, true}));
  dispatch_global(h, "workspace:toggle_scroll_reporting");
  EXPECT_EQ(read(), (std::array<bool, 3>{true, false, true}));
  dispatch_global(h, "workspace:toggle_mouse_reporting");
  dispatch_global(h, "workspace:toggle_focus_reporting");
  dispatch_global(h, "workspace:toggle_scroll_reporting");
  // Scroll was flipped twice and is back on; mouse and focus were flipped once and are off.
  EXPECT_EQ(read(), (std::array<bool, 3>{false, true, false}));
}

struct Toasts {
  Harness& h;
  const DismissibleToastStack& stack() const {
    // The return type is spelled out so that the lambda hands back a reference; a deduced one
    // would ask for a copy of the stack.
    return h.app->read([&](const AppContext& cx) -> const DismissibleToastStack& {
      return cx.read_view(h.workspace().toast_stack());
    });
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& t : stack().toasts()) out.push_back(t.toast.message);
    return out;
  }
};

TEST(WorkspaceToasts, PostedToastsShowInTheirWindowAndGoAfterFourSeconds) {
  Clock clock;
  Harness h;
  h.open();
  Toasts toasts{h};
  const auto stack = h.workspace().toast_stack();
  h.app->update([&](AppContext& cx) {
    ToastStack::post(cx, h.window, Toast{"Saved"});
    // The last argument makes the toast persistent, so it outlasts the four seconds that end
    // "Saved".
    ToastStack::post(cx, h.window, Toast{"Stays"}, true);
    // Another window's toast is not this one's.
    ToastStack::post(cx, kivoui::WindowId{h.window.value + 100}, Toast{"Elsewhere"});
  });
  h.app->run_until_idle();
  EXPECT_EQ(toasts.messages(), (std::vector<std::string>{"Saved", "Stays"}));
  // 3.9 seconds is just short of the limit and the next 200 ms pass it, which pins the lifetime
  // between 3.9 and 4.1 seconds.
  clock.now += std::chrono::milliseconds(3900);
  h.app->run_until_idle();
  EXPECT_EQ(toasts.messages().size(), 2u);
  clock.now += std::chrono::milliseconds(200);
  h.app->run_until_idle();
  EXPECT_EQ(toasts.messages(), (std::vector<std::string>{"Stays"}));

  // Dismissing by id; an unknown id changes nothing.
  const std::string id = toasts.stack().toasts().front().id;
  h.app->update([&](AppContext& cx) {
    cx.update_view(stack, [](DismissibleToastStack& s, ViewContext& scx) { s.dismiss("nope", scx); });
  });
  EXPECT_EQ(toasts.messages().size(), 1u);
  // The id was copied out of the stack beforehand, so it stays valid while the entry it came from
  // is removed.
  h.app->update([&](AppContext& cx) {
    cx.update_view(stack, [&](DismissibleToastStack& s, ViewContext& scx) { s.dismiss(id, scx); });
  });
  EXPECT_TRUE(toasts.messages().empty());

  // A cleared stack's timers find nothing when they fire.
  h.app->update([&](AppContext& cx) {
    // When the timer of "one" fires, "two" has taken the first place. A timer that removed by
    // position would take the wrong toast away.
    cx.update_view(stack, [](DismissibleToastStack& s, ViewContext& scx) {
      s.add_toast(Toast{"one"}, scx);
      s.clear(scx);
      s.add_persistent_toast(Toast{"two"}, scx);
    });
  });
  clock.now += std::chrono::seconds(5);
  h.app->run_until_idle();
  EXPECT_EQ(toasts.messages(), (std::vector<std::string>{"two"}));
}

// Toasts posted from elsewhere are painted at once; a real click on a toast's button runs it once
// and takes the toast away; its close button takes it away without running anything.
TEST(WorkspaceToasts, ClicksOnTheButtonAndTheCloseButtonAreHeard) {
  Harness h;
  h.open();
  Toasts toasts{h};
  int pressed = 0;
  h.app->update([&](AppContext& cx) {
    ToastStack::post(cx, h.window, Toast{"with a button", workspace::ToastButton{"Do it", [&](ViewContext&) { ++pressed; }}});
    ToastStack::post(cx, h.window, Toast{"plain"});
  });
  h.app->run_until_idle();
  h.frame();
  // Clicks the middle of an element as the last frame painted it: the position cache gives its
  // rectangle, and a press and a release go through the window's own event callback. The closing
  // frame repaints, so that the next click finds current positions.
  const auto click = [&](const std::string& position) {
    const auto rect = h.app->read([&](const AppContext& cx) {
      return cx.presenter(h.window)->borrow()->position_cache().get(position);
    });
    // A failed assertion leaves only this lambda, not the test, and it compiles here because the
    // lambda returns nothing.
    ASSERT_TRUE(rect) << position;
    kivoui::event::LeftMouseDown down;
    down.position = {(rect->min.x + rect->max.x) / 2, (rect->min.y + rect->max.y) / 2};
    down.click_count = 1;
    h.windows->window(h.window)->callbacks.event(down);
    h.windows->window(h.window)->callbacks.event(kivoui::event::LeftMouseUp{down.position, {}});
    h.app->run_until_idle();
    h.frame();
  };
  const auto ids = [&] {
    std::vector<std::string> out;
    for (const auto& t : toasts.stack().toasts()) out.push_back(t.id);
    return out;
  };
  const auto before = ids();
  ASSERT_EQ(before.size(), 2u);
  click(workspace::toast_button_position(before[0]));
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(toasts.messages(), std::vector<std::string>{"plain"});
  // The first toast is gone and "plain" has moved up, but its id is unchanged, so the position
  // name built from the earlier list still finds it.
  click(workspace::toast_close_position(before[1]));
  EXPECT_TRUE(toasts.messages().empty());
  EXPECT_EQ(pressed, 1);
}

// A terminal's notices (a share that ended, a join that failed) show among its window's toasts.
TEST(WorkspaceToasts, ATerminalsNoticeShowsInItsWindow) {
  Harness h{true};
  h.open();
  Toasts toasts{h};
  const auto view = h.app->read([&](const AppContext& cx) { return h.workspace().focused_terminal(cx); });
  // The notice below is raised on the terminal itself, not posted to the stack, so the test needs
  // a real terminal view.
  ASSERT_TRUE(view);
  h.app->update([&](AppContext& cx) {
    cx.update_view(*view, [](terminal::view::TerminalView& v, ViewContext& vcx) { v.show_toast("Sharing ended", vcx); });
  });
  h.app->run_until_idle();
  EXPECT_EQ(toasts.messages(), std::vector<std::string>{"Sharing ended"});
}

TEST(WorkspaceToasts, IdsAreRandomVersionFourUuids) {
  const std::string a = workspace::random_toast_id(), b = workspace::random_toast_id();
  EXPECT_NE(a, b);
  // The length must hold before single characters are looked at.
  ASSERT_EQ(a.size(), 36u);
  // In the 8-4-4-4-12 layout, index 14 opens the third group and holds the version. Index 19 opens
  // the fourth, where the variant bits 10 leave only 8, 9, a or b.
  EXPECT_EQ(a[14], '4');
  EXPECT_NE(std::string("89ab").find(a[19]), std::string::npos);
}

// The window's active session follows the active tab and its focused terminal; a repeat of what
// is stored tells nobody.
TEST(ActiveSessionRecord, FollowsTheActiveTabAndNotifiesOnlyOnChange) {
  Harness h;
  h.open();
  h.key("ctrl-shift-T");
  // Gives nothing both when the window has no entry and when its entry names no pane.
  const auto recorded = [&] {
    return h.app->read([&](const AppContext& cx) -> std::optional<kivoui::EntityId> {
      const auto* e = cx.read_model(cx.get_singleton_model<workspace::ActiveSession>()).entry(h.window);
      return e ? e->pane_view : std::nullopt;
    });
  };
  EXPECT_EQ(recorded(), h.pane_named("T2").pane_view_id);
  h.dispatch(A(A::ActivateTab{0}));
  EXPECT_EQ(recorded(), h.pane_named("T1").pane_view_id);
  h.key("ctrl-shift-D");
  EXPECT_EQ(recorded(), h.pane_named("T3").pane_view_id);

  int notified = 0;
  const auto pane = h.pane_named("T3").pane_view_id;
  h.app->update([&](AppContext& cx) {
    auto model = cx.get_singleton_model<workspace::ActiveSession>();
    cx.update_model(model, [&](workspace::ActiveSession&, kivoui::core::ModelContext<workspace::ActiveSession>& mc) {
      // The observer is in place before the repeat is stored, so a notification for it could not
      // be missed.
      mc.observe(model.id(), [&](workspace::ActiveSession&, kivoui::EntityId, auto&) { ++notified; });
    });
    const auto* now = cx.read_model(model).entry(h.window);
    // Session and directory are copied first, because now points into the model that the update is
    // about to change.
    const auto session = now->session;
    const auto directory = now->directory;
    cx.update_model(model, [&](workspace::ActiveSession& s, kivoui::core::ModelContext<workspace::ActiveSession>& mc) {
      // T3's pane is what the record already holds, so all the values are repeats.
      s.set_for_window(h.window, session, directory, pane, mc);
    });
  });
  h.app->run_until_idle();
  EXPECT_EQ(notified, 0);
  // Only the pane changing: one notification.
  const auto other = h.pane_named("T1").pane_view_id;
  h.app->update([&](AppContext& cx) {
    auto model = cx.get_singleton_model<workspace::ActiveSession>();
    const auto* now = cx.read_model(model).entry(h.window);
    const auto session = now->session;
    const auto directory = now->directory;
    cx.update_model(model, [&](workspace::ActiveSession& s, kivoui::core::ModelContext<workspace::ActiveSession>& mc) {
      s.set_for_window(h.window, session, directory, other, mc);
    });
  });
  h.app->run_until_idle();
  EXPECT_EQ(notified, 1);
}

// Every overlay, once closed, leaves the keys with the active tab's terminal.
TEST(OverlayFocus, ClosingAnyOverlayGivesTheKeysBackToTheActiveTab) {
  Harness h;
  h.open();
  h.key("ctrl-shift-T");
  ASSERT_EQ(h.focused_terminal(), "T2");
  // The tab menu: closed by a click beside it, and by a second right click.
  h.dispatch(A(A::ToggleTabRightClickMenu{0, {10, 10}}));
  ASSERT_TRUE(h.workspace().tab_menu_open());
  h.dispatch(A(A::CloseTabRightClickMenu{}));
  EXPECT_FALSE(h.workspace().tab_menu_open());
  // The menu belonged to tab 0, but the keys go to T2: opening a menu does not activate its tab.
  EXPECT_EQ(h.focused_terminal(), "T2");
  h.dispatch(A(A::ToggleTabRightClickMenu{0, {10, 10}}));
  h.dispatch(A(A::ToggleTabRightClickMenu{0, {10, 10}}));
  EXPECT_EQ(h.focused_terminal(), "T2");
  // The rename field: Escape, and Enter.
  h.dispatch(A(A::RenameTab{0}));
  // Without the focus in the rename field, the typed text and Escape below would go elsewhere and
  // prove nothing about it.
  ASSERT_EQ(h.app->read([&](const AppContext& cx) { return cx.focused_view(h.window); }),
            h.workspace().tab_rename_editor().id());
  // Sends the characters through the window's callback, so they reach whatever holds the focus, as
  // real typing would.
  const auto type = [&](std::string text) {
    h.windows->window(h.window)->callbacks.event(kivoui::event::TypedCharacters{std::move(text)});
    h.app->run_until_idle();
    h.frame();
  };
  type("kept out");
  h.key("escape");
  // Renaming tab 0 leaves the keys with T1, where T2 had them before, so the checks from here on
  // expect T1.
  EXPECT_EQ(h.focused_terminal(), "T1");
  h.dispatch(A(A::RenameActiveTab{}));
  type("named");
  h.key("enter");
  EXPECT_EQ(h.focused_terminal(), "T1");
  EXPECT_EQ(h.app->read([&](const AppContext& cx) { return h.group(0).title(cx); }), "named");
  // The prompt editor, left with Escape.
  h.dispatch(prompt_editor::OpenPromptEditor{});
  ASSERT_TRUE(h.workspace().prompt_editor_shown());
  // The focus may sit in a view inside the editor, so the question is whether the editor contains
  // it, not whether it is the focused view.
  ASSERT_TRUE(h.app->read([&](const AppContext& cx) { return cx.view_contains_focus(h.window, h.workspace().prompt_editor()->id()); }));
  h.key("escape");
  EXPECT_FALSE(h.workspace().prompt_editor_shown());
  EXPECT_EQ(h.focused_terminal(), "T1");
  // The bare workspace taking the focus hands it on.
  const auto workspace = h.workspace_handle();
  h.app->update([&](AppContext& cx) {
    cx.update_view(workspace, [](Workspace&, ViewContext& wcx) { wcx.focus_self(); });
  });
  h.app->run_until_idle();
  EXPECT_EQ(h.focused_terminal(), "T1");
}

}  // namespace
}  // namespace kivo::testing
