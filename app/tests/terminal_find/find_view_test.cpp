// Find through the terminal view of a real bash session: the bar opens over the list, a query
// set in its editor runs the find, and the focused match is scrolled into the viewport; closing
// the bar stops highlighting.
#include <gtest/gtest.h>

#include "../terminal_manager/manager_session.h"
#include "terminal/view/find_highlights.h"
#include "terminal/view/terminal_view.h"

namespace kivo::terminal::view {
namespace {

using kivoui::core::AppContext;
using kivoui::core::ViewContext;
using local_tty::TerminalManager;
using local_tty::testing::ManagerSession;

// The session's view in its pane, holding the keys, as a window shows it.
void show_with_keys(ManagerSession& s) {
  const auto& handle = s.read().view();
  s.t.update([&](AppContext& cx) {
    register_terminal_view_actions(cx);
    cx.update_view(*s.root_pane, [&](local_tty::testing::Pane& pane, ViewContext& vc) {
      pane.content = handle.id();
      vc.notify();
    });
    cx.focus(s.window, handle.id());
  });
}

// Runs the UI thread until the view's find has stored the result of its newest run.
void settle(ManagerSession& s) {
  const auto& handle = s.read().view();
  s.t.app->run_until_idle();
  EXPECT_TRUE(s.run_until([&] {
    return s.t.app->read([&](const AppContext& cx) {
      const auto& model = cx.read_view(handle).find_model();
      return !model || !cx.read_model(*model).searching();
    });
  }));
}

TEST(FindInTheTerminalView, TheFocusedMatchIsScrolledIntoViewAndClosingEndsTheFind) {
  if (!ManagerSession::program(ShellType::Bash)) GTEST_SKIP() << "bash is not installed";
  ManagerSession s{ShellType::Bash, {800, 400}};
  const auto& handle = s.read().view();
  show_with_keys(s);
  ASSERT_TRUE(s.run_until([&] { return s.bootstrapped(); }));
  // The only match sits at the top of a long output, far above the viewport.
  ASSERT_TRUE(s.run("echo uniq''word; seq 1 400"));
  s.t.update([&](AppContext& cx) { cx.build_window_frame(s.window); });
  const auto view = [&]() -> const TerminalView& {
    return s.t.app->read([&](const AppContext& cx) -> const TerminalView& { return cx.read_view(handle); });
  };
  EXPECT_TRUE(std::holds_alternative<scroll_position::FollowsBottomOfMostRecentBlock>(view().scroll_position()));

  s.t.update([&](AppContext& cx) {
    cx.update_view(handle, [](TerminalView& v, ViewContext& vc) { v.show_find_bar(vc); });
    cx.update_view(*cx.read_view(handle).find_bar(), [](find::Find& bar, ViewContext& fc) { bar.set_query("uniqword", fc); });
  });
  settle(s);
  ASSERT_TRUE(view().find_bar_open());
  const auto count = s.t.app->read([&](const AppContext& cx) {
    return cx.read_model(*view().find_model()).visible_match_count();
  });
  EXPECT_EQ(count, 1u);  // the command line reads "uniq''word"
  const auto* fixed = std::get_if<scroll_position::FixedAtPosition>(&view().scroll_position());
  ASSERT_NE(fixed, nullptr);
  const auto line = s.t.app->read([&](const AppContext& cx) {
    const TerminalManager& m = s.read();
    return focused_match_line(cx.read_model(*view().find_model()), m.model(), m.block_list());
  });
  ASSERT_TRUE(line);
  const double top = std::get<ScrollTop>(fixed->scroll_lines).lines;
  EXPECT_LE(top, *line);
  EXPECT_GT(top + 10, *line);

  s.t.update([&](AppContext& cx) {
    cx.update_view(*cx.read_view(handle).find_bar(), [](find::Find& bar, ViewContext& fc) {
      bar.handle_action(find::FindAction(find::FindAction::Kind::Close), fc);
    });
  });
  settle(s);
  EXPECT_FALSE(view().find_bar_open());
  EXPECT_FALSE(s.t.app->read([&](const AppContext& cx) { return cx.read_model(*view().find_model()).is_active(); }));
}

// Find in selected blocks follows the view's block selection: opening the bar with a block
// selected searches only it, the toggle widens and narrows the search, another selection is
// searched in its place, and clearing the selection turns the option off.
TEST(FindInTheTerminalView, FindInSelectedBlocksFollowsTheBlockSelection) {
  if (!ManagerSession::program(ShellType::Bash)) GTEST_SKIP() << "bash is not installed";
  ManagerSession s{ShellType::Bash, {800, 400}};
  const auto& handle = s.read().view();
  show_with_keys(s);
  ASSERT_TRUE(s.run_until([&] { return s.bootstrapped(); }));
  // Two blocks, one match each in their output (the command lines read "find''me").
  ASSERT_TRUE(s.run("echo find''me one"));
  ASSERT_TRUE(s.run("echo find''me two; echo find''me three"));
  s.t.update([&](AppContext& cx) { cx.build_window_frame(s.window); });
  const auto view = [&]() -> const TerminalView& {
    return s.t.app->read([&](const AppContext& cx) -> const TerminalView& { return cx.read_view(handle); });
  };
  const auto bar = [&]() -> const find::Find& {
    return s.t.app->read([&](const AppContext& cx) -> const find::Find& { return cx.read_view(*view().find_bar()); });
  };
  // The blocks holding visible matches, newest first, one entry per match.
  const auto matched_blocks = [&] {
    return s.t.app->read([&](const AppContext& cx) {
      std::vector<std::size_t> blocks;
      const auto& run = cx.read_model(*view().find_model()).block_list_run();
      if (run) {
        for (const auto& match : run->matches) blocks.push_back(std::get<find::GridBlockMatch>(match).block_index);
      }
      return blocks;
    });
  };
  const auto act = [&](auto&& f) {
    s.t.update([&](AppContext& cx) { cx.update_view(handle, [&](TerminalView& v, ViewContext& vc) { f(v, vc); }); });
    settle(s);
  };
  const auto toggle = [&] {
    s.t.update([&](AppContext& cx) {
      cx.update_view(*cx.read_view(handle).find_bar(), [](find::Find& b, ViewContext& fc) {
        b.handle_action(find::FindAction(find::FindAction::Kind::ToggleFindInBlock), fc);
      });
    });
    settle(s);
  };

  // Every block first, to learn where the matches are.
  act([](TerminalView& v, ViewContext& vc) { v.show_find_bar(vc); });
  s.t.update([&](AppContext& cx) {
    cx.update_view(*cx.read_view(handle).find_bar(), [](find::Find& b, ViewContext& fc) { b.set_query("findme", fc); });
  });
  settle(s);
  const auto all = matched_blocks();
  ASSERT_EQ(all.size(), 3u);
  const std::size_t newer = all.front(), older = all.back();
  ASSERT_GT(newer, older);
  EXPECT_EQ(bar().find_in_block(), find::FindInBlockState::Off);
  act([](TerminalView& v, ViewContext& vc) { v.close_find_bar(vc); });

  // A selected block when the bar opens (from the block's menu): the option is on and only that
  // block is searched.
  act([&](TerminalView& v, ViewContext& vc) { v.select_block({older}, vc); });
  act([](TerminalView& v, ViewContext& vc) {
    v.handle_action(TerminalAction(action::ContextMenu{action::menu_item::FindWithinBlock{}}), vc);
  });
  ASSERT_TRUE(view().find_bar_open());
  EXPECT_EQ(bar().find_in_block(), find::FindInBlockState::On);
  EXPECT_EQ(matched_blocks(), std::vector<std::size_t>{older});
  EXPECT_EQ(s.t.app->read([&](const AppContext& cx) { return cx.read_model(*view().find_model()).visible_match_count(); }),
            1u);

  toggle();  // off: every block
  EXPECT_EQ(bar().find_in_block(), find::FindInBlockState::Off);
  EXPECT_EQ(matched_blocks().size(), 3u);
  toggle();  // on again: the selection
  EXPECT_EQ(matched_blocks(), std::vector<std::size_t>{older});

  // Another selection is searched in its place.
  act([&](TerminalView& v, ViewContext& vc) { v.select_block({newer}, vc); });
  EXPECT_EQ(matched_blocks(), (std::vector<std::size_t>{newer, newer}));

  // New output in another block adds nothing to a find in selected blocks.
  ASSERT_TRUE(s.run("echo find''me four"));
  act([](TerminalView& v, ViewContext& vc) { v.refresh_find(vc); });
  EXPECT_EQ(matched_blocks(), (std::vector<std::size_t>{newer, newer}));

  // Clearing the selection turns the option off and searches every block again.
  act([](TerminalView& v, ViewContext& vc) { v.handle_action(TerminalAction(action::ClearSelectionsWhenShellMode{}), vc); });
  EXPECT_EQ(bar().find_in_block(), find::FindInBlockState::Off);
  EXPECT_EQ(matched_blocks().size(), 4u);
  // Turned on with no block selected, it has no block to search.
  toggle();
  EXPECT_EQ(bar().find_in_block(), find::FindInBlockState::On);
  EXPECT_TRUE(matched_blocks().empty());
  toggle();

  // Clearing the buffer empties the results; the bar stays open with its query.
  act([](TerminalView& v, ViewContext& vc) { v.handle_action(TerminalAction(action::ClearBuffer{}), vc); });
  EXPECT_TRUE(matched_blocks().empty());
  EXPECT_TRUE(view().find_bar_open());
}

// A block's output filter, set while the bar is open, hides the matches on the rows it leaves
// out: they are not counted, not painted and not focused; taking the filter off shows them again.
TEST(FindInTheTerminalView, ABlockFilterHidesTheMatchesOfTheRowsItLeavesOut) {
  if (!ManagerSession::program(ShellType::Bash)) GTEST_SKIP() << "bash is not installed";
  ManagerSession s{ShellType::Bash, {800, 400}};
  const auto& handle = s.read().view();
  show_with_keys(s);
  ASSERT_TRUE(s.run_until([&] { return s.bootstrapped(); }));
  // Three output rows match "xy"; the command line reads "x''y" and does not.
  ASSERT_TRUE(s.run("echo keep x''y; echo drop x''y; echo keep x''y"));
  s.t.update([&](AppContext& cx) { cx.build_window_frame(s.window); });
  const auto view = [&]() -> const TerminalView& {
    return s.t.app->read([&](const AppContext& cx) -> const TerminalView& { return cx.read_view(handle); });
  };
  const auto act = [&](auto&& f) {
    s.t.update([&](AppContext& cx) { cx.update_view(handle, [&](TerminalView& v, ViewContext& vc) { f(v, vc); }); });
    settle(s);
  };
  const auto model = [&]() -> const find::TerminalFindModel& {
    return s.t.app->read([&](const AppContext& cx) -> const find::TerminalFindModel& { return cx.read_model(*view().find_model()); });
  };
  const auto move_up = [&] {
    s.t.update([&](AppContext& cx) {
      cx.update_view(*cx.read_view(handle).find_bar(), [](find::Find& b, ViewContext& fc) {
        b.handle_action(find::FindAction(find::FindAction::Kind::Up), fc);
      });
    });
    settle(s);
  };

  act([](TerminalView& v, ViewContext& vc) { v.show_find_bar(vc); });
  s.t.update([&](AppContext& cx) {
    cx.update_view(*cx.read_view(handle).find_bar(), [](find::Find& b, ViewContext& fc) { b.set_query("xy", fc); });
  });
  settle(s);
  ASSERT_EQ(model().visible_match_count(), 3u);
  const auto& matches = model().block_list_run()->matches;
  const std::size_t block = std::get<find::GridBlockMatch>(matches.front()).block_index;
  const auto painted = [&] { return model().block_list_run()->grid_matches(block, find::GridType::Output).size(); };

  model::block::BlockFilterSettings keep;
  keep.query = "keep";
  keep.enabled = true;
  act([&](TerminalView& v, ViewContext& vc) { v.set_block_filter(block, keep, vc); });
  EXPECT_EQ(model().visible_match_count(), 2u);
  EXPECT_EQ(painted(), 2u);
  // From the bottom "keep" row, one step up passes over the hidden "drop" row.
  ASSERT_EQ(model().focused_match_position(), std::optional<std::size_t>{0});
  move_up();
  EXPECT_EQ(model().block_list_run()->focused_match_index, std::optional<std::size_t>{2});
  EXPECT_EQ(model().focused_match_position(), std::optional<std::size_t>{1});

  // A filter that shows no row hides every match, and a focus move finds none.
  model::block::BlockFilterSettings none = keep;
  none.query = "absent";
  act([&](TerminalView& v, ViewContext& vc) { v.set_block_filter(block, none, vc); });
  EXPECT_EQ(model().visible_match_count(), 0u);
  EXPECT_EQ(painted(), 0u);
  move_up();
  EXPECT_EQ(model().focused_match_position(), std::nullopt);

  // Off again: every match is back.
  act([&](TerminalView& v, ViewContext& vc) { v.set_block_filter(block, model::block::BlockFilterSettings{}, vc); });
  EXPECT_EQ(model().visible_match_count(), 3u);
  EXPECT_EQ(painted(), 3u);
}

}  // namespace
}  // namespace kivo::terminal::view
