// The windows kept across runs: the saved file's text, and a window closed through its close
// button coming back at the next start with its tree, flexes and focus.
#include <cmath>
#include <fstream>
#include <iterator>

#include "root_view/saved_state.h"
#include "assets/bundled_files.h"
#include "root_view/window_controls.h"
#include "settings/declare.h"
#include "settings/general_settings.h"
#include "workspace/global_actions.h"
#include "workspace_harness.h"

namespace kivo::testing {
namespace {

using namespace pane_group;

std::optional<kivoui::Rect> saved(const Harness& h, const std::string& id) {
  return h.app->read([&](const AppContext& cx) { return cx.presenter(h.window)->borrow()->position_cache().get(id); });
}

void click(Harness& h, kivoui::Vec2 at) {
  auto send = [&](const kivoui::event::Event& e) {
    h.windows->window(h.window)->callbacks.event(e);
    h.app->run_until_idle();
    if (h.window_open()) h.frame();
  };
  kivoui::event::MouseMoved moved;
  moved.position = at;
  send(moved);
  kivoui::event::LeftMouseDown down;
  down.position = at;
  down.click_count = 1;
  send(down);
  kivoui::event::LeftMouseUp up;
  up.position = at;
  send(up);
}

kivoui::Vec2 centre(const kivoui::Rect& r) { return {(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2}; }

PaneNodeSnapshot leaf(std::string uuid, bool focused, std::optional<std::string> cwd = std::nullopt) {
  return {LeafSnapshot{focused, TerminalPaneSnapshot{std::move(uuid), std::move(cwd), std::nullopt, focused, false}}};
}

TEST(SavedStateText, RoundTripsWindowsTabsAndTrees) {
  AppState state;
  WindowSnapshot window;
  BranchSnapshot inner{SplitDirection::Vertical, {}};
  inner.children.push_back({0.25f, leaf("b", true, "/tmp")});
  inner.children.push_back({0.75f, leaf("c", false)});
  BranchSnapshot root{SplitDirection::Horizontal, {}};
  root.children.push_back({0.5f, leaf("a", false)});
  root.children.push_back({0.5f, PaneNodeSnapshot{std::move(inner)}});
  window.tabs.push_back({"build", PaneNodeSnapshot{std::move(root)}, 3});
  window.tabs.push_back({std::nullopt, leaf("d", true), 8});
  window.active_tab_index = 1;
  window.bounds = kivoui::Rect{{100, 50}, {900.5f, 650}};
  window.fullscreen_state = kivoui::platform::FullscreenState::Maximized;
  state.windows.push_back(std::move(window));
  state.active_window_index = 0;

  auto back = root_view::saved_state_from_json(root_view::saved_state_to_json(state));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->windows.size(), 1u);
  EXPECT_EQ(back->active_window_index, 0u);
  const auto& w = back->windows[0];
  EXPECT_EQ(w.active_tab_index, 1u);
  EXPECT_EQ(w.bounds, (kivoui::Rect{{100, 50}, {900.5f, 650}}));
  EXPECT_EQ(w.fullscreen_state, kivoui::platform::FullscreenState::Maximized);
  ASSERT_EQ(w.tabs.size(), 2u);
  EXPECT_EQ(w.tabs[0].custom_title, "build");
  EXPECT_EQ(w.tabs[0].color, 3);
  const auto& r = std::get<BranchSnapshot>(w.tabs[0].root.node);
  EXPECT_EQ(r.direction, SplitDirection::Horizontal);
  const auto& in = std::get<BranchSnapshot>(r.children[1].node.node);
  EXPECT_EQ(in.direction, SplitDirection::Vertical);
  EXPECT_FLOAT_EQ(in.children[0].flex, 0.25f);
  const auto& b = std::get<LeafSnapshot>(in.children[0].node.node);
  EXPECT_TRUE(b.is_focused);
  EXPECT_EQ(std::get<TerminalPaneSnapshot>(b.contents).uuid, "b");
  EXPECT_EQ(std::get<TerminalPaneSnapshot>(b.contents).cwd, "/tmp");
  EXPECT_FALSE(std::get<TerminalPaneSnapshot>(std::get<LeafSnapshot>(in.children[1].node.node).contents).cwd);
}

TEST(SavedStateText, BadTextLosesOnlyWhatDoesNotRead) {
  // Not a saved state at all.
  for (const char* text : {"", "not json", "[]", R"({"windows": 3})"})
    EXPECT_FALSE(root_view::saved_state_from_json(text)) << text;
  // A tab without readable panes comes back as one fresh terminal; a pane that does not read
  // leaves its split, its siblings stay; a flex that is no number comes back as NaN, which
  // restore turns into an even split.
  auto state = root_view::saved_state_from_json(R"({"windows": [{"tabs": [
      {"root": {"type": "notebook"}},
      {"root": {"direction": "vertical", "children": [
          {"flex": null, "node": {"type": "terminal", "uuid": "x"}},
          {"flex": 2, "node": {"type": "terminal", "uuid": "y", "focused": true}},
          {"flex": 1, "node": 7}]}}],
      "active_tab_index": 9}]})");
  ASSERT_TRUE(state);
  ASSERT_EQ(state->windows.size(), 1u);
  ASSERT_EQ(state->windows[0].tabs.size(), 2u);
  const auto& fresh = std::get<LeafSnapshot>(state->windows[0].tabs[0].root.node);
  EXPECT_TRUE(fresh.is_focused);
  EXPECT_EQ(std::get<TerminalPaneSnapshot>(fresh.contents).uuid, "");
  EXPECT_FALSE(std::get<TerminalPaneSnapshot>(fresh.contents).cwd);
  const auto& branch = std::get<BranchSnapshot>(state->windows[0].tabs[1].root.node);
  ASSERT_EQ(branch.children.size(), 2u);
  EXPECT_TRUE(std::isnan(branch.children[0].flex));
  EXPECT_EQ(state->windows[0].active_tab_index, 9u);  // clamped by the workspace on restore
  EXPECT_FALSE(state->active_window_index);
}

