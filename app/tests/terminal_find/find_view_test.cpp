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

TEST(FindInTheTerminalView, TheFocusedMatchIsScrolledIntoViewAndClosingEndsTheFind) {
  if (!ManagerSession::program(ShellType::Bash)) GTEST_SKIP() << "bash is not installed";
  ManagerSession s{ShellType::Bash, {800, 400}};
  const auto& handle = s.read().view();
  s.t.update([&](AppContext& cx) {
    register_terminal_view_actions(cx);
    cx.update_view(*s.root_pane, [&](local_tty::testing::Pane& pane, ViewContext& vc) {
      pane.content = handle.id();
      vc.notify();
    });
    cx.focus(s.window, handle.id());
  });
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
  s.t.app->run_until_idle();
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
  s.t.app->run_until_idle();
  EXPECT_FALSE(view().find_bar_open());
  EXPECT_FALSE(s.t.app->read([&](const AppContext& cx) { return cx.read_model(*view().find_model()).is_active(); }));
}

}  // namespace
}  // namespace kivo::terminal::view
