// The tab bar driven with the mouse as a user would: its tabs follow the tab list, a click
// switches tabs, the close button and a middle click close one, the new-tab button opens one,
// and the tabs keep their width while the pointer stays over the bar.
#include "features/feature_flag.h"
#include "settings/tab_settings.h"
#include "workspace/network_status.h"
#include "workspace_harness.h"

namespace kivo::testing {
namespace {

using A = workspace::WorkspaceAction;

struct Pointer {
  Harness& h;
  void send(const kivoui::event::Event& e) {
    h.windows->window(h.window)->callbacks.event(e);
    h.app->run_until_idle();
    h.frame();
  }
  void move(kivoui::Vec2 at) {
    kivoui::event::MouseMoved e;
    e.position = at;
    send(e);
  }
  void click(kivoui::Vec2 at) {
    move(at);
    kivoui::event::LeftMouseDown down;
    down.position = at;
    down.click_count = 1;
    send(down);
    kivoui::event::LeftMouseUp up;
    up.position = at;
    send(up);
  }
  void drag(kivoui::Vec2 from, kivoui::Vec2 to) {
    move(from);
    kivoui::event::LeftMouseDown down;
    down.position = from;
    down.click_count = 1;
    send(down);
    for (int step = 1; step <= 4; ++step) {
      kivoui::event::LeftMouseDragged moved;
      const float f = static_cast<float>(step) / 4;
      moved.position = {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f};
      send(moved);
    }
    kivoui::event::LeftMouseUp up;
    up.position = to;
    send(up);
  }
  void double_click(kivoui::Vec2 at) {
    click(at);
    kivoui::event::LeftMouseDown down;
    down.position = at;
    down.click_count = 2;
    send(down);
    kivoui::event::LeftMouseUp up;
    up.position = at;
    send(up);
  }
  void right_click(kivoui::Vec2 at) {
    move(at);
    kivoui::event::RightMouseDown down;
    down.position = at;
    down.click_count = 1;
    send(down);
  }
  void type(std::string text) { send(kivoui::event::TypedCharacters{std::move(text)}); }
  void middle_click(kivoui::Vec2 at) {
    move(at);
    kivoui::event::MiddleMouseDown down;
    down.position = at;
    down.click_count = 1;
    send(down);
  }
};

std::optional<kivoui::Rect> saved(const Harness& h, const std::string& id) {
  return h.app->read([&](const AppContext& cx) { return cx.presenter(h.window)->borrow()->position_cache().get(id); });
}
std::optional<kivoui::Rect> tab_rect(const Harness& h, std::size_t i) {
  return saved(h, std::string(workspace::tab_position_prefix) + std::to_string(i));
}
kivoui::Vec2 centre(const kivoui::Rect& r) { return {(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2}; }
// Inside the tab, clear of its close button.
kivoui::Vec2 title_of(const kivoui::Rect& r) { return {r.min.x + 12, (r.min.y + r.max.y) / 2}; }

std::vector<std::string> tab_titles(const Harness& h) {
  std::vector<std::string> titles;
  for (std::size_t i = 0; i < h.workspace().tabs().size(); ++i)
    titles.push_back(h.app->read([&](const AppContext& cx) { return h.group(i).title(cx); }));
  return titles;
}

TEST(TabBar, HoldsOneTabPerEntryAboveTheContentAndAClickSwitchesToIt) {
  Harness h;
  h.open();
  h.key("ctrl-shift-T");
  h.key("ctrl-shift-T");
  ASSERT_EQ(h.workspace().tabs().size(), 3u);
  // Left to right in the tab order, inside the bar's row, and the content below the row.
  for (std::size_t i = 0; i < 3; ++i) {
    auto r = tab_rect(h, i);
    ASSERT_TRUE(r) << i;
    EXPECT_GE(r->min.y, 0);
    EXPECT_LE(r->max.y, workspace::tab_bar_height);
    EXPECT_GE(r->width(), 60);
    EXPECT_LE(r->width(), 200);
    if (i > 0) {
      EXPECT_GE(r->min.x, tab_rect(h, i - 1)->max.x);
    }
  }
  EXPECT_FALSE(tab_rect(h, 3));
  EXPECT_GE(h.rect(h.active_group().focused_pane())->min.y, workspace::tab_bar_height);

  Pointer p{h};
  p.click(title_of(*tab_rect(h, 0)));
  EXPECT_EQ(h.workspace().active_tab_index(), 0u);
  EXPECT_EQ(h.focused_terminal(), "T1");
  p.click(title_of(*tab_rect(h, 2)));
  EXPECT_EQ(h.workspace().active_tab_index(), 2u);
  EXPECT_EQ(h.focused_terminal(), "T3");

  // The new-tab button opens a tab after the active one.
  p.click(centre(*saved(h, "new_tab_button")));
  ASSERT_EQ(h.workspace().tabs().size(), 4u);
  EXPECT_EQ(h.workspace().active_tab_index(), 3u);
  EXPECT_EQ(h.focused_terminal(), "T4");
  p.click(title_of(*tab_rect(h, 0)));
  p.click(centre(*saved(h, "new_tab_button")));
  EXPECT_EQ(tab_titles(h), (std::vector<std::string>{"T1", "T5", "T2", "T3", "T4"}));
}

TEST(TabBar, TheCloseButtonAndAMiddleClickCloseOnlyTheirTab) {
  Harness h;
  h.open();
  for (int i = 0; i < 3; ++i) h.key("ctrl-shift-T");  // T1..T4, T4 active
  Pointer p{h};
  p.click(title_of(*tab_rect(h, 1)));
  ASSERT_EQ(h.focused_terminal(), "T2");

  // A tab's close button shows under the pointer: closing an inactive tab keeps the active one.
  p.move(title_of(*tab_rect(h, 3)));
  auto close = saved(h, std::string(workspace::tab_position_prefix) + "3 close");
  ASSERT_TRUE(close);
  p.click(centre(*close));
  EXPECT_EQ(tab_titles(h), (std::vector<std::string>{"T1", "T2", "T3"}));
  EXPECT_EQ(h.workspace().active_tab_index(), 1u);
  EXPECT_EQ(h.focused_terminal(), "T2");

  // The active tab's own close button: its right neighbour takes its place.
  p.click(centre(*saved(h, std::string(workspace::tab_position_prefix) + "1 close")));
  EXPECT_EQ(tab_titles(h), (std::vector<std::string>{"T1", "T3"}));
  EXPECT_EQ(h.focused_terminal(), "T3");

  p.middle_click(title_of(*tab_rect(h, 0)));
  EXPECT_EQ(tab_titles(h), (std::vector<std::string>{"T3"}));
  EXPECT_TRUE(h.window_open());
  // The last tab's close button closes the window.
  p.click(centre(*saved(h, std::string(workspace::tab_position_prefix) + "0 close")));
  EXPECT_FALSE(h.window_open());
}

TEST(TabBar, TabsKeepTheirWidthWhileThePointerIsOverTheBar) {
  Harness h;
  h.open();
  for (int i = 0; i < 5; ++i) h.key("ctrl-shift-T");  // six tabs share the width
  const float narrow = tab_rect(h, 0)->width();
  ASSERT_LT(narrow, 200);
  Pointer p{h};
  p.move(title_of(*tab_rect(h, 5)));
  ASSERT_EQ(h.workspace().tab_hover_width(), narrow);
  for (int i = 0; i < 3; ++i) {
    p.click(centre(*saved(h, std::string(workspace::tab_position_prefix) + std::to_string(5 - i) + " close")));
    EXPECT_NEAR(tab_rect(h, 0)->width(), narrow, 0.5);
  }
  ASSERT_EQ(h.workspace().tabs().size(), 3u);
  // Leaving the bar lets the remaining tabs grow into the free width.
  p.move({400, 300});
  EXPECT_EQ(h.workspace().tab_hover_width(), std::nullopt);
  EXPECT_GT(tab_rect(h, 0)->width(), narrow + 1);
}

TEST(TabBar, ManyTabsShrinkSideBySideAndLeaveTheWindowControlsClear) {
  Harness h;
  h.open();
  // Far more tabs than fit at their minimum width: each gets less than its close button and
  // paddings need.
  for (int i = 0; i < 44; ++i) h.key("ctrl-shift-T");
  const std::size_t n = h.workspace().tabs().size();
  ASSERT_EQ(n, 45u);
  const float controls = saved(h, "window_controls:minimize")->min.x;
  for (std::size_t i = 0; i < n; ++i) {
    auto r = tab_rect(h, i);
    ASSERT_TRUE(r) << i;
    EXPECT_GT(r->width(), 1) << i;
    if (i > 0) {
      EXPECT_NEAR(r->min.x, tab_rect(h, i - 1)->max.x, 0.5) << i;
    }
  }
  EXPECT_LE(saved(h, "new_tab_button")->max.x, controls);
  // Each squeezed tab is still a target of its own.
  Pointer p{h};
  for (std::size_t i : {std::size_t{0}, std::size_t{20}, n - 1}) {
    p.click(centre(*tab_rect(h, i)));
    EXPECT_EQ(h.workspace().active_tab_index(), i);
    EXPECT_LE(saved(h, "new_tab_button")->max.x, controls);
  }
}

TEST(TabBar, NewTabsGoAtTheEndWhenThePlacementSettingSaysSo) {
  Harness h;
  h.open();
  h.key("ctrl-shift-T");
  h.key("ctrl-shift-T");  // T1 T2 T3
  Pointer p{h};
  p.click(title_of(*tab_rect(h, 0)));
  namespace ts = workspace::tab_settings;
  auto written = h.app->update([](AppContext& cx) {
    return cx.update_model(cx.get_singleton_model<ts::TabSettings>(), [](ts::TabSettings& g, auto& mc) {
      return g.set<ts::NewTabPlacementSetting>(ts::NewTabPlacement::AfterAllTabs, mc);
    });
  });
  ASSERT_TRUE(written.has_value()) << written.error().message;
  ASSERT_EQ(h.app->read([](const AppContext& cx) {
    return cx.read_model(cx.get_singleton_model<ts::TabSettings>()).get<ts::NewTabPlacementSetting>();
  }), ts::NewTabPlacement::AfterAllTabs);
  h.key("ctrl-shift-T");
  EXPECT_EQ(tab_titles(h), (std::vector<std::string>{"T1", "T2", "T3", "T4"}));
  EXPECT_EQ(h.workspace().active_tab_index(), 3u);
}

TEST(TabBar, ADraggedTabTradesPlacesWithTheTabsItPasses) {
  Harness h;
  h.open();
  h.key("ctrl-shift-T");
  h.key("ctrl-shift-T");  // T1 T2 T3, T3 active
  Pointer p{h};
  const kivoui::Rect first = *tab_rect(h, 0);
  const kivoui::Rect last = *tab_rect(h, 2);
  // Across both neighbours (the pointer leaving the bar downwards): the active tab stays active
  // where it moved to.
  p.drag(title_of(first), {last.max.x - 10, title_of(first).y + 30});
  EXPECT_EQ(tab_titles(h), (std::vector<std::string>{"T2", "T3", "T1"}));
  EXPECT_EQ(h.workspace().active_tab_index(), 1u);
  EXPECT_EQ(h.focused_terminal(), "T3");
  EXPECT_FALSE(h.workspace().tab_drag_in_progress());
  // A drag that does not pass the neighbour's edge moves nothing.
  const kivoui::Rect middle = *tab_rect(h, 1);
  p.drag(title_of(middle), {title_of(middle).x + 12, title_of(middle).y});
  EXPECT_EQ(tab_titles(h), (std::vector<std::string>{"T2", "T3", "T1"}));
}

TEST(TabBar, ChoosingATabsOwnColourAgainRemovesIt) {
  Harness h;
  h.open();
  h.key("ctrl-shift-T");
  const auto colour = [&](std::size_t i) { return h.workspace().tabs().at(i).color; };
  constexpr std::uint8_t red = 1, blue = 4, none = 8;
  h.dispatch(A(A::ToggleTabColor{red, 0}));
  EXPECT_EQ(colour(0), red);
  h.dispatch(A(A::ToggleTabColor{blue, 0}));
  EXPECT_EQ(colour(0), blue);
  h.dispatch(A(A::ToggleTabColor{blue, 0}));
  EXPECT_EQ(colour(0), none);
  EXPECT_EQ(colour(1), none);
  h.dispatch(A(A::ToggleTabColor{red, 5}));  // no such tab: nothing changes
  EXPECT_EQ(colour(0), none);
  EXPECT_EQ(colour(1), none);
  // The colour belongs to the tab and goes into the window's snapshot.
  h.dispatch(A(A::ToggleTabColor{red, 1}));
  auto saved = h.app->read([&](const AppContext& cx) { return h.workspace().snapshot(cx); });
  EXPECT_EQ(saved.tabs.at(1).color, red);
}

std::string editor_text(const Harness& h) {
  return h.app->read([&](const AppContext& cx) { return cx.read_view(h.workspace().tab_rename_editor()).buffer_text(cx); });
}
bool editor_focused(const Harness& h) {
  return h.app->read([&](const AppContext& cx) {
    return cx.focused_view(h.window) == h.workspace().tab_rename_editor().id();
  });
}

// A double click puts the title in an editor in the tab's place: Enter keeps what was typed,
// Escape keeps the old title, an empty title gives the panes' titles back, and the name is saved.
TEST(TabBar, ADoubleClickRenamesTheTab) {
  Harness h;
  h.open();
  h.key("ctrl-shift-T");
  h.key("ctrl-shift-T");  // T1 T2 T3, T3 active
  Pointer p{h};
  p.double_click(title_of(*tab_rect(h, 0)));
  EXPECT_EQ(h.workspace().active_tab_index(), 0u);
  EXPECT_EQ(h.workspace().renaming_tab_index(), std::optional<std::size_t>(0));
  EXPECT_TRUE(editor_focused(h));
  EXPECT_EQ(editor_text(h), "T1");
  // The title is selected as the editor takes the focus: typing replaces it.
  p.type("build");
  EXPECT_EQ(editor_text(h), "build");
  // A click into the editor stays there.
  p.click(title_of(*tab_rect(h, 0)));
  EXPECT_TRUE(editor_focused(h));
  h.key("enter");
  EXPECT_FALSE(h.workspace().renaming_tab_index());
  EXPECT_EQ(tab_titles(h), (std::vector<std::string>{"build", "T2", "T3"}));
  EXPECT_EQ(h.focused_terminal(), "T1");
  EXPECT_EQ(h.workspace().window_title(), "build");
  auto saved = h.app->read([&](const AppContext& cx) { return h.workspace().snapshot(cx); });
  EXPECT_EQ(saved.tabs.at(0).custom_title, std::optional<std::string>("build"));
  EXPECT_FALSE(saved.tabs.at(1).custom_title);

  // Escape leaves the name as it was.
  p.double_click(title_of(*tab_rect(h, 0)));
  p.type("other");
  h.key("escape");
  EXPECT_FALSE(h.workspace().renaming_tab_index());
  EXPECT_EQ(tab_titles(h)[0], "build");
  EXPECT_EQ(h.focused_terminal(), "T1");

  // Leaving the editor commits it, as Enter does.
  h.dispatch(A(A::RenameTab{2}));
  EXPECT_EQ(h.workspace().active_tab_index(), 2u);
  p.type("logs");
  p.click(title_of(*tab_rect(h, 1)));
  EXPECT_EQ(tab_titles(h), (std::vector<std::string>{"build", "T2", "logs"}));
  EXPECT_EQ(h.workspace().active_tab_index(), 1u);

  // An empty name, and the reset, give the panes' own titles back.
  h.dispatch(A(A::ActivateTab{0}));
  h.dispatch(A(A::RenameActiveTab{}));
  h.key("backspace");
  h.key("enter");
  h.dispatch(A(A::ResetTabName{2}));
  EXPECT_EQ(tab_titles(h), (std::vector<std::string>{"T1", "T2", "T3"}));
}

// A name longer than its tab is cut short of the close button, not drawn under it.
TEST(TabBar, ALongNameStopsShortOfTheCloseButton) {
  Harness h;
  h.open();
  h.dispatch(A(A::RenameActiveTab{}));
  Pointer p{h};
  p.type(std::string(120, 'w'));
  h.key("enter");
  const auto close = saved(h, std::string(workspace::tab_position_prefix) + "0 close");
  const auto tab = tab_rect(h, 0);
  ASSERT_TRUE(close && tab);
  const auto& scene = *h.windows->window(h.window)->last_scene();
  std::size_t title_glyphs = 0;
  for (const auto& layer : scene.layers()) {
    for (const auto& glyph : layer.glyphs) {
      if (glyph.position.y < tab->min.y || glyph.position.y > tab->max.y || glyph.position.x >= close->min.x) continue;
      ++title_glyphs;
      ASSERT_TRUE(layer.clip);
      EXPECT_LE(layer.clip->max.x, close->min.x);
    }
  }
  EXPECT_GT(title_glyphs, 10u);
}

// A close while a tab is being renamed ends the rename without naming any tab.
TEST(TabBar, ClosingATabEndsARenameUnsaved) {
  Harness h;
  h.open();
  h.key("ctrl-shift-T");
  Pointer p{h};
  p.double_click(title_of(*tab_rect(h, 1)));
  p.type("gone");
  h.dispatch(A(A::CloseTab{0}));
  EXPECT_FALSE(h.workspace().renaming_tab_index());
  EXPECT_EQ(tab_titles(h), (std::vector<std::string>{"T2"}));
  EXPECT_EQ(editor_text(h), "");
}

std::vector<std::string> menu_labels(const Harness& h) {
  std::vector<std::string> labels;
  for (const auto& e : h.workspace().tab_menu_entries()) labels.push_back(e.action ? e.label : "-");
  return labels;
}

// A right click opens the tab's menu with what applies to that tab; its rename opens the editor.
TEST(TabBar, TheTabsMenuOffersWhatAppliesToItAndRenames) {
  Harness h;
  h.open();
  h.key("ctrl-shift-T");
  h.key("ctrl-shift-T");
  Pointer p{h};
  const kivoui::Vec2 at = title_of(*tab_rect(h, 2));
  p.right_click(at);
  EXPECT_EQ(menu_labels(h), (std::vector<std::string>{"Rename tab", "-", "Move tab left", "-", "Close tab", "Close other tabs"}));
  // A click beside it closes it.
  p.click({400, 300});
  EXPECT_FALSE(h.workspace().tab_menu_open());
  p.right_click(title_of(*tab_rect(h, 0)));
  EXPECT_EQ(menu_labels(h), (std::vector<std::string>{"Rename tab", "-", "Move tab right", "-", "Close tab",
                                                      "Close other tabs", "Close tabs to the right"}));
  // Choosing "Rename tab" with the pointer, as the menu lies at the click.
  std::vector<kivoui::ui_components::MenuEntry> shown;
  for (const auto& e : h.workspace().tab_menu_entries()) {
    if (e.action) shown.emplace_back(kivoui::ui_components::MenuItem{e.label, e.shortcut, e.disabled, {}});
    else shown.emplace_back(kivoui::ui_components::MenuSeparator{});
  }
  kivoui::ui_components::MenuStyle style;
  style.font_size = 12;
  const kivoui::Vec2 menu_at = title_of(*tab_rect(h, 0));
  p.click({menu_at.x + 40, menu_at.y + *kivoui::ui_components::menu_item_center(shown, 0, style)});
  EXPECT_FALSE(h.workspace().tab_menu_open());
  EXPECT_EQ(h.workspace().renaming_tab_index(), std::optional<std::size_t>(0));
  p.type("named");
  h.key("enter");
  // A named tab offers its reset.
  p.right_click(title_of(*tab_rect(h, 0)));
  EXPECT_EQ(menu_labels(h)[1], "Reset tab name");
  p.click({400, 300});
  EXPECT_EQ(A(A::ToggleTabRightClickMenu{1, {3, 4}}).debug(), "ToggleTabRightClickMenu { tab_index: 1, .. }");
}

TEST(TabBar, HoverWidthActionsPrintTheirPayload) {
  EXPECT_EQ(A(A::TabHoverWidthStart{120.5f}).debug(), "TabHoverWidthStart { width: 120.5 }");
  EXPECT_EQ(A(A::TabHoverWidthEnd{}).debug(), "TabHoverWidthEnd");
  EXPECT_EQ(A(A::ActivateTab{3}).debug(), "ActivateTab(3)");
  EXPECT_EQ(A(A::ToggleTabColor{1, 2}).debug(), "ToggleTabColor { color: Red, tab_index: 2 }");
}

// Offline the Share button gives way to the offline mark; back online the button returns.
TEST(TabBar, OfflineAMarkTakesTheShareButtonsPlace) {
  using kivo_core::features::FeatureFlag;
  using kivo_core::features::Override;
  kivo_core::features::set_override(FeatureFlag::CreatingSharedSessions, Override::forced_on);
  Harness h;
  h.open();
  const auto set_offline = [&](bool offline) {
    h.app->update([&](AppContext& cx) {
      cx.update_model(workspace::NetworkStatus::get(cx),
                      [&](workspace::NetworkStatus& status, auto& mcx) { status.set_offline(offline, mcx); });
    });
    h.app->run_until_idle();
    h.frame();
  };
  const auto bar_glyphs = [&] {
    std::size_t count = 0;
    for (const auto& layer : h.windows->window(h.window)->last_scene()->layers())
      for (const auto& glyph : layer.glyphs) count += glyph.position.y <= workspace::tab_bar_height;
    return count;
  };
  // "Share" in the bar online; "Offline" there instead.
  const std::size_t online = bar_glyphs();
  ASSERT_TRUE(saved(h, "workspace:share_session_button"));
  EXPECT_FALSE(saved(h, "workspace:offline_indicator"));

  set_offline(true);
  EXPECT_EQ(bar_glyphs(), online - 5 + 7);
  EXPECT_TRUE(saved(h, "workspace:offline_indicator"));

  set_offline(false);
  EXPECT_EQ(bar_glyphs(), online);
  kivo_core::features::set_override(FeatureFlag::CreatingSharedSessions, Override::none);
}

}  // namespace
}  // namespace kivo::testing
