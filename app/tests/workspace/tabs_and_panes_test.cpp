// The main road through a window, driven by key bindings as a user would: tabs open and close,
// panes split, take the focus, navigate and close, and the last close closes the window.
#include "platform/window_manager.h"
#include "settings/pane.h"
#include "workspace_harness.h"

namespace kivo::testing {
namespace {

using pane_group::PaneFocusState;

TEST(Window, OpensWithOneTabOfOnePaneThatHasTheFocus) {
  Harness h;
  h.open();
  ASSERT_EQ(h.workspace().tabs().size(), 1u);
  EXPECT_EQ(h.active_group().pane_count(), 1u);
  EXPECT_EQ(h.state(h.active_group().focused_pane()), PaneFocusState::OnlyPane);
  EXPECT_EQ(h.focused_terminal(), "T1");
  EXPECT_EQ(h.workspace().window_title(), "T1");
  // The first session gets the window's size, less the margins and the tab bar.
  ASSERT_EQ(h.requests.size(), 1u);
  EXPECT_EQ(h.requests[0].size, (kivoui::Vec2{798, 563}));
}

TEST(Tabs, NewTabsOpenAfterTheActiveOneAndKeysSwitchBetweenThem) {
  Harness h;
  h.open();
  // One tab: switching does nothing.
  EXPECT_FALSE(h.key("ctrl-pagedown"));
  ASSERT_TRUE(h.key("ctrl-shift-T"));
  ASSERT_TRUE(h.key("ctrl-shift-T"));
  ASSERT_EQ(h.workspace().tabs().size(), 3u);
  EXPECT_EQ(h.workspace().active_tab_index(), 2u);
  EXPECT_EQ(h.focused_terminal(), "T3");
  ASSERT_TRUE(h.key("ctrl-1"));
  EXPECT_EQ(h.workspace().active_tab_index(), 0u);
  EXPECT_EQ(h.focused_terminal(), "T1");
  // A new tab lands right after the active one.
  ASSERT_TRUE(h.key("ctrl-shift-T"));
  EXPECT_EQ(h.workspace().active_tab_index(), 1u);
  EXPECT_EQ(h.focused_terminal(), "T4");
  EXPECT_EQ(h.workspace().window_title(), "T4");
  ASSERT_TRUE(h.key("ctrl-tab"));
  EXPECT_EQ(h.focused_terminal(), "T2");
  ASSERT_TRUE(h.key("ctrl-pagedown"));
  ASSERT_TRUE(h.key("ctrl-pagedown"));
  EXPECT_EQ(h.workspace().active_tab_index(), 0u);  // wraps from the last tab
  ASSERT_TRUE(h.key("ctrl-shift-tab"));
  EXPECT_EQ(h.workspace().active_tab_index(), 3u);
  ASSERT_TRUE(h.key("ctrl-9"));
  EXPECT_EQ(h.workspace().active_tab_index(), 3u);
  // Past the last tab a number changes nothing.
  ASSERT_TRUE(h.key("ctrl-1"));
  h.dispatch(workspace::WorkspaceAction(workspace::WorkspaceAction::ActivateTabByNumber{7}));
  EXPECT_EQ(h.workspace().active_tab_index(), 0u);
}

TEST(Tabs, MovingTheActiveTabKeepsItActive) {
  Harness h;
  h.open();
  h.key("ctrl-shift-T");  // T1, T2 with T2 active
  // The rightmost active tab cannot move right: the binding is not live.
  EXPECT_FALSE(h.key("shift-ctrl-pagedown"));
  ASSERT_TRUE(h.key("shift-ctrl-pageup"));
  EXPECT_EQ(h.workspace().active_tab_index(), 0u);
  EXPECT_EQ(h.focused_terminal(), "T2");
  EXPECT_EQ(h.app->read([&](const AppContext& cx) { return h.group(1).title(cx); }), "T1");
}

TEST(Tabs, ClosingKeepsASensibleActiveTabAndTheLastClosesTheWindow) {
  Harness h;
  h.open();
  for (int i = 0; i < 4; ++i) h.key("ctrl-shift-T");  // T1..T5, T5 active at 4
  using A = workspace::WorkspaceAction;
  h.dispatch(A(A::CloseTab{2}));  // below the active tab: the same tab stays active
  EXPECT_EQ(h.workspace().active_tab_index(), 3u);
  EXPECT_EQ(h.focused_terminal(), "T5");
  h.dispatch(A(A::CloseActiveTab{}));  // the last tab, active: the new last becomes active
  EXPECT_EQ(h.workspace().active_tab_index(), 2u);
  EXPECT_EQ(h.focused_terminal(), "T4");
  h.dispatch(A(A::CloseOtherTabs{0}));
  ASSERT_EQ(h.workspace().tabs().size(), 1u);
  EXPECT_EQ(h.focused_terminal(), "T1");
  h.dispatch(A(A::CloseActiveTab{}));
  EXPECT_FALSE(h.window_open());
}

TEST(Tabs, RepeatedIndicesCloseOneTabEach) {
  Harness h;
  h.open();
  for (int i = 0; i < 3; ++i) h.key("ctrl-shift-T");  // T1..T4
  auto workspace = h.workspace_handle();
  h.app->update([&](AppContext& cx) {
    cx.update_view(workspace, [](Workspace& w, ViewContext& vcx) { w.close_tabs({1, 1, 3, 1}, vcx); });
  });
  h.app->run_until_idle();
  ASSERT_EQ(h.workspace().tabs().size(), 2u);
  EXPECT_EQ(h.app->read([&](const AppContext& cx) { return h.group(0).title(cx) + h.group(1).title(cx); }), "T1T3");
}

TEST(Panes, SplittingGivesTheNewPaneItsOwnHalfAndTheFocus) {
  Harness h;
  h.open();
  ASSERT_TRUE(h.key("ctrl-shift-D"));
  EXPECT_EQ(h.active_group().pane_count(), 2u);
  EXPECT_EQ(h.leaf_names(), (std::vector<std::string>{"T1", "T2"}));
  EXPECT_EQ(h.focused_terminal(), "T2");
  EXPECT_EQ(h.state(h.pane_named("T2")), PaneFocusState::Focused);
  EXPECT_EQ(h.state(h.pane_named("T1")), PaneFocusState::Unfocused);
  // The new session starts at its own half of the split pane, not the whole window.
  auto whole = h.rect(h.pane_named("T1"));
  ASSERT_TRUE(whole);
  EXPECT_FLOAT_EQ(h.requests[1].size.x, 400);
  // Side by side, half the width each.
  EXPECT_FLOAT_EQ(whole->width(), 399);
  EXPECT_FLOAT_EQ(h.rect(h.pane_named("T2"))->min.x, 401);  // beside the 2-pixel divider
  ASSERT_TRUE(h.key("ctrl-shift-E"));  // splits the right column
  EXPECT_EQ(h.leaf_names(), (std::vector<std::string>{"T1", "T2", "T3"}));
  // Half of what the tab bar leaves, under its own header.
  EXPECT_FLOAT_EQ(h.requests[2].size.y, (600 - workspace::tab_bar_height) / 2 - pane_group::pane_header_height);
  EXPECT_FLOAT_EQ(h.rect(h.pane_named("T3"))->min.x, 401);
  EXPECT_FLOAT_EQ(h.rect(h.pane_named("T3"))->min.y, h.rect(h.pane_named("T2"))->max.y + 2);
}

TEST(Panes, ASplitStartsTheShellOfThePaneItSplits) {
  namespace shells = terminal::available_shells;
  Harness h;
  h.open();
  h.key("ctrl-shift-D");
  ASSERT_EQ(h.requests.size(), 2u);
  EXPECT_EQ(h.requests.back().shell, std::nullopt);  // the settings' shell, as the split pane's

  const shells::LocalConfig fish{"fish", "/usr/bin/fish", terminal::ShellType::Fish};
  h.window = h.app->update([&](AppContext& cx) {
    return root_view::open_new_window_with_shell(
        cx, shells::AvailableShell{"local:/usr/bin/fish",
                                   std::make_shared<const shells::ShellChoice>(shells::choice::KnownLocal{fish})});
  });
  h.frame();
  ASSERT_EQ(h.requests.back().shell, "/usr/bin/fish");
  h.key("ctrl-shift-D");
  h.key("ctrl-shift-E");  // a split of the split
  ASSERT_EQ(h.requests.size(), 5u);
  EXPECT_EQ(h.requests[3].shell, "/usr/bin/fish");
  EXPECT_EQ(h.requests[4].shell, "/usr/bin/fish");
}

TEST(Panes, NavigatingRightFromTheLowerLeftPaneFocusesTheLowerRightOne) {
  Harness h;
  h.open();                 // A = T1
  h.key("ctrl-shift-D");    // B = T2 right of A
  h.key("ctrl-alt-left");   // back to A
  ASSERT_EQ(h.focused_terminal(), "T1");
  h.key("ctrl-shift-E");    // C = T3 under A
  h.key("ctrl-alt-right");  // from C to B, the whole right column
  h.key("ctrl-shift-E");    // D = T4 under B
  h.key("ctrl-alt-left");   // from D: C is beside it
  ASSERT_EQ(h.focused_terminal(), "T3");
  h.key("ctrl-alt-up");
  ASSERT_EQ(h.focused_terminal(), "T1");
  h.key("ctrl-alt-down");
  h.key("ctrl-alt-right");
  // B only touches C's extent, so D is the pane to the right of C.
  EXPECT_EQ(h.focused_terminal(), "T4");
  // Nothing lies right of the right column.
  EXPECT_TRUE(h.key("ctrl-alt-right"));
  EXPECT_EQ(h.focused_terminal(), "T4");
}

TEST(Panes, ClosingANavigatedToPaneFocusesALivePane) {
  Harness h;
  h.open();
  h.key("ctrl-shift-D");
  h.key("ctrl-shift-D");  // T1 | T2 | T3, focused in the order T1, T2, T3
  // Moving the focus without the history: T2 is focused but not last in it.
  ASSERT_TRUE(h.key("ctrl-shift-{"));
  ASSERT_EQ(h.focused_terminal(), "T2");
  ASSERT_TRUE(h.key("ctrl-shift-W"));
  EXPECT_EQ(h.leaf_names(), (std::vector<std::string>{"T1", "T3"}));
  const PaneId focused = h.active_group().focused_pane();
  ASSERT_NE(h.active_group().pane(focused), nullptr);
  EXPECT_EQ(h.pane_name(focused), "T3");
  EXPECT_EQ(h.focused_terminal(), "T3");
  EXPECT_EQ(h.active_group().active_session(), focused.pane_view_id);
}

TEST(Panes, ClosingPanesDownToTheLastClosesTheTabAndThenTheWindow) {
  Harness h;
  h.open();
  h.key("ctrl-shift-T");
  h.key("ctrl-shift-D");  // tab 2: T2 | T3
  ASSERT_TRUE(h.key("ctrl-shift-W"));
  EXPECT_EQ(h.active_group().pane_count(), 1u);
  EXPECT_EQ(h.state(h.active_group().focused_pane()), PaneFocusState::OnlyPane);
  EXPECT_EQ(h.focused_terminal(), "T2");
  ASSERT_TRUE(h.key("ctrl-shift-W"));  // the last pane closes its tab
  ASSERT_EQ(h.workspace().tabs().size(), 1u);
  EXPECT_EQ(h.focused_terminal(), "T1");
  ASSERT_TRUE(h.key("ctrl-shift-W"));  // and the last tab its window
  EXPECT_FALSE(h.window_open());
}

TEST(Panes, AnEndedSessionRemovesItsPaneUnlessItsViewKeepsIt) {
  Harness h;
  h.open();
  h.key("ctrl-shift-D");
  h.emit_from("T2", PaneEvent{PaneEvent::SessionEnded{true}});
  EXPECT_EQ(h.active_group().pane_count(), 2u);
  h.emit_from("T2", PaneEvent{PaneEvent::SessionEnded{false}});
  EXPECT_EQ(h.leaf_names(), (std::vector<std::string>{"T1"}));
  EXPECT_EQ(h.focused_terminal(), "T1");
  h.emit_from("T1", PaneEvent{PaneEvent::SessionEnded{false}});
  EXPECT_FALSE(h.window_open());
}

TEST(Panes, MaximizingShowsTheFocusedPaneAloneUntilItIsToggledBack) {
  Harness h;
  h.open();
  // One pane: nothing to maximize.
  h.key("ctrl-shift-enter");
  EXPECT_EQ(h.state(h.active_group().focused_pane()), PaneFocusState::OnlyPane);
  h.key("ctrl-shift-D");
  ASSERT_TRUE(h.key("ctrl-shift-enter"));
  EXPECT_EQ(h.state(h.pane_named("T2")), PaneFocusState::Maximized);
  EXPECT_FLOAT_EQ(h.rect(h.pane_named("T2"))->width(), 800);
  // The directional keys are not live while a pane is maximized.
  EXPECT_FALSE(h.key("ctrl-alt-left"));
  h.key("ctrl-shift-enter");
  EXPECT_EQ(h.state(h.pane_named("T2")), PaneFocusState::Focused);
}

TEST(Panes, KeyboardResizeMovesTheBorderByTenPixels) {
  Harness h;
  h.open();
  h.key("ctrl-shift-D");
  using A = pane_group::PaneGroupAction;
  h.dispatch(A(A::ResizeLeft{}));  // the last pane of the row grows
  EXPECT_NEAR(h.rect(h.pane_named("T2"))->width(), 409, 0.01);
  h.dispatch(A(A::ResizeUp{}));  // no vertical branch around it: nothing moves
  EXPECT_NEAR(h.rect(h.pane_named("T2"))->width(), 409, 0.01);
}

}  // namespace
}  // namespace kivo::testing

