// Hovering a file name in a real bash session's output: after the pointer rests, the name is
// found on disk off the UI thread, underlined, and the pointer becomes the pointing hand.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "../terminal_manager/manager_session.h"
#include "terminal/view/terminal_view.h"

namespace kivo::terminal::view {
namespace {

using kivoui::core::AppContext;
using kivoui::core::ViewContext;
using local_tty::testing::ManagerSession;

struct HoverSession {
  ManagerSession s{ShellType::Bash, {800, 400}, 14, {}};

  HoverSession() {
    const kivoui::EntityId view = s.read().view().id();
    s.t.update([&](AppContext& cx) {
      register_terminal_view_actions(cx);
      cx.update_view(*s.root_pane, [&](local_tty::testing::Pane& pane, ViewContext& vc) {
        pane.content = view;
        vc.notify();
      });
      cx.focus(s.window, view);
    });
  }
  std::shared_ptr<const kivoui::scene::Scene> frame() {
    return s.t.update([&](AppContext& cx) { return cx.build_window_frame(s.window); });
  }
  void move_to(kivoui::Vec2 at) {
    s.t.update([&](AppContext& cx) { cx.dispatch_event(s.window, kivoui::event::MouseMoved{at}); });
    s.t.app->run_until_idle();
  }
  // A point on the first glyph row that reads `text` (letters of `text` only), `cell` glyphs in.
  std::optional<kivoui::Vec2> glyph_row(std::u32string_view text, std::size_t cell) {
    const auto scene = frame();
    kivoui::fonts::Cache& fonts =
        s.t.app->read([](const AppContext& cx) -> kivoui::fonts::Cache& { return cx.font_cache(); });
    std::map<float, std::vector<std::pair<float, char32_t>>> rows;
    for (const auto& layer : scene->layers()) {
      for (const auto& glyph : layer.glyphs) {
        char32_t c = '?';
        for (char32_t candidate : text) {
          const auto g = fonts.glyph_for_char(glyph.glyph_key.font_id, candidate, false);
          if (g && g->second == glyph.glyph_key.glyph_id) c = candidate;
        }
        rows[glyph.position.y].emplace_back(glyph.position.x, c);
      }
    }
    for (auto& [y, cells] : rows) {
      std::sort(cells.begin(), cells.end());
      std::u32string row;
      for (const auto& c : cells) row += c.second;
      if (row == text) return kivoui::Vec2{cells[cell].first + 2, y - 4};
    }
    return std::nullopt;
  }
  kivoui::CursorShape last_cursor() {
    const auto& shapes = s.t.platform->cursor_shapes;
    return shapes.empty() ? kivoui::CursorShape::Arrow : shapes.back();
  }
};

TEST(PathHover, AFileNamedInTheOutputGetsThePointingHandOnceThePointerRests) {
  if (!ManagerSession::program(ShellType::Bash)) GTEST_SKIP() << "bash is not installed";
  const auto dir = std::filesystem::temp_directory_path() / ("kivo-path-hover-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "README.md") << "hello\n";

  HoverSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  ASSERT_TRUE(v.s.run("cd " + dir.string()));
  ASSERT_TRUE(v.s.run("echo README.md; echo NOTAFILE.md"));
  const auto file = v.glyph_row(U"README.md", 2);
  const auto missing = v.glyph_row(U"NOTAFILE.md", 2);
  ASSERT_TRUE(file && missing);

  v.move_to(*file);
  // The detection waits for the pointer to rest, then answers from its worker.
  EXPECT_TRUE(v.s.run_until([&] { return v.last_cursor() == kivoui::CursorShape::PointingHand; }, std::chrono::seconds(5)));

  // Off the link: the arrow comes back, and a name that is no file never gets the hand.
  v.move_to(*missing);
  EXPECT_NE(v.last_cursor(), kivoui::CursorShape::PointingHand);
  v.s.run_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_NE(v.last_cursor(), kivoui::CursorShape::PointingHand);
  std::filesystem::remove_all(dir);
}

// The pane closes (its view and terminal manager let go) while the pointer rests over a file
// name: until the window's next frame its last drawing still holds the detection, whose timer
// then runs. The session lives as long as anything that can still read it, and no longer.
TEST(PathHover, ClosingThePaneWhileADetectionWaitsKeepsTheSessionUntilItsDrawingIsGone) {
  if (!ManagerSession::program(ShellType::Bash)) GTEST_SKIP() << "bash is not installed";
  const auto dir = std::filesystem::temp_directory_path() / ("kivo-path-close-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "README.md") << "hello\n";

  HoverSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  ASSERT_TRUE(v.s.run("cd " + dir.string() + " && echo README.md"));
  const auto file = v.glyph_row(U"README.md", 2);
  ASSERT_TRUE(file);
  const std::weak_ptr<model::TerminalModel> model = v.s.read().shared_model();

  v.move_to(*file);
  v.s.t.update([&](AppContext& cx) {
    // Frames are built when the window asks for one, as the application may: the window keeps
    // the pane's last drawing until then.
    cx.set_lazy_scene_building(true);
    cx.update_view(*v.s.root_pane, [](local_tty::testing::Pane& pane, ViewContext& vc) {
      pane.content.reset();
      vc.notify();
    });
    v.s.manager.reset();
  });
  ASSERT_FALSE(model.expired()) << "the pane's last drawing still reaches a freed model";
  // The quiet time passes: the detection reads the session it still holds.
  v.s.run_until([] { return false; }, std::chrono::milliseconds(200));
  // The next frame drops the pane's drawing, and with it the last hold on the session.
  v.frame();
  EXPECT_TRUE(v.s.run_until([&] { return model.expired(); }, std::chrono::seconds(5)));
  std::filesystem::remove_all(dir);
}

// A URL on a full-screen program's screen: the pointer over it becomes the hand, and Ctrl-click
// opens it.
TEST(PathHover, AUrlOnTheAlternateScreenGetsThePointingHandAndCtrlClickOpensIt) {
  if (!ManagerSession::program(ShellType::Bash)) GTEST_SKIP() << "bash is not installed";
  HoverSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  v.s.with_manager([](local_tty::TerminalManager& m) {
    m.execute_command("printf '\\e[?1049h\\e[2J\\e[3;1Hhttps://example.com/page\\e[5;1Hplain words'; sleep 30");
  });
  std::optional<kivoui::Vec2> url, plain;
  ASSERT_TRUE(v.s.run_until([&] {
    if (!v.s.locked([](const auto& model, auto&) { return model.is_alt_screen_active(); })) return false;
    url = v.glyph_row(U"https://example.com/page", 10);
    plain = v.glyph_row(U"plain words", 2);
    return url && plain;
  }));
  // The screen's links are indexed once its output has been taken in.
  EXPECT_TRUE(v.s.run_until([&] {
    v.move_to(*url);
    return v.last_cursor() == kivoui::CursorShape::PointingHand;
  }, std::chrono::seconds(5)));
  v.move_to(*plain);
  EXPECT_NE(v.last_cursor(), kivoui::CursorShape::PointingHand);
  v.s.t.update([&](AppContext& cx) {
    cx.dispatch_event(v.s.window, kivoui::event::LeftMouseDown{*url, {.ctrl = true}, 1});
    cx.dispatch_event(v.s.window, kivoui::event::LeftMouseUp{*url, {.ctrl = true}});
  });
  EXPECT_EQ(v.s.t.platform->opened_urls, std::vector<std::string>{"https://example.com/page"});
}

// While a full-screen program has the keys, an input method's window goes to its cursor's cell.
TEST(PathHover, AnInputMethodWindowGoesToTheFullScreenProgramsCursor) {
  if (!ManagerSession::program(ShellType::Bash)) GTEST_SKIP() << "bash is not installed";
  HoverSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  v.s.with_manager([](local_tty::TerminalManager& m) {
    m.execute_command("printf '\\e[?1049h\\e[2J\\e[1;1Hcursor\\e[3;5H'; sleep 30");
  });
  std::optional<kivoui::Vec2> first;
  ASSERT_TRUE(v.s.run_until([&] {
    if (!v.s.locked([](const auto& model, auto&) { return model.is_alt_screen_active(); })) return false;
    first = v.glyph_row(U"cursor", 0);
    return first.has_value() && v.s.locked([](auto& model, auto&) { return model.alt_screen().cursor().point.col == 4; });
  }));
  const auto view = v.s.read().view();
  const auto caret = v.s.t.update([&](AppContext& cx) {
    return cx.update_view(view, [](TerminalView& t, ViewContext& vcx) { return t.caret_position(vcx); });
  });
  ASSERT_TRUE(caret);
  const auto cell = v.s.t.app->read([&](const AppContext& cx) { return cx.read_view(view).render_params(cx).cell; });
  // `first` lies 2 px into the first cell and 4 px above the first row's baseline.
  EXPECT_NEAR(caret->rect.min.x, first->x - 2 + 4 * cell.width, 1.0);
  EXPECT_NEAR(caret->rect.size().y, cell.line_height, 0.01);
  EXPECT_GT(caret->rect.min.y, first->y + cell.line_height / 2);
  EXPECT_LT(caret->rect.min.y, first->y + 2.5f * cell.line_height);
}

}  // namespace
}  // namespace kivo::terminal::view
