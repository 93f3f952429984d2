// The sharer's inactivity warning in the window of a real bash session: it is painted over the pane
// with its countdown, and a mouse click on "Continue sharing" answers it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "../terminal_manager/manager_session.h"
#include "appearance/appearance_model.h"
#include "terminal/view/terminal_view.h"
#include "ui/appearance/appearance.h"

namespace kivo::terminal::view {
namespace {

using namespace std::chrono_literals;
using kivoui::core::AppContext;
using kivoui::core::ViewContext;
using local_tty::testing::ManagerSession;
namespace sharer = shared_session::sharer;

// One painted row of text: its glyphs' x positions and characters, left to right.
struct PaintedRow {
  float y = 0;
  std::vector<std::pair<float, char32_t>> cells;
  std::string text() const {
    std::string out;
    for (const auto& [x, c] : cells) out += static_cast<char>(c);
    return out;
  }
};

// Glyphs carry only a font and a glyph id, so each is turned back into a character by asking its
// own font for the glyph of every character in the alphabet and comparing ids. Glyphs are then
// grouped by y and ordered by x, whatever layer they came from.
std::vector<PaintedRow> painted_rows(const kivoui::scene::Scene& scene, kivoui::fonts::Cache& fonts) {
  static constexpr std::u32string_view alphabet =
      U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789:.?$ ";
  // Keyed by the exact y, so glyphs join a row only when their positions are equal to the bit; the
  // map's order also returns the rows by increasing y.
  std::map<float, std::vector<std::pair<float, char32_t>>> rows;
  for (const auto& layer : scene.layers()) {
    for (const auto& glyph : layer.glyphs) {
      // A glyph that matches nothing keeps '#', so every glyph still adds one character and an
      // index into text() is also an index into cells. All these characters are ASCII, which makes
      // the narrowing cast in text() lossless.
      char32_t c = '#';
      for (char32_t candidate : alphabet) {
        const auto g = fonts.glyph_for_char(glyph.glyph_key.font_id, candidate, false);
        if (g && g->second == glyph.glyph_key.glyph_id) c = candidate;
      }
      rows[glyph.position.y].emplace_back(glyph.position.x, c);
    }
  }
  std::vector<PaintedRow> out;
  for (auto& [y, cells] : rows) {
    std::sort(cells.begin(), cells.end());
    out.push_back({y, std::move(cells)});
  }
  return out;
}

TEST(SharerInactivityModalInAWindow, IsPaintedOverThePaneAndAClickOnContinueAnswersIt) {
  if (!ManagerSession::program(ShellType::Bash)) GTEST_SKIP() << "bash is not installed";
  ManagerSession s(ShellType::Bash, {800, 400});
  const kivoui::core::ViewHandle<TerminalView> view = s.read().view();
  s.t.update([&](AppContext& cx) {
    register_terminal_view_actions(cx);
    // The modal's text is set in the application's UI font, Hack here.
    kivo_core::ui::theme::KivoTheme theme;
    theme.foreground = kivoui::Color{220, 220, 220, 255};
    kivoui_extras::appearance::register_appearance(
        kivo_core::ui::appearance::Appearance(theme, {s.app_hack, s.app_hack, 13.0f}, 1.2f), cx);
    cx.update_view(*s.root_pane, [&](local_tty::testing::Pane& pane, ViewContext& vc) {
      pane.content = view.id();
      vc.notify();
    });
    cx.focus(s.window, view.id());
  });
  // The shell has to finish starting before the warning is shown.
  ASSERT_TRUE(s.run_until([&] { return s.bootstrapped(); }));

  std::vector<std::string> answers;
  s.t.update([&](AppContext& cx) {
    cx.update_view(view, [&](TerminalView& v, ViewContext& vc) {
      // 125 seconds is 2 * 60 + 5, which the countdown below must show as 2:05.
      v.show_sharer_inactivity_warning(
          125s,
          [&](const sharer::SharerInactivityModalEvent& answer, ViewContext&) {
            answers.push_back(std::holds_alternative<sharer::inactivity_modal_event::ContinueSharing>(answer) ? "continue"
                                                                                                              : "stop");
          },
          vc);
    });
  });
  s.t.app->run_until_idle();

  kivoui::fonts::Cache& fonts = s.t.app->read([](const AppContext& cx) -> kivoui::fonts::Cache& { return cx.font_cache(); });
  const auto scene = s.t.update([&](AppContext& cx) { return cx.build_window_frame(s.window); });
  const auto rows = painted_rows(*scene, fonts);
  // Returns an iterator into rows, with rows.end() meaning that no single row holds the text.
  const auto row_with = [&](std::string_view text) {
    return std::find_if(rows.begin(), rows.end(), [&](const PaintedRow& r) { return r.text().find(text) != std::string::npos; });
  };
  std::string painted;
  for (const auto& r : rows) painted += r.text() + "\n";
  ASSERT_NE(row_with("Are you still there?"), rows.end()) << painted;
  ASSERT_NE(row_with("Sharing will end in 2:05 due to inactivity."), rows.end());
  // The gap between the buttons has no glyph, so two labels on one baseline read as one run
  // without a space.
  const auto buttons = row_with("Stop sharingContinue sharing");
  ASSERT_NE(buttons, rows.end());

  // A click on the "C" of "Continue sharing".
  const std::size_t c = buttons->text().find("Continue sharing");
  // In a row of just the two labels, c is 12, the length of "Stop sharing". The glyph's y is its
  // baseline, so 2 px right and 4 px up lands on the body of the letter.
  const kivoui::Vec2 at{buttons->cells[c].first + 2, buttons->y - 4};
  const auto send = [&](const kivoui::event::Event& event) {
    s.t.update([&](AppContext& cx) { cx.dispatch_event(s.window, event); });
    s.t.app->run_until_idle();
  };
  // The pointer moves there first, then presses and releases at the same point, with the app run
  // to idle after each event.
  send(kivoui::event::MouseMoved{at});
  send(kivoui::event::LeftMouseDown{at, {}, 1});
  send(kivoui::event::LeftMouseUp{at, {}});
  // Comparing the whole vector also fails if the click is answered twice.
  EXPECT_EQ(answers, std::vector<std::string>{"continue"});
  EXPECT_FALSE(s.t.app->read([&](const AppContext& cx) { return cx.read_view(view).inactivity_modal().has_value(); }));
  // The earlier scene still shows the modal, so a new frame is built.
  const auto after = painted_rows(*s.t.update([&](AppContext& cx) { return cx.build_window_frame(s.window); }), fonts);
  EXPECT_TRUE(std::none_of(after.begin(), after.end(),
                           [](const PaintedRow& r) { return r.text().find("Are you still there?") != std::string::npos; }));
}

}  // namespace
}  // namespace kivo::terminal::view