namespace kivo::testing {
namespace {

TEST(Panes, FocusMovingIntoAPaneMakesItTheFocusedPane) {
  Harness h;
  h.open();
  h.key("ctrl-shift-D");
  ASSERT_EQ(h.focused_terminal(), "T2");
  // As a click on the left pane's view would.
  kivoui::EntityId left = h.active_group().pane(h.pane_named("T1"))->content->content_view();
  h.app->update([&](AppContext& cx) { cx.focus(h.window, left); });
  h.frame();
  EXPECT_EQ(h.pane_name(h.active_group().focused_pane()), "T1");
  EXPECT_EQ(h.state(h.pane_named("T1")), pane_group::PaneFocusState::Focused);
  EXPECT_EQ(h.state(h.pane_named("T2")), pane_group::PaneFocusState::Unfocused);
  // The history follows: closing T1 now returns the focus to T2.
  h.key("ctrl-shift-W");
  EXPECT_EQ(h.focused_terminal(), "T2");
}

}  // namespace
}  // namespace kivo::testing

namespace kivo::testing {
namespace {

TEST(Panes, DraggingTheDividerResizesBothPanesButLeavesNeitherUnderFiftyPixels) {
  Harness h;
  h.open();
  h.key("ctrl-shift-D");
  auto drag = [&](float from, float to) {
    kivoui::event::LeftMouseDown down;
    down.position = {from, 300};
    down.click_count = 1;
    kivoui::event::LeftMouseDragged moved;
    moved.position = {to, 300};
    kivoui::event::LeftMouseUp up;
    up.position = {to, 300};
    for (const kivoui::event::Event& e : std::vector<kivoui::event::Event>{down, moved, up}) {
      h.windows->window(h.window)->callbacks.event(e);
      h.app->run_until_idle();
      h.frame();
    }
  };
  drag(400, 430);
  EXPECT_NEAR(h.rect(h.pane_named("T1"))->width(), 429, 0.01);
  EXPECT_NEAR(h.rect(h.pane_named("T2"))->width(), 369, 0.01);
  drag(430, 40);  // the left pane would be 429 - 390 = 39 pixels wide
  EXPECT_NEAR(h.rect(h.pane_named("T1"))->width(), 429, 0.01);
  // Moves after the drag ended move nothing.
  kivoui::event::LeftMouseDragged stray;
  stray.position = {200, 300};
  h.windows->window(h.window)->callbacks.event(stray);
  h.frame();
  EXPECT_NEAR(h.rect(h.pane_named("T1"))->width(), 429, 0.01);
}

}  // namespace
}  // namespace kivo::testing