TEST(SavedStateFile, WriteReplacesWholeAndUnwritableFolderFails) {
  auto dir = std::filesystem::temp_directory_path() / ("kivo-saved-state-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto path = dir / "app_state.json";
  AppState one;
  one.windows.push_back({{{std::nullopt, leaf("a", true), 8}}, 0});
  ASSERT_TRUE(root_view::write_saved_state(path, one));
  AppState two = one;
  two.windows.push_back(one.windows[0]);
  ASSERT_TRUE(root_view::write_saved_state(path, two));
  auto back = root_view::read_saved_state(path);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->windows.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(dir / "app_state.json.tmp"));
  // A file where the folder should be: nothing is written, and the answer says so.
  std::ofstream(dir / "blocker") << "x";
  EXPECT_FALSE(root_view::write_saved_state(dir / "blocker" / "app_state.json", one));
  EXPECT_FALSE(root_view::read_saved_state(dir / "missing.json"));
  // A file that does not read (half written, edited by hand) is kept aside, not written over.
  const std::string broken = R"({"windows": [{"tabs": []},]})";
  std::ofstream(path, std::ios::trunc) << broken;
  EXPECT_FALSE(root_view::read_saved_state(path));
  ASSERT_TRUE(root_view::write_saved_state(path, one));
  std::ifstream kept(dir / "app_state.json.unreadable");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), broken);
  std::filesystem::remove_all(dir);
}

// Split twice, close the window with its close button, start again: the same tree, flexes and
// focused pane, each pane with its own saved identity.
TEST(SavedWindows, AWindowClosedByItsButtonComesBackAtTheNextStart) {
  std::vector<std::string> uuids;
  std::vector<kivoui::Rect> rects;
  std::string focused_uuid;
  auto state_home = std::make_unique<Harness>();
  Harness& first = *state_home;
  first.open();
  first.key("ctrl-shift-D");
  first.key("ctrl-shift-E");
  for (const auto& id : first.active_group().tree().leaves()) {
    uuids.push_back(first.app->read([&](const AppContext& cx) {
      return std::get<TerminalPaneSnapshot>(first.active_group().pane(id)->content->snapshot(cx)).uuid;
    }));
    rects.push_back(*first.rect(id));
  }
  ASSERT_EQ(uuids.size(), 3u);
  focused_uuid = first.app->read([&](const AppContext& cx) {
    return std::get<TerminalPaneSnapshot>(
               first.active_group().pane(first.active_group().focused_pane())->content->snapshot(cx))
        .uuid;
  });
  auto close = saved(first, "window_controls:close");
  ASSERT_TRUE(close);
  click(first, centre(*close));
  EXPECT_FALSE(first.window_open());
  ASSERT_TRUE(std::filesystem::exists(first.state_home / "kivo"));

  // The next start, over the same state folder.
  Harness next;
  next.state_home = first.state_home;
  ::setenv("XDG_STATE_HOME", next.state_home.c_str(), 1);
  next.app->update([](AppContext& cx) { cx.dispatch_global_action("root_view:open_from_restored", kivoui::AnyBox{}); });
  next.app->run_until_idle();
  auto windows = next.app->read([](const AppContext& cx) { return cx.window_ids(); });
  ASSERT_EQ(windows.size(), 1u);
  next.window = windows[0];
  next.frame();
  auto leaves = next.active_group().tree().leaves();
  ASSERT_EQ(leaves.size(), 3u);
  for (std::size_t i = 0; i < leaves.size(); ++i) {
    auto snapshot = next.app->read([&](const AppContext& cx) {
      return std::get<TerminalPaneSnapshot>(next.active_group().pane(leaves[i])->content->snapshot(cx));
    });
    EXPECT_EQ(snapshot.uuid, uuids[i]);
    auto rect = *next.rect(leaves[i]);
    EXPECT_NEAR(rect.min.x, rects[i].min.x, 2);
    EXPECT_NEAR(rect.min.y, rects[i].min.y, 2);
    EXPECT_NEAR(rect.width(), rects[i].width(), 2);
    EXPECT_NEAR(rect.height(), rects[i].height(), 2);
  }
  auto focused = next.app->read([&](const AppContext& cx) {
    return std::get<TerminalPaneSnapshot>(
               next.active_group().pane(next.active_group().focused_pane())->content->snapshot(cx))
        .uuid;
  });
  EXPECT_EQ(focused, focused_uuid);
  state_home.reset();
}

