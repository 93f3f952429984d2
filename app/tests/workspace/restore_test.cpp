// Windows restored at start-up: tabs, pane trees, focus, and the safe forms of bad saved data.
#include <cmath>
#include <filesystem>
#include <fstream>

#include "app_services/uri/uri.h"

#include "workspace_harness.h"

namespace kivo::testing {
namespace {

using namespace pane_group;

PaneNodeSnapshot leaf(std::string uuid, bool focused = false, bool active = false,
                      std::optional<std::string> cwd = std::nullopt) {
  return {LeafSnapshot{focused, TerminalPaneSnapshot{std::move(uuid), std::move(cwd), std::nullopt, active, false}}};
}
PaneNodeSnapshot branch(SplitDirection direction, std::vector<BranchChild> children) {
  return {BranchSnapshot{direction, std::move(children)}};
}

struct RestoreTest : ::testing::Test {
  Harness h;
  kivoui::WindowId restore(WindowSnapshot snapshot) {
    h.window = h.app->update([&](AppContext& cx) {
      return root_view::open_window(cx, {workspace::WindowOpenSource::Restored{std::move(snapshot)}});
    });
    h.frame();
    return h.window;
  }
  std::string uuid_of(const PaneId& id) const {
    return h.app->read([&](const AppContext& cx) {
      return std::get<TerminalPaneSnapshot>(h.active_group().pane(id)->content->snapshot(cx)).uuid;
    });
  }
};

TEST_F(RestoreTest, TabsComeBackWithTheirTreesFocusColoursAndActiveTab) {
  WindowSnapshot saved;
  saved.tabs.push_back({std::nullopt, leaf("a"), 2});
  saved.tabs.push_back({"Build", branch(SplitDirection::Horizontal, {{0.6f, leaf("b")},
                                                                     {1.4f, branch(SplitDirection::Vertical,
                                                                                   {{1, leaf("c", true, true)},
                                                                                    {1, leaf("d")}})}}),
                        8});
  saved.active_tab_index = 1;
  restore(saved);
  ASSERT_EQ(h.workspace().tabs().size(), 2u);
  EXPECT_EQ(h.workspace().tabs()[0].color, 2);
  EXPECT_EQ(h.workspace().active_tab_index(), 1u);
  EXPECT_EQ(h.workspace().window_title(), "Build");
  EXPECT_EQ(h.active_group().pane_count(), 3u);
  // Restored panes keep their identity, so their saved blocks stay attached.
  EXPECT_EQ(uuid_of(h.active_group().focused_pane()), "c");
  EXPECT_EQ(h.focused_terminal(), h.pane_name(h.active_group().focused_pane()));
  EXPECT_EQ(h.state(h.active_group().focused_pane()), PaneFocusState::Focused);
  // The saved flexes size the panes: 0.6 of 2.0 of the width.
  EXPECT_NEAR(h.rect(h.active_group().tree().leaves()[0])->width(), (800 - 2) * 0.3, 0.5);

  // Saving gives back the same tree.
  auto again = h.app->read([&](const AppContext& cx) { return h.workspace().snapshot(cx); });
  ASSERT_EQ(again.tabs.size(), 2u);
  EXPECT_EQ(again.tabs[1].custom_title, "Build");
  const auto& root = std::get<BranchSnapshot>(again.tabs[1].root.node);
  ASSERT_EQ(root.children.size(), 2u);
  EXPECT_FLOAT_EQ(root.children[0].flex, 0.6f);
  const auto& right = std::get<BranchSnapshot>(root.children[1].node.node);
  EXPECT_EQ(right.direction, SplitDirection::Vertical);
  const auto& c = std::get<LeafSnapshot>(right.children[0].node.node);
  EXPECT_TRUE(c.is_focused);
  EXPECT_TRUE(std::get<TerminalPaneSnapshot>(c.contents).is_active);
  EXPECT_EQ(std::get<TerminalPaneSnapshot>(c.contents).uuid, "c");
}

TEST_F(RestoreTest, BadSavedDataStillOpensAUsableWindow) {
  // No tabs at all: the window gets one fresh tab.
  restore({});
  ASSERT_EQ(h.workspace().tabs().size(), 1u);
  EXPECT_EQ(h.active_group().pane_count(), 1u);

  // An active index past the tabs names the last one.
  WindowSnapshot past;
  past.tabs.push_back({std::nullopt, leaf("a"), 8});
  past.tabs.push_back({std::nullopt, leaf("b"), 8});
  past.active_tab_index = 7;
  restore(past);
  EXPECT_EQ(h.workspace().active_tab_index(), 1u);

  // Flexes that cannot size a pane split evenly; an out-of-range colour is none.
  WindowSnapshot flexes;
  flexes.tabs.push_back({std::nullopt,
                         branch(SplitDirection::Horizontal, {{NAN, leaf("a")}, {0, leaf("b")}, {-3, leaf("c")}}), 200});
  restore(flexes);
  EXPECT_EQ(h.workspace().tabs()[0].color, 8);
  for (const auto& id : h.active_group().tree().leaves()) EXPECT_NEAR(h.rect(id)->width(), (800.0 - 4) / 3, 0.5);

  // Two panes saved as focused: the first wins; an empty branch is dropped.
  WindowSnapshot doubled;
  doubled.tabs.push_back({std::nullopt,
                          branch(SplitDirection::Vertical, {{1, leaf("a", true)},
                                                            {1, branch(SplitDirection::Horizontal, {})},
                                                            {1, leaf("b", true)}}),
                          8});
  restore(doubled);
  EXPECT_EQ(h.active_group().pane_count(), 2u);
  EXPECT_EQ(uuid_of(h.active_group().focused_pane()), "a");
}

TEST_F(RestoreTest, ASavedDirectoryIsUsedOnlyWhileItExists) {
  auto here = std::filesystem::temp_directory_path().string();
  WindowSnapshot saved;
  saved.tabs.push_back({std::nullopt,
                        branch(SplitDirection::Horizontal,
                               {{1, leaf("a", false, false, here)}, {1, leaf("b", false, false, here + "/gone-away")}}),
                        8});
  restore(saved);
  ASSERT_EQ(h.requests.size(), 2u);
  EXPECT_EQ(h.requests[0].directory, here);
  EXPECT_EQ(h.requests[1].directory, std::nullopt);
  // Each restored pane starts at its share of the tab.
  EXPECT_FLOAT_EQ(h.requests[0].size.x, (798 - 2) / 2.0f);
}

TEST_F(RestoreTest, SavedWindowsOpenInOrderWithTheActiveOneLast) {
  AppState state;
  for (const char* uuid : {"w0", "w1", "w2"}) {
    WindowSnapshot window;
    window.tabs.push_back({std::nullopt, leaf(uuid), 8});
    state.windows.push_back(window);
  }
  state.active_window_index = 0;
  h.app->update([&](AppContext& cx) { cx.dispatch_global_action("root_view:open_from_restored", kivoui::AnyBox::make(state)); });
  std::vector<std::string> order;
  for (const auto& request : h.requests) order.push_back(*request.uuid);
  EXPECT_EQ(order, (std::vector<std::string>{"w1", "w2", "w0"}));
  EXPECT_EQ(h.windows->active_window(), h.windows->opened.back().first);

  // Start-up without saved state restores nothing.
  h.app->update([&](AppContext& cx) { cx.dispatch_global_action("root_view:open_from_restored", kivoui::AnyBox{}); });
  EXPECT_EQ(h.app->read([](const AppContext& cx) { return cx.window_ids().size(); }), 3u);
}

// A window the desktop cannot open would hide its shell and leave the app without a window: it
// is closed, and a fresh window takes its place.
TEST_F(RestoreTest, ASavedWindowTheDesktopCannotOpenIsReplacedByAFreshOne) {
  AppState state;
  for (const char* uuid : {"w0", "w1"}) {
    WindowSnapshot window;
    window.tabs.push_back({std::nullopt, leaf(uuid), 8});
    state.windows.push_back(window);
  }
  state.active_window_index = 1;
  h.windows->fail_next_open = true;
  h.app->update([&](AppContext& cx) { cx.dispatch_global_action("root_view:open_from_restored", kivoui::AnyBox::make(state)); });
  std::vector<std::string> order;
  for (const auto& request : h.requests) order.push_back(request.uuid.value_or("fresh"));
  EXPECT_EQ(order, (std::vector<std::string>{"w0", "fresh", "w1"}));
  auto windows = h.app->read([](const AppContext& cx) { return cx.window_ids(); });
  ASSERT_EQ(windows.size(), 2u);
  for (auto window : windows)
    EXPECT_TRUE(h.app->read([&](const AppContext& cx) { return root_view::window_opened(cx, window); }));

  // A new window that cannot open is not kept either.
  h.windows->fail_next_open = true;
  auto failed = h.app->update([](AppContext& cx) { return root_view::open_new_window(cx, std::nullopt); });
  EXPECT_EQ(h.app->read([](const AppContext& cx) { return cx.window_ids().size(); }), 2u);
  EXPECT_FALSE(h.app->read([&](const AppContext& cx) { return root_view::window_opened(cx, failed); }));
}

// A folder opened from outside into this window: a new tab in it; a file's path, or one that is
// gone, gives a tab in the default folder.
TEST_F(RestoreTest, APathSentToAWindowOpensATabThereOnlyWhenItIsAFolder) {
  h.open();
  const std::string here = std::filesystem::current_path().string();
  const std::string file = (std::filesystem::path(h.preferences).parent_path() / "kivo-not-a-folder.txt").string();
  { std::ofstream(file) << "x"; }
  for (const std::string& path : {here, file, here + "/gone-away"}) {
    h.app->update([&](AppContext& cx) {
      cx.dispatch_action_on_path(h.window, {*cx.root_view_id(h.window)}, uri::actions::add_session_at_path,
                                 kivoui::AnyBox::make(uri::PathArgument{path, std::nullopt}));
    });
    h.frame();
  }
  std::filesystem::remove(file);
  ASSERT_EQ(h.workspace().tabs().size(), 4u);
  ASSERT_EQ(h.requests.size(), 4u);
  EXPECT_EQ(h.requests[1].directory, here);
  EXPECT_EQ(h.requests[2].directory, std::nullopt);
  EXPECT_EQ(h.requests[3].directory, std::nullopt);
}

}  // namespace
}  // namespace kivo::testing