namespace kivo::testing {
namespace {

struct Mouse {
  Harness& h;
  void send(const kivoui::event::Event& e) {
    h.windows->window(h.window)->callbacks.event(e);
    h.app->run_until_idle();
    h.frame();
  }
  void down(kivoui::Vec2 at) {
    kivoui::event::LeftMouseDown e;
    e.position = at;
    e.click_count = 1;
    send(e);
  }
  void up(kivoui::Vec2 at) {
    kivoui::event::LeftMouseUp e;
    e.position = at;
    send(e);
  }
  void drag(kivoui::Vec2 from, std::vector<kivoui::Vec2> path) {
    down(from);
    for (kivoui::Vec2 at : path) {
      kivoui::event::LeftMouseDragged e;
      e.position = at;
      send(e);
    }
    up(path.back());
  }
};

// The middle of a pane's header strip.
kivoui::Vec2 header_of(const kivoui::Rect& pane) {
  return {(pane.min.x + pane.max.x) / 2, pane.min.y + pane_group::pane_header_height / 2};
}

TEST(PaneHeaders, AClickFocusesThePaneAndTheCloseButtonClosesIt) {
  Harness h;
  h.open();
  h.key("ctrl-shift-D");
  ASSERT_EQ(h.focused_terminal(), "T2");
  Mouse m{h};
  auto left = *h.rect(h.pane_named("T1"));
  m.down(header_of(left));
  m.up(header_of(left));
  EXPECT_EQ(h.focused_terminal(), "T1");
  EXPECT_EQ(h.state(h.pane_named("T1")), PaneFocusState::Focused);
  // The close button shows while the pointer is over the header, at its right end.
  auto close_button = [&] {
    return h.app->read([&](const AppContext& cx) {
      return cx.presenter(h.window)->borrow()->position_cache().get(h.pane_named("T2").position_id() + " close");
    });
  };
  auto right = *h.rect(h.pane_named("T2"));
  EXPECT_FALSE(close_button());
  kivoui::event::MouseMoved over;
  over.position = header_of(right);
  m.send(over);
  ASSERT_TRUE(close_button());
  auto button = *close_button();
  // The header's row starts 4 pixels under its top.
  EXPECT_NEAR(button.min.y - right.min.y, pane_group::pane_header_padding, 0.5);
  // 4 pixels in from the header's right end.
  EXPECT_NEAR(button.max.x, right.max.x - 4, 0.5);
  kivoui::Vec2 close{(button.min.x + button.max.x) / 2, (button.min.y + button.max.y) / 2};
  m.down(close);
  m.up(close);
  EXPECT_EQ(h.leaf_names(), (std::vector<std::string>{"T1"}));
}

// A header dropped on the tab bar takes its pane, with its session, into a new last tab; the tab
// it left keeps the other panes, with the focus and the active session on one of them.
TEST(PaneHeaders, DroppingAHeaderOnTheTabBarMovesThePaneIntoANewTab) {
  Harness h;
  h.open();
  h.key("ctrl-shift-D");
  h.key("ctrl-shift-D");  // T1 | T2 | T3, T3 focused
  const auto moved_view = h.pane_named("T3").pane_view_id;
  Mouse m{h};
  kivoui::Vec2 from = header_of(*h.rect(h.pane_named("T3")));
  kivoui::Vec2 bar{400, workspace::tab_bar_height / 2};
  m.drag(from, {{from.x - 10, from.y}, {from.x - 20, 100}, bar});
  ASSERT_EQ(h.workspace().tabs().size(), 2u);
  EXPECT_EQ(h.workspace().active_tab_index(), 1u);
  EXPECT_EQ(h.leaf_names(), (std::vector<std::string>{"T3"}));
  EXPECT_EQ(h.active_group().tree().leaves().front().pane_view_id, moved_view);
  EXPECT_EQ(h.focused_terminal(), "T3");
  EXPECT_EQ(h.state(h.pane_named("T3")), PaneFocusState::OnlyPane);
  // No new session was started for it.
  EXPECT_EQ(h.requests.size(), 3u);
  const auto& left = h.group(0);
  EXPECT_EQ(left.pane_count(), 2u);
  ASSERT_TRUE(left.active_session());
  EXPECT_NE(*left.active_session(), moved_view);
  EXPECT_NE(left.focused_pane().pane_view_id, moved_view);
  // The moved pane's close is its new tab's: the old tab keeps both its panes.
  h.key("ctrl-shift-T");
  h.dispatch(workspace::WorkspaceAction(workspace::WorkspaceAction::ActivateTab{1}));
  h.emit_from("T3", PaneEvent{PaneEvent::SessionEnded{}});
  EXPECT_EQ(h.workspace().tabs().size(), 2u);
  EXPECT_EQ(h.group(0).pane_count(), 2u);

  // Dropped anywhere else, nothing moves.
  h.dispatch(workspace::WorkspaceAction(workspace::WorkspaceAction::ActivateTab{0}));
  kivoui::Vec2 again = header_of(*h.rect(h.pane_named("T2")));
  m.drag(again, {{again.x + 10, again.y}, {again.x + 20, 300}});
  EXPECT_EQ(h.workspace().tabs().size(), 2u);
  EXPECT_EQ(h.group(0).pane_count(), 2u);
}

// Over a tab, the middle half of it takes the pane in beside its panes; its outer quarters make
// a new tab before or after it. The pane shows only its header while it is over the bar.
TEST(PaneHeaders, DroppingAHeaderOnATabJoinsItAndBesideATabMakesANewTabThere) {
  Harness h;
  h.open();
  h.key("ctrl-shift-D");  // tab 0: T1 | T2
  h.key("ctrl-shift-T");  // tab 1: T3
  h.dispatch(workspace::WorkspaceAction(workspace::WorkspaceAction::ActivateTab{0}));
  auto tab = [&](std::size_t i) {
    return h.app->read([&](const AppContext& cx) {
      return *cx.presenter(h.window)->borrow()->position_cache().get(pane_group::tab_position_id(i));
    });
  };
  auto at = [&](const kivoui::Rect& r, float fraction) {
    return kivoui::Vec2{r.min.x + r.width() * fraction, (r.min.y + r.max.y) / 2};
  };
  const PaneId moved = h.pane_named("T2");
  Mouse m{h};
  kivoui::Vec2 from = header_of(*h.rect(moved));
  m.down(from);
  for (kivoui::Vec2 step : {kivoui::Vec2{from.x - 10, from.y}, at(tab(1), 0.5f)}) {
    kivoui::event::LeftMouseDragged e;
    e.position = step;
    m.send(e);
  }
  auto shows_content = [&] {
    return h.app->read([&](const AppContext& cx) { return cx.read_view(h.group(0).pane(moved)->view).shows_content(); });
  };
  EXPECT_FALSE(shows_content());
  m.up(at(tab(1), 0.5f));
  EXPECT_TRUE(h.app->read([&](const AppContext& cx) { return cx.read_view(h.group(1).pane(moved)->view).shows_content(); }));
  ASSERT_EQ(h.workspace().tabs().size(), 2u);
  EXPECT_EQ(h.workspace().active_tab_index(), 1u);
  EXPECT_EQ(h.leaf_names(), (std::vector<std::string>{"T3", "T2"}));
  // The focus stays on the tab's own pane; no new session was started.
  EXPECT_EQ(h.focused_terminal(), "T3");
  EXPECT_EQ(h.state(h.pane_named("T3")), PaneFocusState::Focused);
  EXPECT_EQ(h.state(moved), PaneFocusState::Unfocused);
  EXPECT_EQ(h.requests.size(), 3u);
  EXPECT_EQ(h.group(0).pane_count(), 1u);
  EXPECT_EQ(h.app->read([&](const AppContext& cx) { return h.group(0).focus_state(cx, h.group(0).focused_pane()); }),
            PaneFocusState::OnlyPane);
  // Its new group hears its close; the old one does not.
  h.emit_from("T2", PaneEvent{PaneEvent::SessionEnded{}});
  EXPECT_EQ(h.leaf_names(), (std::vector<std::string>{"T3"}));
  EXPECT_EQ(h.group(0).pane_count(), 1u);

  // The left quarter of the first tab: a new first tab.
  h.key("ctrl-shift-D");  // tab 1: T3 | T4
  from = header_of(*h.rect(h.pane_named("T4")));
  m.drag(from, {{from.x - 10, from.y}, at(tab(0), 0.1f)});
  ASSERT_EQ(h.workspace().tabs().size(), 3u);
  EXPECT_EQ(h.workspace().active_tab_index(), 0u);
  EXPECT_EQ(h.leaf_names(), (std::vector<std::string>{"T4"}));
  EXPECT_EQ(h.group(2).pane_count(), 1u);
}

// A drop computed while the tabs were more than they are now: a new tab past the end goes to the
// end, a tab that has gone takes nothing, and a tab drag for it moves nothing.
TEST(PaneHeaders, DropsAndDragsNamingTabsThatHaveGoneStayInRange) {
  Harness h;
  h.open();
  h.key("ctrl-shift-D");  // tab 0: T1 | T2
  h.key("ctrl-shift-T");  // tab 1: T3
  h.dispatch(workspace::WorkspaceAction(workspace::WorkspaceAction::ActivateTab{0}));
  const auto first = h.workspace().tabs().at(0).pane_group.id();
  const auto workspace = h.workspace_handle();
  const auto drop = [&](pane_group::PaneGroupEvent event) {
    h.app->update([&](AppContext& cx) {
      cx.update_view(workspace, [&](Workspace& w, ViewContext& wcx) { w.handle_pane_group_event(first, event, wcx); });
    });
    h.app->run_until_idle();
    h.frame();
  };
  drop({pane_group::PaneGroupEvent::PaneDroppedOnTab{9, h.pane_named("T1")}});
  EXPECT_EQ(h.workspace().tabs().size(), 2u);
  EXPECT_EQ(h.group(0).pane_count(), 2u);
  drop({pane_group::PaneGroupEvent::PaneDroppedOnTabBar{h.pane_named("T2"), 7}});
  ASSERT_EQ(h.workspace().tabs().size(), 3u);
  EXPECT_EQ(h.workspace().active_tab_index(), 2u);
  EXPECT_EQ(h.leaf_names(), (std::vector<std::string>{"T2"}));
  EXPECT_EQ(h.group(0).pane_count(), 1u);
  h.dispatch(workspace::WorkspaceAction(workspace::WorkspaceAction::DragTab{5, kivoui::Rect{{0, 0}, {90, 30}}}));
  EXPECT_EQ(h.workspace().tabs().size(), 3u);
  EXPECT_EQ(h.workspace().active_tab_index(), 2u);
}

TEST(PaneHeaders, DroppingAHeaderOnTheRightThirdOfAnotherPaneMovesThePaneThere) {
  Harness h;
  h.open();
  h.key("ctrl-shift-D");
  h.key("ctrl-shift-D");  // T1 | T2 | T3
  Mouse m{h};
  auto first = *h.rect(h.pane_named("T1"));
  auto last = *h.rect(h.pane_named("T3"));
  kivoui::Vec2 from = header_of(first);
  kivoui::Vec2 target{last.max.x - last.width() / 6, (last.min.y + last.max.y) / 2};
  m.drag(from, {{from.x + 10, from.y}, {target.x - 40, target.y}, target});
  EXPECT_EQ(h.leaf_names(), (std::vector<std::string>{"T2", "T3", "T1"}));
  EXPECT_EQ(h.focused_terminal(), "T1");
  EXPECT_EQ(h.active_group().tree().root().branch()->nodes.size(), 3u);
  auto middle = *h.rect(h.pane_named("T2"));
  kivoui::Vec2 centre{(middle.min.x + middle.max.x) / 2, (middle.min.y + middle.max.y) / 2};
  kivoui::Vec2 start = header_of(*h.rect(h.pane_named("T1")));
  // Near the centre of a pane nothing moves, also after passing over one of its sides.
  m.drag(start, {{start.x - 10, start.y}, {middle.min.x + 20, centre.y}, centre});
  EXPECT_EQ(h.leaf_names(), (std::vector<std::string>{"T2", "T3", "T1"}));
  // The lower half of a pane puts the dragged one under it.
  kivoui::Vec2 low{centre.x, middle.max.y - 40};
  m.drag(header_of(*h.rect(h.pane_named("T1"))), {{start.x - 10, start.y}, low});
  EXPECT_EQ(h.leaf_names(), (std::vector<std::string>{"T2", "T1", "T3"}));
  EXPECT_EQ(h.active_group().tree().root().branch()->nodes[0].second.branch()->axis,
            pane_group::SplitDirection::Vertical);
  // While a header is dragged, the split and new-tab keys wait.
  kivoui::Vec2 grab = header_of(*h.rect(h.pane_named("T3")));
  m.down(grab);
  kivoui::event::LeftMouseDragged step;
  step.position = {grab.x - 20, grab.y + 30};
  m.send(step);
  EXPECT_FALSE(h.key("ctrl-shift-D"));
  EXPECT_FALSE(h.key("ctrl-shift-T"));
  EXPECT_EQ(h.workspace().tabs().size(), 1u);
  m.up(step.position);
  EXPECT_EQ(h.active_group().pane_count(), 3u);
  EXPECT_TRUE(h.key("ctrl-shift-D"));
}

}  // namespace
}  // namespace kivo::testing