// A tab that only watches someone's shared session is not kept (the active mark moves to the kept
// tab after it); the same viewer inside a split is kept, marked read-only; a window with nothing
// kept is not kept either.
TEST(SavedWindows, TabsThatOnlyWatchASharedSessionAreLeftOut) {
  Harness h;
  h.read_only_panes = {"T2", "T4", "T5"};
  h.open();                // T1
  h.key("ctrl-shift-T");   // T2, a viewer alone in its tab
  h.key("ctrl-shift-T");   // T3
  h.key("ctrl-shift-D");   // T4, a viewer beside T3
  const auto snapshot = [&] { return h.app->read([](const AppContext& cx) { return root_view::snapshot_app(cx); }); };
  const auto active_tab = [&](std::size_t index) {
    const auto workspace = h.workspace_handle();
    h.app->update([&](AppContext& cx) {
      cx.update_view(workspace, [&](workspace::Workspace& w, ViewContext& wcx) { w.set_active_tab(index, wcx); });
    });
  };
  const auto leaf_uuids = [](const PaneNodeSnapshot& root) {
    std::vector<std::pair<std::string, bool>> uuids;
    const auto walk = [&](const auto& self, const PaneNodeSnapshot& node) -> void {
      if (const auto* leaf = std::get_if<LeafSnapshot>(&node.node)) {
        const auto& terminal = std::get<TerminalPaneSnapshot>(leaf->contents);
        uuids.emplace_back(terminal.uuid, terminal.is_read_only);
        return;
      }
      for (const auto& child : std::get<BranchSnapshot>(node.node).children) self(self, child.node);
    };
    walk(walk, root);
    return uuids;
  };

  AppState state = snapshot();
  ASSERT_EQ(state.windows.size(), 1u);
  ASSERT_EQ(state.windows[0].tabs.size(), 2u);
  EXPECT_EQ(leaf_uuids(state.windows[0].tabs[0].root), (std::vector<std::pair<std::string, bool>>{{"T1", false}}));
  EXPECT_EQ(leaf_uuids(state.windows[0].tabs[1].root),
            (std::vector<std::pair<std::string, bool>>{{"T3", false}, {"T4", true}}));
  EXPECT_EQ(state.windows[0].active_tab_index, 1u);
  active_tab(1);  // the viewer's tab
  EXPECT_EQ(snapshot().windows[0].active_tab_index, 1u);
  active_tab(0);
  EXPECT_EQ(snapshot().windows[0].active_tab_index, 0u);

  // A second window that only watches: the first stays the one recorded.
  const auto second = h.app->update([](AppContext& cx) { return root_view::open_new_window(cx, std::nullopt); });
  ASSERT_TRUE(h.app->read([&](const AppContext& cx) { return root_view::window_opened(cx, second); }));
  state = snapshot();
  EXPECT_EQ(state.windows.size(), 1u);
  EXPECT_EQ(state.windows[0].tabs.size(), 2u);
}