namespace kivo::testing {
namespace {

TEST(Panes, HoverFocusesAPaneOnlyInTheActiveWindowWithFocusOnHoverOn) {
  Harness h;
  h.open();
  h.key("ctrl-shift-D");
  ASSERT_EQ(h.focused_terminal(), "T2");
  auto left = *h.rect(h.pane_named("T1"));
  auto hover = [&] {
    kivoui::event::MouseMoved moved;
    moved.position = {(left.min.x + left.max.x) / 2, (left.min.y + left.max.y) / 2};
    h.windows->window(h.window)->callbacks.event(moved);
    h.app->run_until_idle();
    h.frame();
  };
  auto set_active = [&](std::optional<kivoui::WindowId> window) {
    h.app->update([&](AppContext& cx) {
      cx.update_model(cx.get_singleton_model<kivoui::platform::WindowManager>(),
                      [&](kivoui::platform::WindowManager& m, auto&) { m.set_active_window(window); });
    });
  };
  set_active(h.window);
  hover();  // focus-on-hover is off by default
  EXPECT_EQ(h.focused_terminal(), "T2");
  h.app->update([](AppContext& cx) {
    cx.update_model(cx.get_singleton_model<settings::pane::PaneSettings>(), [](settings::pane::PaneSettings& g, auto& mc) {
      return g.toggle<settings::pane::FocusPaneOnHover>(mc);
    });
  });
  set_active(std::nullopt);
  hover();  // another application has the keys
  EXPECT_EQ(h.focused_terminal(), "T2");
  set_active(h.window);
  hover();
  EXPECT_EQ(h.focused_terminal(), "T1");
}

}  // namespace
}  // namespace kivo::testing