// A saved window opens where it stood; one saved with a place of no area, or a place that does
// not read, opens where a new window would.
TEST(SavedWindows, ARestoredWindowOpensAtItsSavedPlace) {
  Harness h;
  const auto restored = [&](std::string_view bounds) {
    const std::string text = std::string(R"({"version": 1, "windows": [{"tabs": [], "active_tab_index": 0, "bounds": )") +
                             std::string(bounds) + "}]}";
    auto state = root_view::saved_state_from_json(text);
    EXPECT_TRUE(state);
    const auto before = h.app->read([](const AppContext& cx) { return cx.window_ids(); });
    h.app->update([&](AppContext& cx) { root_view::open_from_restored(cx, *state); });
    for (auto id : h.app->read([](const AppContext& cx) { return cx.window_ids(); }))
      if (std::find(before.begin(), before.end(), id) == before.end()) return id;
    ADD_FAILURE() << "no window opened";
    return kivoui::WindowId{};
  };
  const auto asked = [&](kivoui::WindowId window) -> std::optional<kivoui::Rect> {
    for (const auto& [id, options] : h.windows->opened) {
      if (id != window) continue;
      if (const auto* exact = std::get_if<kivoui::platform::WindowOptions::ExactPosition>(&options.bounds)) return exact->rect;
    }
    return std::nullopt;
  };
  const auto placed = restored("[120, 80, 720, 480]");
  EXPECT_EQ(asked(placed), (kivoui::Rect{{120, 80}, {720, 480}}));
  EXPECT_EQ(h.windows->window(placed)->size(), (kivoui::Vec2{600, 400}));
  for (std::string_view nowhere : {"[300, 80, 300, 480]", "[1, 2, 3]", R"(["a", 2, 3, 4])"}) {
    const auto window = restored(nowhere);
    EXPECT_EQ(asked(window), std::nullopt) << nowhere;
    EXPECT_EQ(h.windows->window(window)->size(), (kivoui::Vec2{800, 600})) << nowhere;
  }
}

// With "RestoreSession" off nothing is saved, and what an earlier run saved is not opened.
TEST(SavedWindows, WithSessionRestoreOffNothingIsKeptOrOpened) {
  using terminal::general_settings::GeneralSettings;
  using terminal::general_settings::RestoreSession;
  auto restore = [](Harness& h, bool on) {
    h.app->update([&](AppContext& cx) { ASSERT_TRUE((settings::set_setting<GeneralSettings, RestoreSession>(cx, on))); });
  };
  auto first = std::make_unique<Harness>();
  first->open();
  first->key("ctrl-shift-D");
  first->app->run_until_idle();
  const auto file = root_view::saved_state_path();
  ASSERT_TRUE(std::filesystem::exists(file));
  std::filesystem::remove(file);
  auto save = [&] { first->app->update([](AppContext& cx) { workspace::save_app_state_now(cx); }); };
  restore(*first, false);
  save();
  EXPECT_FALSE(std::filesystem::exists(file));
  // Saved by a run that restores sessions, then started with the setting off.
  restore(*first, true);
  save();
  ASSERT_TRUE(std::filesystem::exists(file));

  Harness next;
  next.state_home = first->state_home;
  ::setenv("XDG_STATE_HOME", next.state_home.c_str(), 1);
  restore(next, false);
  next.app->update([](AppContext& cx) { cx.dispatch_global_action("root_view:open_from_restored", kivoui::AnyBox{}); });
  next.app->run_until_idle();
  EXPECT_TRUE(next.app->read([](const AppContext& cx) { return cx.window_ids(); }).empty());
  first.reset();
}

TEST(WindowControls, TheMiddleButtonFollowsTheDisplayState) {
  using kivoui::platform::FullscreenState;
  struct Case {
    FullscreenState state;
    root_view::WindowControlGlyph glyph;
    std::string_view action;
  } cases[] = {
      {FullscreenState::Normal, root_view::WindowControlGlyph::Maximize, "root_view:toggle_maximize_window"},
      {FullscreenState::Maximized, root_view::WindowControlGlyph::Restore, "root_view:toggle_maximize_window"},
      {FullscreenState::Fullscreen, root_view::WindowControlGlyph::Restore, "root_view:toggle_fullscreen"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(root_view::middle_glyph(c.state), c.glyph);
    EXPECT_EQ(root_view::middle_action(c.state), c.action);
  }
  // Every glyph is an icon the program carries, each its own.
  std::set<std::string_view> icons;
  for (auto glyph : {root_view::WindowControlGlyph::Close, root_view::WindowControlGlyph::Minimize,
                     root_view::WindowControlGlyph::Maximize, root_view::WindowControlGlyph::Restore}) {
    const auto path = root_view::window_control_icon(glyph);
    EXPECT_TRUE(kivoui::assets::bundled_file(path)) << path;
    icons.insert(path);
  }
  EXPECT_EQ(icons.size(), 4u);
  // The three buttons sit at the right end of the tab bar, minimize first.
  Harness h;
  h.open();
  auto minimize = saved(h, "window_controls:minimize");
  auto middle = saved(h, "window_controls:middle");
  auto close = saved(h, "window_controls:close");
  ASSERT_TRUE(minimize && middle && close);
  EXPECT_LT(minimize->min.x, middle->min.x);
  EXPECT_LT(middle->min.x, close->min.x);
  EXPECT_NEAR(close->max.x, 800, 2);
  EXPECT_NEAR(close->width(), root_view::window_control_width, 0.5);
  // Buttons of a window without a desktop window do nothing, and the window stays.
  click(h, centre(*minimize));
  click(h, centre(*middle));
  EXPECT_TRUE(h.window_open());
}

}  // namespace
}  // namespace kivo::testing
