// The terminal view's elements over a real bash in a real pseudo terminal: the window's frames are
// built by the framework and read back as glyphs and rectangles; input enters as window events.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <set>

#include "../terminal_manager/manager_session.h"
#include "context_chips/prompt_line.h"
#include "context_chips/prompt_snapshot.h"
#include "elements/scroll/scroll_state.h"
#include "features/feature_flag.h"
#include "settings/safe_mode_settings.h"
#include "settings/scroll.h"
#include "support/memory_preferences.h"
#include "support/settings_store.h"
#include "terminal/grid_renderer/cell_colors.h"
#include "terminal/view/scroll_position.h"
#include "terminal/view/terminal_view.h"

namespace kivo::terminal::view {
namespace {

using namespace std::chrono_literals;
using kivoui::core::AppContext;
using kivoui::core::ViewContext;
using kivo::terminal::ShellType;
using local_tty::TerminalManager;
using local_tty::testing::ManagerSession;
using model::block::BlockState;

#define SKIP_WITHOUT_BASH() \
  if (!ManagerSession::program(ShellType::Bash)) GTEST_SKIP() << "bash is not installed"

// A bash session whose window shows its terminal view.
struct ViewSession {
  ManagerSession s;

  explicit ViewSession(const std::function<void(local_tty::TerminalManagerOptions&)>& adjust = {})
      : s(ShellType::Bash, {800, 400}, 14, adjust) {
    const kivoui::EntityId view = s.read().view().id();
    s.t.update([&](AppContext& cx) {
      register_terminal_view_actions(cx);
      cx.update_view(*s.root_pane, [&](local_tty::testing::Pane& pane, ViewContext& vc) {
        pane.content = view;
        vc.notify();
      });
      // As the pane group does: keys reach the focused pane's view.
      cx.focus(s.window, view);
    });
  }

  std::shared_ptr<const kivoui::scene::Scene> frame() {
    return s.t.update([&](AppContext& cx) { return cx.build_window_frame(s.window); });
  }
  void send(const kivoui::event::Event& event) {
    s.t.update([&](AppContext& cx) { cx.dispatch_event(s.window, event); });
    s.t.app->run_until_idle();
  }
  void key(std::string key, bool ctrl = false, bool shift = false) {
    kivoui::event::KeyDown down;
    down.keystroke.key = std::move(key);
    down.keystroke.ctrl = ctrl;
    down.keystroke.shift = shift;
    send(down);
  }
  void type(std::string text) { send(kivoui::event::TypedCharacters{std::move(text)}); }
  std::string input_text() {
    const TerminalView& terminal = view();
    return s.t.app->read([&](const AppContext& cx) { return cx.read_view(terminal.input()).buffer_text(); });
  }
  void wheel(float lines) {
    kivoui::event::ScrollWheel w;
    w.position = {400, 300};
    w.delta = {0, lines};
    send(w);
  }
  const TerminalView& view() {
    const auto& handle = s.read().view();
    return s.t.app->read([&](const AppContext& cx) -> const TerminalView& { return cx.read_view(handle); });
  }

  // The painted text rows of the frame, top to bottom, as far as they are made of `alphabet`.
  std::vector<std::string> painted_rows(const kivoui::scene::Scene& scene, std::u32string_view alphabet) {
    std::vector<std::string> out;
    for (auto& [y, text] : painted_rows_at(scene, alphabet)) out.push_back(std::move(text));
    return out;
  }
  // The same with each row's glyph line; glyphs less than `merge_within` px apart in height share
  // a row (a text element's baseline may sit a little off the grid's).
  std::vector<std::pair<float, std::string>> painted_rows_at(const kivoui::scene::Scene& scene, std::u32string_view alphabet,
                                                             float merge_within = 0, bool overlays = false) {
    std::map<std::pair<kivoui::fonts::FontId, kivoui::fonts::GlyphId>, char> chars;
    std::set<kivoui::fonts::FontId> fonts_read;
    std::map<float, std::vector<std::pair<float, char>>> rows;
    kivoui::fonts::Cache& fonts = s.t.app->read([](const AppContext& cx) -> kivoui::fonts::Cache& {
      return cx.font_cache();
    });
    for (const auto& layer : overlays ? scene.overlay_layers() : scene.layers()) {
      for (const auto& glyph : layer.glyphs) {
        const auto font = glyph.glyph_key.font_id;
        if (fonts_read.insert(font).second) {
          for (char32_t c : alphabet) {
            if (auto g = fonts.glyph_for_char(font, c, false)) chars.emplace(std::pair{font, g->second}, char(c));
          }
        }
        const auto it = chars.find({font, glyph.glyph_key.glyph_id});
        rows[glyph.position.y].emplace_back(glyph.position.x, it == chars.end() ? '?' : it->second);
      }
    }
    std::vector<std::pair<float, std::vector<std::pair<float, char>>>> merged;
    for (auto& [y, cells] : rows) {
      if (!merged.empty() && y - merged.back().first < merge_within) {
        merged.back().second.insert(merged.back().second.end(), cells.begin(), cells.end());
      } else {
        merged.emplace_back(y, std::move(cells));
      }
    }
    std::vector<std::pair<float, std::string>> out;
    for (auto& [y, cells] : merged) {
      std::sort(cells.begin(), cells.end());
      std::string text;
      for (const auto& [x, c] : cells) text += c;
      out.emplace_back(y, text);
    }
    return out;
  }
  std::vector<std::string> digit_rows(const kivoui::scene::Scene& scene) {
    std::vector<std::string> rows;
    for (auto& row : painted_rows(scene, U"0123456789")) {
      if (row.find('?') == std::string::npos) rows.push_back(row);
    }
    return rows;
  }

  const model::block::Block* last_block_running(std::string_view command) {
    return s.locked([&](auto&, const model::blocks::BlockList& list) -> const model::block::Block* {
      for (auto it = list.blocks().rbegin(); it != list.blocks().rend(); ++it) {
        if (it->command_text() == command) return &*it;
      }
      return nullptr;
    });
  }
  bool state_of(std::string_view command, BlockState state) {
    return s.locked([&](auto&, const model::blocks::BlockList& list) {
      return std::any_of(list.blocks().begin(), list.blocks().end(), [&](const auto& b) {
        return b.command_text() == command && b.state() == state;
      });
    });
  }
  std::int32_t exit_code_of(std::string_view command) {
    return s.locked([&](auto&, const model::blocks::BlockList& list) {
      for (const auto& b : list.blocks()) {
        if (b.command_text() == command) return b.exit_code();
      }
      return -1;
    });
  }
  // The command runs long enough that its program owns the keyboard.
  bool owns_keys(std::string_view command) {
    return state_of(command, BlockState::Executing) && view().is_command_long_running();
  }
};

TEST(BlockListElement, LongOutputFollowsTheBottomUntilTheWheelPinsItAndEndFollowsAgain) {
  SKIP_WITHOUT_BASH();
  ViewSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  ASSERT_TRUE(v.s.run("seq 1 200000"));
  auto rows = v.digit_rows(*v.frame());
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back(), "200000");

  v.wheel(3);
  EXPECT_TRUE(std::holds_alternative<scroll_position::FixedAtPosition>(v.view().scroll_position()));
  const auto pinned = v.digit_rows(*v.frame());
  ASSERT_FALSE(pinned.empty());
  EXPECT_NE(pinned.back(), "200000");
  // New output below does not move a pinned view.
  ASSERT_TRUE(v.s.run("seq 1 3"));
  EXPECT_EQ(v.digit_rows(*v.frame()), pinned);

  v.key("end");
  EXPECT_TRUE(std::holds_alternative<scroll_position::FollowsBottomOfMostRecentBlock>(v.view().scroll_position()));
  rows = v.digit_rows(*v.frame());
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back(), "3");
}

// A block that runs past the bottom edge offers the button that brings its end into view.
TEST(BlockListElement, ABlockRunningPastTheBottomOffersTheJumpToItsEnd) {
  SKIP_WITHOUT_BASH();
  ViewSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  ASSERT_TRUE(v.s.run("seq 1 200"));
  // The 20 px icon centred over the list.
  const auto jump_icon = [&]() -> std::optional<kivoui::Rect> {
    for (const auto& layer : v.frame()->layers()) {
      for (const auto& icon : layer.icons) {
        const auto size = icon.bounds.size();
        if (std::abs(size.x - 20) < 0.5f && std::abs(size.y - 20) < 0.5f && std::abs(icon.bounds.min.x + 10 - 400) < 30) {
          return icon.bounds;
        }
      }
    }
    return std::nullopt;
  };
  EXPECT_FALSE(jump_icon());
  v.wheel(3);
  ASSERT_NE(v.digit_rows(*v.frame()).back(), "200");
  const auto icon = jump_icon();
  ASSERT_TRUE(icon);
  const kivoui::Vec2 middle = icon->min + icon->size() * 0.5f;
  v.send(kivoui::event::LeftMouseDown{middle, {}, 1});
  v.send(kivoui::event::LeftMouseUp{middle, {}});
  EXPECT_EQ(v.digit_rows(*v.frame()).back(), "200");
  EXPECT_FALSE(jump_icon());
}

// A bookmarked block's marker shows the block's card while the pointer is over it: the command,
// and of a long output the number of lines left out and the last two.
TEST(BlockListElement, ABookmarkMarkerShowsItsBlocksCardOnHover) {
  SKIP_WITHOUT_BASH();
  ViewSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  ASSERT_TRUE(v.s.run("seq 1 10"));
  ASSERT_TRUE(v.s.run("echo done"));
  const std::size_t index = v.s.locked([](auto&, const model::blocks::BlockList& list) {
    for (std::size_t i = 0; i < list.blocks().size(); ++i)
      if (list.blocks()[i].command_text().ends_with("seq 1 10")) return i;
    return list.blocks().size();
  });
  const kivoui::EntityId id = v.s.read().view().id();
  v.s.t.update([&](AppContext& cx) {
    cx.dispatch_action_any(v.s.window, {id}, TerminalAction(action::BookmarkBlock{BlockIndex{index}}));
  });
  const auto marker = [&]() -> std::optional<kivoui::Rect> {
    for (const auto& layer : v.frame()->layers()) {
      for (const auto& rect : layer.rects) {
        const auto size = rect.bounds.size();
        if (std::abs(size.x - 15) < 0.5f && std::abs(size.y - 4) < 0.5f) return rect.bounds;
      }
    }
    return std::nullopt;
  };
  const auto bounds = marker();
  ASSERT_TRUE(bounds);
  constexpr std::u32string_view alphabet = U"()0123456789abcdefghijklmnopqrstuvwxyz. ";
  const auto has_row = [&](std::string_view text) {
    const auto rows = v.painted_rows(*v.frame(), alphabet);
    return std::find(rows.begin(), rows.end(), text) != rows.end();
  };
  EXPECT_FALSE(has_row("(8 lines omitted)..."));
  v.send(kivoui::event::MouseMoved{bounds->min + bounds->size() * 0.5f});
  EXPECT_TRUE(has_row("(8 lines omitted)..."));
}

// A command whose output passes the scrollback limit loses its earliest lines. A view pinned
// inside it while it runs keeps showing the same lines; once those are dropped too it rests at
// the block's top.
TEST(BlockListElement, APinInsideARunningCommandKeepsItsLinesWhileEarlierOutputIsDropped) {
  SKIP_WITHOUT_BASH();
  namespace features = kivo_core::features;
  struct RestoreFlat {
    bool was = features::is_enabled(features::FeatureFlag::FlatStorage);
    ~RestoreFlat() { features::set_enabled(features::FeatureFlag::FlatStorage, was); }
  } restore;
  // The window keeps its history in flat storage; the row buffer is the other kind.
  for (const bool flat : {true, false}) {
    SCOPED_TRACE(flat ? "flat" : "row buffer");
    features::set_enabled(features::FeatureFlag::FlatStorage, flat);
    ViewSession v([](local_tty::TerminalManagerOptions& o) { o.max_scroll_limit = 300; });
    ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
    const std::string fifo = (v.s.home.path() / "feed").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string command = "cat '" + fifo + "'";
    v.s.with_manager([&](auto& m) { m.execute_command(command); });
    int feed = -1;
    ASSERT_TRUE(v.s.run_until([&] { return (feed = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }));
    std::uint64_t next = 1;
    const auto write_until = [&](std::uint64_t last) {
      std::string lines;
      for (; next <= last; ++next) lines += std::to_string(next) + "\n";
      ASSERT_EQ(::write(feed, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
      const std::string tail = "\n" + std::to_string(last);
      ASSERT_TRUE(v.s.run_until([&] {
        return v.s.locked([&](auto&, const model::blocks::BlockList& list) {
          return list.blocks().back().full_text(2).find(tail) != std::string::npos;
        });
      }));
    };
    // All of it arrives before the command's output counts (it has run a moment): the list measures
    // the block again then, and the view follows it to its last line.
    write_until(600);
    ASSERT_TRUE(v.s.run_until([&] {
      const auto rows = v.digit_rows(*v.frame());
      return v.owns_keys(command) && !rows.empty() && rows.back() == "600";
    }));
    v.wheel(20);
    const auto pinned = v.digit_rows(*v.frame());
    ASSERT_FALSE(pinned.empty());
    EXPECT_NE(pinned.back(), "600");
    write_until(700);
    EXPECT_EQ(v.digit_rows(*v.frame()), pinned);
    write_until(2000);
    const auto frame = v.frame();
    const auto rested = v.digit_rows(*frame);
    ASSERT_FALSE(rested.empty());
    EXPECT_GT(std::stoul(rested.front()), std::stoul(pinned.front()));
    ::close(feed);
    ASSERT_TRUE(v.s.run_until([&] { return v.state_of(command, BlockState::DoneWithExecution); }));
  }
}

// A notch of the mouse wheel scrolls the list by the mouse scroll multiplier's lines; a trackpad's
// pixels scroll as they are.
TEST(BlockListElement, AWheelNotchScrollsTheMultipliersLines) {
  SKIP_WITHOUT_BASH();
  ViewSession v;
  v.s.t.update([](AppContext& cx) {
    test_support::install_settings_store(cx, std::make_shared<test_support::MemoryPreferences>());
    cx.add_singleton_model<::kivo::settings::scroll::ScrollSettings>([&](auto&) { return ::kivo::settings::scroll::ScrollSettings(cx); });
  });
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  ASSERT_TRUE(v.s.run("seq 1 2000"));
  v.frame();
  // The pinned position, in lines from the list's top.
  const auto top = [&] {
    v.frame();
    const auto* fixed = std::get_if<scroll_position::FixedAtPosition>(&v.view().scroll_position());
    const auto* lines = fixed ? std::get_if<ScrollTop>(&fixed->scroll_lines) : nullptr;
    return lines ? lines->lines : -1.0;
  };
  const auto trackpad = [&](float lines) {
    kivoui::event::ScrollWheel pixels;
    pixels.position = {400, 300};
    pixels.delta = {0, lines * v.s.params().cell.line_height};
    pixels.precise = true;
    v.send(pixels);
  };
  trackpad(2);
  const double pinned = top();
  ASSERT_GT(pinned, 0);
  v.wheel(1);
  EXPECT_NEAR(top(), pinned - 3, 1e-6);
  trackpad(2);
  EXPECT_NEAR(top(), pinned - 5, 1e-6);
}

TEST(BlockListElement, TheLaidOutSizeResizesTheGrid) {
  SKIP_WITHOUT_BASH();
  ViewSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  // The manager started with 800x400; the window is 800x600, with the input under the grids.
  v.frame();
  const auto cell = v.s.params().cell;
  const float input = v.s.t.app->read([&](const AppContext& cx) { return cx.read_view(v.view().input()).height(); });
  const auto expected = local_tty::grid_size_for({800, 600 - input}, cell);
  ASSERT_TRUE(v.s.run_until([&] {
    return v.s.locked([&](model::TerminalModel& model, auto&) { return model.alt_screen().visible_rows() == expected.lines; });
  }, 5s));
  EXPECT_TRUE(v.s.run("tput lines").value_or("").ends_with("\n" + std::to_string(expected.lines)));
}

TEST(BlockListElement, APastedScriptGrowsTheInputToHalfThePaneAndTheGridKeepsTheRest) {
  SKIP_WITHOUT_BASH();
  ViewSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  auto input_height = [&] {
    v.frame();
    v.s.t.app->run_until_idle();
    v.frame();
    const auto handle = v.view().input();
    return v.s.t.app->read([&](const AppContext& cx) { return cx.read_view(handle).height(); });
  };
  const float one_line = input_height();
  std::string script;
  for (int i = 0; i < 200; ++i) script += "echo line " + std::to_string(i) + "\n";
  const auto input = v.view().input();
  v.s.t.update([&](AppContext& cx) {
    cx.update_view(input, [&](input::Input& in, ViewContext& icx) { in.set_buffer_text(script, icx); });
  });
  ASSERT_EQ(v.input_text(), script);
  // The window is 800x600: the typed lines take at most half of it, in whole lines.
  const float line_height = v.s.t.app->read([&](const AppContext& cx) {
    const auto& style = cx.read_view(input).style();
    return style.font_size * style.line_height_ratio;
  });
  const float grown = input_height() - one_line;
  EXPECT_LE(grown, 300.0f);
  EXPECT_GT(grown, 300.0f - 2 * line_height);
  const auto cell = v.s.params().cell;
  const auto expected = local_tty::grid_size_for({800, 600 - input_height()}, cell);
  EXPECT_GE(expected.lines, static_cast<std::size_t>(280 / cell.line_height));
  ASSERT_TRUE(v.s.run_until([&] {
    return v.s.locked([&](model::TerminalModel& model, auto&) { return model.alt_screen().visible_rows() == expected.lines; });
  }, 5s));
}

std::size_t failure_marks(const kivoui::scene::Scene& scene, grid_renderer::Rgba red) {
  std::size_t n = 0;
  for (const auto& layer : scene.layers()) {
    for (const auto& rect : layer.rects) {
      const auto* color = std::get_if<kivo_core::ui::color::Color>(&rect.background);
      n += color && *color == red.with_alpha(25);
    }
  }
  return n;
}

// Find highlights of the frame: cells painted in the match or the focused match colour, and the
// highest of them.
struct FindCells {
  std::size_t count = 0;
  float top = std::numeric_limits<float>::max();
};
FindCells find_cells(const kivoui::scene::Scene& scene) {
  FindCells out;
  for (const auto& layer : scene.layers()) {
    for (const auto& rect : layer.rects) {
      const auto* color = std::get_if<kivo_core::ui::color::Color>(&rect.background);
      if (!color || (*color != grid_renderer::find_match_background && *color != grid_renderer::focused_match_background))
        continue;
      ++out.count;
      out.top = std::min(out.top, rect.bounds.min.y);
    }
  }
  return out;
}

// A long block scrolled under the top keeps its command there as the sticky header; a match in
// that command is painted in the header as it is in the list.
TEST(BlockListElement, AFindMatchInTheStickyHeaderIsPainted) {
  SKIP_WITHOUT_BASH();
  ViewSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  ASSERT_TRUE(v.s.run("echo needle; seq 1 300"));
  v.s.t.update([](AppContext& cx) { register_key_bindings(cx); });
  v.key("F", true, true);
  v.type("needle");
  ASSERT_TRUE(v.s.run_until([&] { return find_cells(*v.frame()).count > 0; }, 5s));
  // Down the output, until the command's row is above the list's top.
  v.wheel(-40);
  const auto scene = v.frame();
  const float line = v.s.params().cell.line_height;
  const FindCells cells = find_cells(*scene);
  EXPECT_GT(cells.count, 0u);
  EXPECT_LT(cells.top, 3 * line);
}

TEST(BlockListElement, AFailedCommandGetsTheTintAndBarAndAnInterruptedOneDoesNot) {
  SKIP_WITHOUT_BASH();
  ViewSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  const auto red = v.s.params().palette[1];
  ASSERT_TRUE(v.s.run("true"));
  EXPECT_EQ(failure_marks(*v.frame(), red), 0u);
  ASSERT_TRUE(v.s.run("false"));
  EXPECT_EQ(failure_marks(*v.frame(), red), 1u);
  // Stopped by the user: no failure mark.
  ASSERT_TRUE(v.s.run("sh -c 'exit 130'"));
  EXPECT_EQ(failure_marks(*v.frame(), red), 1u);
}

TEST(BlockListElement, CtrlCEndsARunningCommandWith130) {
  SKIP_WITHOUT_BASH();
  ViewSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  v.s.with_manager([](auto& m) { m.execute_command("sleep 100"); });
  ASSERT_TRUE(v.s.run_until([&] { return v.owns_keys("sleep 100"); }));
  v.key("c", true);
  ASSERT_TRUE(v.s.run_until([&] { return v.state_of("sleep 100", BlockState::DoneWithExecution); }, 5s));
  EXPECT_EQ(v.exit_code_of("sleep 100"), 130);
}

TEST(BlockListElement, ACommandTypedIntoTheInputRunsOnEnterAndEmptiesTheInput) {
  SKIP_WITHOUT_BASH();
  ViewSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  v.type("echo hellx");
  v.key("backspace");
  v.type("o");
  EXPECT_EQ(v.input_text(), "echo hello");
  v.key("enter");
  ASSERT_TRUE(v.s.run_until([&] { return v.state_of("echo hello", BlockState::DoneWithExecution); }));
  EXPECT_TRUE(v.s.output_of("echo hello").value_or("").ends_with("\nhello"));
  EXPECT_EQ(v.input_text(), "");
  // A blank command is not run; Ctrl-C at the prompt throws the typed text away.
  v.type("  ");
  v.key("enter");
  EXPECT_EQ(v.input_text(), "  ");
  v.key("c", true);
  EXPECT_EQ(v.input_text(), "");
  EXPECT_FALSE(v.s.read().exited());
}

TEST(BlockListElement, ACommandTypedWhileTheShellStartsRunsAtItsFirstPrompt) {
  SKIP_WITHOUT_BASH();
  ViewSession v;
  ASSERT_FALSE(v.s.bootstrapped());
  // None of it reaches the shell's integration script, which is reading its own input.
  v.type("echo early");
  EXPECT_EQ(v.input_text(), "echo early");
  v.key("enter");
  EXPECT_EQ(v.input_text(), "");
  ASSERT_TRUE(v.s.run_until([&] { return v.state_of("echo early", BlockState::DoneWithExecution); }));
  EXPECT_TRUE(v.s.output_of("echo early").value_or("").ends_with("\nearly"));
  v.type("x");
  EXPECT_EQ(v.input_text(), "x");
}

TEST(BlockListElement, KeysTypedWhileACommandEndsComeBackWholeIntoTheNextCommand) {
  SKIP_WITHOUT_BASH();
  ViewSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  v.s.with_manager([](auto& m) { m.execute_command("sleep 0.5"); });
  ASSERT_TRUE(v.s.run_until([&] { return v.owns_keys("sleep 0.5"); }));
  // The start goes to the shell while sleep runs; the rest and Enter come at its prompt, before
  // the shell has handed back what it holds.
  v.type("echo typed-");
  ASSERT_TRUE(v.s.run_until([&] { return v.state_of("sleep 0.5", BlockState::DoneWithExecution); }, 5s));
  v.type("ahead");
  v.key("enter");
  ASSERT_TRUE(v.s.run_until([&] { return v.state_of("echo typed-ahead", BlockState::DoneWithExecution); }, 5s));
  EXPECT_TRUE(v.s.output_of("echo typed-ahead").value_or("").ends_with("\ntyped-ahead"));
  EXPECT_EQ(v.input_text(), "");
  // Later reports of the shell's empty line add nothing to the input.
  ASSERT_TRUE(v.s.run("true"));
  v.type("x");
  EXPECT_EQ(v.input_text(), "x");
}

TEST(BlockListElement, CtrlDAtAPromptWithTextTypedWritesNothing) {
  SKIP_WITHOUT_BASH();
  ViewSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  ASSERT_TRUE(v.s.run("true"));
  v.type("echo kept");
  v.key("d", true);
  // A ^D reaching bash at its empty line would end it; the typed text stays.
  EXPECT_EQ(v.input_text(), "echo kept");
  EXPECT_TRUE(v.s.run("echo alive").value_or("").ends_with("\nalive"));
  EXPECT_FALSE(v.s.read().exited());
}

// A full-screen program that reads one key and prints its bytes in hex when it is done.
std::string key_reader(bool cursor_keys_mode) {
  return std::string("printf '\\e[?1049h") + (cursor_keys_mode ? "\\e[?1h" : "") +
         "'; IFS= read -rsn3 k; printf '\\e[?1l\\e[?1049l'; printf %s \"$k\" | od -An -tx1 | tr -d ' '";
}

struct ProgramKeyCase {
  bool cursor_keys_mode;
  bool wheel;
  std::string_view expected;
};

class AltScreenKeys : public ::testing::TestWithParam<ProgramKeyCase> {};

TEST_P(AltScreenKeys, ArrowsAndTheWheelArriveInTheProgramsCursorKeyMode) {
  SKIP_WITHOUT_BASH();
  const auto& c = GetParam();
  ViewSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  const std::string command = key_reader(c.cursor_keys_mode);
  v.s.with_manager([&](auto& m) { m.execute_command(command); });
  ASSERT_TRUE(v.s.run_until([&] {
    return v.s.locked([](model::TerminalModel& model, auto&) { return model.is_alt_screen_active(); });
  }));
  // The output's wakeup may still be on its way to the UI thread: render now, so that the
  // alternate-screen element is what receives the input.
  const kivoui::EntityId view = v.s.read().view().id();
  v.s.t.update([&](AppContext& cx) { cx.notify_view(v.s.window, view); });
  v.frame();
  if (c.wheel) {
    v.wheel(1);
  } else {
    v.key("up");
  }
  // The grid wraps the long command line, padding it with blanks.
  std::optional<std::string> out;
  ASSERT_TRUE(v.s.run_until([&] {
    out = v.s.locked([&](auto&, const model::blocks::BlockList& list) -> std::optional<std::string> {
      const auto& b = list.blocks()[list.blocks().size() - 2];
      if (!b.command_text().starts_with(command) || b.state() != BlockState::DoneWithExecution) return std::nullopt;
      return b.full_text(100);
    });
    return out.has_value();
  }, 5s));
  EXPECT_TRUE(out->ends_with("\n" + std::string(c.expected))) << *out;
}

INSTANTIATE_TEST_SUITE_P(Modes, AltScreenKeys,
                         ::testing::Values(ProgramKeyCase{true, false, "1b4f41"}, ProgramKeyCase{false, false, "1b5b41"},
                                           ProgramKeyCase{true, true, "1b4f41"}, ProgramKeyCase{false, true, "1b5b41"}));

TEST(BlockListElement, PaintWithoutLayoutLaysOutFirst) {
  SKIP_WITHOUT_BASH();
  ViewSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  ASSERT_TRUE(v.s.run("seq 1 5"));
  const TerminalView& view = v.view();
  const TerminalManager& manager = v.s.read();
  auto element = v.s.t.app->read([&](const AppContext& cx) {
    return std::make_unique<BlockListElement>(TerminalElementProps{&manager.model(), &manager.block_list(),
                                                                   view.scroll_position(), view.render_params(cx),
                                                                   std::make_shared<TerminalFrameState>(), {}});
  });
  kivoui::scene::Scene scene(1.0f);
  kivoui::presenter::PositionCache positions;
  kivoui::presenter::ViewTrees trees;
  kivoui::presenter::PaintContext ctx(scene, trees, positions, {800, 600}, std::nullopt);
  v.s.t.app->read([&](const AppContext& cx) { element->paint({0, 0}, ctx, cx); });
  EXPECT_EQ(element->size(), (kivoui::Vec2{800, 600}));
  EXPECT_EQ(v.digit_rows(scene).back(), "5");
}

// The thumbs painted in the frame: the rounded rectangles a bar's thickness across, in the
// gutters along the right and bottom edges of `area`.
struct PaintedThumb {
  kivoui::Rect bounds;
  kivoui::scene::Fill fill;
};
std::vector<PaintedThumb> painted_thumbs(const kivoui::scene::Scene& scene, kivoui::Rect area, kivoui::Axis axis) {
  std::vector<PaintedThumb> out;
  for (const auto& layer : scene.layers()) {
    for (const auto& rect : layer.rects) {
      if (rect.corner_radius[0].kind != kivoui::scene::CornerRadius::Kind::percentage) continue;
      const kivoui::Rect& b = rect.bounds;
      const bool vertical = b.width() == kivoui::elements::scrollbar_thickness && b.min.x >= area.max.x - 12 &&
                            b.max.x <= area.max.x;
      const bool horizontal = b.height() == kivoui::elements::scrollbar_thickness && b.min.y >= area.max.y - 12 &&
                              b.max.y <= area.max.y;
      if (axis == kivoui::Axis::vertical ? vertical : horizontal) out.push_back({b, rect.background});
    }
  }
  return out;
}

// A short output gets no bar; a long one a thumb at the list's right edge, at the bottom while the
// list follows its end, shown while the pointer is over the list and lit while it is over the
// thumb. Dragging the thumb up scrolls the view itself to the top; the wheel still scrolls it.
TEST(BlockListElement, ALongOutputGetsAThumbThatShowsAndDragsTheViewsScrollPosition) {
  SKIP_WITHOUT_BASH();
  ViewSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  const float input = v.s.t.app->read([&](const AppContext& cx) { return cx.read_view(v.view().input()).height(); });
  const kivoui::Rect list{{0, 0}, {800, 600 - input}};
  const kivoui::Color foreground = v.s.params().theme.foreground;
  const kivoui::Color hover = foreground.with_alpha(static_cast<std::uint8_t>(foreground.a * 0.4f));
  const kivoui::Color active = foreground.with_alpha(static_cast<std::uint8_t>(foreground.a * 0.9f));
  const auto thumbs = [&] {
    v.frame();
    return painted_thumbs(*v.frame(), list, kivoui::Axis::vertical);
  };

  ASSERT_TRUE(v.s.run("seq 1 3"));
  v.send(kivoui::event::MouseMoved{{400, 300}});
  EXPECT_TRUE(thumbs().empty());

  ASSERT_TRUE(v.s.run("seq 1 2000"));
  // The pointer finds the bar once a frame has painted it, after the view has drawn the output.
  ASSERT_TRUE(v.s.run_until([&] { return !thumbs().empty(); }));
  v.send(kivoui::event::MouseMoved{{400, 300}});
  auto shown = thumbs();
  ASSERT_EQ(shown.size(), 1u);
  const kivoui::Rect at_bottom = shown.front().bounds;
  EXPECT_EQ(shown.front().fill, kivoui::scene::Fill{hover});
  // At the list's bottom, to the pixel.
  EXPECT_NEAR(at_bottom.max.y, list.max.y, 1.5f);
  EXPECT_GE(at_bottom.height(), kivoui::elements::min_thumb_length);
  EXPECT_NEAR(at_bottom.max.x, list.max.x - 2, 0.5f);

  const kivoui::Vec2 grip = at_bottom.min + at_bottom.size() * 0.5f;
  v.send(kivoui::event::MouseMoved{grip});
  shown = thumbs();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown.front().fill, kivoui::scene::Fill{active});

  v.send(kivoui::event::LeftMouseDown{grip, {}, 1});
  v.send(kivoui::event::LeftMouseDragged{{grip.x, grip.y - list.height()}, {}});
  v.send(kivoui::event::LeftMouseUp{{grip.x, grip.y - list.height()}, {}});
  const auto* fixed = std::get_if<scroll_position::FixedAtPosition>(&v.view().scroll_position());
  ASSERT_NE(fixed, nullptr);
  const auto* top = std::get_if<ScrollTop>(&fixed->scroll_lines);
  ASSERT_NE(top, nullptr);
  EXPECT_NEAR(top->lines, 0, 1e-6);
  shown = thumbs();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NEAR(shown.front().bounds.min.y, list.min.y, 0.5f);
  // The drag was the bar's: no text of the list got selected.
  EXPECT_FALSE(v.s.locked([](auto&, const model::blocks::BlockList& blocks) { return blocks.selection().has_value(); }));
  const auto rows = v.digit_rows(*v.frame());
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front(), "1");

  v.wheel(-3);
  fixed = std::get_if<scroll_position::FixedAtPosition>(&v.view().scroll_position());
  ASSERT_NE(fixed, nullptr);
  top = std::get_if<ScrollTop>(&fixed->scroll_lines);
  ASSERT_NE(top, nullptr);
  EXPECT_NEAR(top->lines, 3, 1e-6);
  shown = thumbs();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_GT(shown.front().bounds.min.y, list.min.y);
}

// Which bars the list gets against the area it was laid out in: a vertical one for content taller
// by a hundredth of a line or more, a horizontal one only for content that may scroll sideways
// and is wider.
TEST(BlockListScrollbars, OverflowAgainstTheLastArea) {
  struct Case {
    double content_lines;
    std::optional<float> content_width;
    std::optional<kivoui::Vec2> area;
    BlockListOverflow expected;
  };
  const float h = 20;
  const std::vector<Case> cases{
      {30, std::nullopt, kivoui::Vec2{800, 600}, {false, false}},      // exactly the viewport's height
      {30.005, std::nullopt, kivoui::Vec2{800, 600}, {false, false}},  // less than a hundredth over
      {30.02, std::nullopt, kivoui::Vec2{800, 600}, {true, false}},
      {500, std::nullopt, std::nullopt, {false, false}},              // never laid out yet
      {5, 1200.0f, kivoui::Vec2{800, 600}, {false, true}},
      {5, 800.0f, kivoui::Vec2{800, 600}, {false, false}},
      {500, 1200.0f, kivoui::Vec2{800, 600}, {true, true}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(block_list_overflow(BlockListExtent{c.content_lines, h, c.content_width}, c.area), c.expected)
        << c.content_lines << " lines, " << c.content_width.value_or(0) << " wide";
  }
}

// Only a viewer of someone else's session measures its blocks' width for a horizontal bar: the
// widest block's columns and the padding on both sides.
TEST(BlockListScrollbars, OnlyAnActiveViewerMeasuresTheBlocksWidth) {
  SKIP_WITHOUT_BASH();
  namespace features = kivo_core::features;
  const bool was = features::is_enabled(features::FeatureFlag::ViewingSharedSessions);
  features::set_enabled(features::FeatureFlag::ViewingSharedSessions, true);
  ViewSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  ASSERT_TRUE(v.s.run("seq 1 3"));
  const auto params = v.s.params();
  const auto width_as = [&](model::SharedSessionStatus status) {
    return v.s.locked([&](model::TerminalModel& model, const model::blocks::BlockList& list) {
      const auto before = model.shared_session_status();
      model.set_shared_session_status(status);
      const auto extent = block_list_extent(model, list, params);
      model.set_shared_session_status(before);
      return std::pair{extent.content_width, list.active_block().output_grid().grid().columns()};
    });
  };
  for (const auto status : {model::SharedSessionStatus::NotShared, model::SharedSessionStatus::ActiveSharer,
                            model::SharedSessionStatus::ViewPending, model::SharedSessionStatus::FinishedViewer}) {
    EXPECT_EQ(width_as(status).first, std::nullopt) << static_cast<int>(status);
  }
  for (const auto status : {model::SharedSessionStatus::ActiveReader, model::SharedSessionStatus::ActiveExecutor}) {
    const auto [width, columns] = width_as(status);
    ASSERT_TRUE(width.has_value()) << static_cast<int>(status);
    EXPECT_FLOAT_EQ(*width, 2 * params.horizontal_offset + params.cell.width * static_cast<float>(columns));
  }
  features::set_enabled(features::FeatureFlag::ViewingSharedSessions, was);
}

// A viewer's blocks wider than the pane get a horizontal bar under the list; taller as well, a
// vertical one beside it, each thumb as long as the share of the content in view.
TEST(BlockListScrollbars, WideContentGetsAHorizontalBarAndTallWideContentBoth) {
  SKIP_WITHOUT_BASH();
  ViewSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  ASSERT_TRUE(v.s.run("seq 1 2000"));
  const TerminalView& view = v.view();
  const TerminalManager& manager = v.s.read();
  const kivoui::Vec2 area{800, 400};
  const kivoui::Rect bounds{{0, 0}, area};
  BlockListScrollbars bars;
  kivoui::presenter::PositionCache positions;
  kivoui::presenter::ViewTrees trees;
  kivoui::presenter::TextLayoutCache layouts;
  const auto paint = [&](const BlockListExtent& extent) {
    auto scene = std::make_unique<kivoui::scene::Scene>(1.0f);
    v.s.t.app->read([&](const AppContext& cx) {
      auto frame = std::make_shared<TerminalFrameState>();
      auto list = std::make_unique<BlockListElement>(TerminalElementProps{
          &manager.model(), &manager.block_list(), view.scroll_position(), view.render_params(cx), frame, {}});
      auto element = bars.wrap(std::move(list), extent, view.scroll_position(), frame, kivoui::Color::white());
      kivoui::presenter::LayoutContext layout(trees, positions, layouts, area);
      element->layout(kivoui::elements::SizeConstraint::strict(area), layout, cx);
      kivoui::presenter::AfterLayoutContext after(trees);
      element->after_layout(after, cx);
      kivoui::presenter::PaintContext painting(*scene, trees, positions, area, std::nullopt);
      element->paint({0, 0}, painting, cx);
    });
    return scene;
  };
  const float h = v.s.params().cell.line_height;
  // Bars follow the area of the layout before.
  paint({});

  auto scene = paint({1, h, 1600});
  EXPECT_TRUE(painted_thumbs(*scene, bounds, kivoui::Axis::vertical).empty());
  auto sideways = painted_thumbs(*scene, bounds, kivoui::Axis::horizontal);
  ASSERT_EQ(sideways.size(), 1u);
  EXPECT_NEAR(sideways.front().bounds.width(), 800 * 800 / 1600.0f, 0.5f);

  scene = paint({5000, h, 1600});
  ASSERT_EQ(painted_thumbs(*scene, bounds, kivoui::Axis::vertical).size(), 1u);
  sideways = painted_thumbs(*scene, bounds, kivoui::Axis::horizontal);
  ASSERT_EQ(sideways.size(), 1u);
  // The bars lie over the blocks: all 800 stay in view, and the sideways track leaves the corner
  // to the upright bar.
  EXPECT_NEAR(sideways.front().bounds.width(), 788 * 800 / 1600.0f, 0.5f);
}

// The selected block's top or bottom comes into view: a long output's first or last line.
TEST(BlockListElement, ScrollingToTheSelectedBlocksTopAndBottom) {
  SKIP_WITHOUT_BASH();
  ViewSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  ASSERT_TRUE(v.s.run("seq 1 300"));
  ASSERT_TRUE(v.s.run("echo 77"));
  v.frame();
  const auto act = [&](TerminalAction a) {
    const kivoui::EntityId id = v.s.read().view().id();
    v.s.t.update([&](AppContext& cx) { cx.dispatch_action_any(v.s.window, {id}, a); });
  };
  act(TerminalAction(action::SelectPriorBlock{}));
  act(TerminalAction(action::SelectPriorBlock{}));
  act(TerminalAction(action::ScrollToTopOfSelectedBlocks{}));
  auto rows = v.digit_rows(*v.frame());
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front(), "1");
  act(TerminalAction(action::ScrollToBottomOfSelectedBlocks{}));
  rows = v.digit_rows(*v.frame());
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back(), "300");
}

// Reading the middle of a long output, the command that made it stays at the top of the list.
TEST(BlockListElement, TheCommandOfALongOutputStaysAtTheTopWhileItsOutputIsRead) {
  SKIP_WITHOUT_BASH();
  ViewSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  ASSERT_TRUE(v.s.run("seq 1 300"));
  v.frame();
  const auto has_command = [&](const kivoui::scene::Scene& scene) {
    const auto rows = v.painted_rows(scene, U"seq0123456789");
    // The prompt's letters and the blanks between words read as '?'.
    return std::any_of(rows.begin(), rows.end(), [](const std::string& r) { return r.ends_with("seq?1?300"); });
  };
  v.wheel(150);
  const auto scene = v.frame();
  const auto digits = v.digit_rows(*scene);
  ASSERT_FALSE(digits.empty());
  const int first = std::stoi(digits.front());
  EXPECT_GT(first, 20) << "the output's start is scrolled out of view";
  EXPECT_LT(first, 280);
  EXPECT_TRUE(has_command(*scene));

  // A press on the header takes the list back to the block's top: its first output line shows.
  std::optional<float> header_y;
  for (const auto& layer : scene->layers()) {
    if (!layer.glyphs.empty()) header_y = layer.glyphs.front().position.y;
  }
  ASSERT_TRUE(header_y);
  v.send(kivoui::event::LeftMouseDown{{200, *header_y - 4}, {}, 1});
  v.send(kivoui::event::LeftMouseUp{{200, *header_y - 4}, {}});
  const auto rows = v.digit_rows(*v.frame());
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front(), "1");
}

// A point inside the URL of the output row that holds it alone, on the last frame.
std::optional<kivoui::Vec2> point_in_url(ViewSession& v, std::u32string_view url) {
  const auto scene = v.frame();
  kivoui::fonts::Cache& fonts = v.s.t.app->read([](const AppContext& cx) -> kivoui::fonts::Cache& { return cx.font_cache(); });
  std::map<float, std::vector<std::pair<float, char32_t>>> rows;
  for (const auto& layer : scene->layers()) {
    for (const auto& glyph : layer.glyphs) {
      char32_t c = '?';
      for (char32_t candidate : url) {
        const auto g = fonts.glyph_for_char(glyph.glyph_key.font_id, candidate, false);
        if (g && g->second == glyph.glyph_key.glyph_id) c = candidate;
      }
      rows[glyph.position.y].emplace_back(glyph.position.x, c);
    }
  }
  for (auto& [y, cells] : rows) {
    std::sort(cells.begin(), cells.end());
    std::u32string text;
    for (const auto& cell : cells) text += cell.second;
    if (text == url) return kivoui::Vec2{cells[3].first + 2, y - 4};
  }
  return std::nullopt;
}

// A command that prints a URL, and the pointer moved over it; the point, or none.
std::optional<kivoui::Vec2> hover_printed_url(ViewSession& v) {
  if (!v.s.run_until([&] { return v.s.bootstrapped(); }) || !v.s.run("echo https://example.com/x")) return std::nullopt;
  const auto at = point_in_url(v, U"https://example.com/x");
  if (at) v.send(kivoui::event::MouseMoved{*at});
  return at;
}

// A URL in a command's output: Ctrl-click hands it to the desktop, a plain click does not.
TEST(BlockListElement, CtrlClickOnAUrlInTheOutputOpensIt) {
  SKIP_WITHOUT_BASH();
  ViewSession v;
  const auto at = hover_printed_url(v);
  ASSERT_TRUE(at);
  kivoui::event::LeftMouseDown plain{*at, {}, 1};
  v.send(plain);
  v.send(kivoui::event::LeftMouseUp{*at, {}});
  EXPECT_TRUE(v.s.t.platform->opened_urls.empty());
  kivoui::event::LeftMouseDown ctrl{*at, {}, 1};
  ctrl.modifiers.ctrl = true;
  v.send(ctrl);
  EXPECT_EQ(v.s.t.platform->opened_urls, (std::vector<std::string>{"https://example.com/x"}));
}

// A right click on the underlined URL offers the link's own menu, before the block's; the menu
// takes the keys from the input: Down picks its first item, Enter chooses it.
TEST(BlockListElement, ARightClickOnAUrlOffersToCopyItFromTheKeyboard) {
  SKIP_WITHOUT_BASH();
  ViewSession v;
  const auto at = hover_printed_url(v);
  ASSERT_TRUE(at);
  v.frame();
  v.s.t.update([](AppContext& cx) { register_key_bindings(cx); });
  kivoui::event::RightMouseDown right;
  right.position = *at;
  right.click_count = 1;
  v.send(right);
  const auto entries = v.view().context_menu_entries();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.front().label, "Copy URL");
  EXPECT_TRUE(std::none_of(entries.begin(), entries.end(), [](const auto& e) { return e.label == "Copy Output"; }));
  v.key("down");
  v.frame();
  v.key("enter");
  EXPECT_TRUE(v.view().context_menu_entries().empty());
  EXPECT_EQ(v.input_text(), "");
  EXPECT_EQ(v.s.t.update([](AppContext& cx) { return cx.platform().clipboard().read().plain_text; }),
            "https://example.com/x");
}

// A click on a block's output picks that block and takes the keys; a Ctrl-click on another adds it.
TEST(BlockListElement, ClicksOnBlocksPickThem) {
  SKIP_WITHOUT_BASH();
  ViewSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  ASSERT_TRUE(v.s.run("echo 111"));
  ASSERT_TRUE(v.s.run("echo 222"));
  const auto rows = v.painted_rows_at(*v.frame(), U"0123456789");
  const auto row_of = [&](std::string_view digits) -> std::optional<float> {
    for (const auto& [y, text] : rows)
      if (text == digits) return y;
    return std::nullopt;
  };
  const auto first = row_of("111");
  const auto second = row_of("222");
  ASSERT_TRUE(first && second);
  const auto click = [&](float y, bool ctrl) {
    kivoui::event::LeftMouseDown down{{30, y - 4}, {}, 1};
    down.modifiers.ctrl = ctrl;
    v.send(down);
    kivoui::event::LeftMouseUp up{{30, y - 4}, {}};
    up.modifiers.ctrl = ctrl;
    v.send(up);
    v.frame();
  };
  const auto index_of = [&](std::string_view command) {
    return v.s.locked([&](auto&, const model::blocks::BlockList& list) {
      for (std::size_t i = 0; i < list.blocks().size(); ++i)
        if (list.blocks()[i].command_text() == command) return i;
      return std::size_t{0};
    });
  };
  const model::BlockIndex one{index_of("echo 111")};
  const model::BlockIndex two{index_of("echo 222")};
  // As in a pane that does not hold the keys: the click on its block gives them to its terminal
  // view, where the arrows move the picked block rather than walk the input's history.
  v.s.t.update([&](AppContext& cx) { cx.focus(v.s.window, v.s.root_pane->id()); });
  click(*first, false);
  EXPECT_EQ(v.view().selected_blocks(), (std::vector<model::BlockRange>{{one, one}}));
  EXPECT_EQ(v.s.t.app->read([&](const AppContext& cx) { return cx.focused_view(v.s.window); }), v.s.read().view().id());
  click(*second, true);
  EXPECT_EQ(v.view().selected_blocks(), (std::vector<model::BlockRange>{{one, two}}));
}

// A secret in the output, hovered, gets a tooltip above its first cell; its "Copy secret" puts the
// real characters on the clipboard and "Reveal secret" shows them. Found by clicking up from the
// secret through the tooltip: its footnote, then "Copy secret", then "Reveal secret".
TEST(BlockListElement, AHoveredSecretsTooltipCopiesAndRevealsIt) {
  SKIP_WITHOUT_BASH();
  // Secrets are found and hidden only with secret redaction on.
  struct SafeMode {
    SafeMode() { safe_mode_settings::SafeModeMirror::instance().follow(true); }
    ~SafeMode() { safe_mode_settings::SafeModeMirror::instance().follow(false); }
  } safe_mode;
  ViewSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  // The command line holds the secret too, so its block is found by its output's secret.
  v.s.with_manager([](TerminalManager& m) { m.execute_command("echo KEY=AKIAIOSFODNN7EXAMPLE"); });
  ASSERT_TRUE(v.s.run_until([&] {
    return v.s.locked([](auto&, const model::blocks::BlockList& list) {
      for (const auto& b : list.blocks())
        if (b.state() == BlockState::DoneWithExecution && !b.output_grid().grid().secret_index().empty()) return true;
      return false;
    });
  }, 10s));
  const auto scene = v.frame();
  std::optional<kivoui::Vec2> key;
  kivoui::fonts::Cache& fonts = v.s.t.app->read([](const AppContext& cx) -> kivoui::fonts::Cache& { return cx.font_cache(); });
  for (const auto& [y, text] : v.painted_rows_at(*scene, U"KEY=")) {
    if (!text.starts_with("KEY=")) continue;
    for (const auto& layer : scene->layers())
      for (const auto& glyph : layer.glyphs) {
        const auto g = fonts.glyph_for_char(glyph.glyph_key.font_id, U'K', false);
        if (g && g->second == glyph.glyph_key.glyph_id && glyph.position.y == y) key = kivoui::Vec2{glyph.position.x, y};
      }
  }
  ASSERT_TRUE(key) << "no output row starts with KEY=";
  const auto cell = v.s.t.app->read([&](const AppContext& cx) { return v.view().render_params(cx).cell; });
  const kivoui::Vec2 over{key->x + 6.5f * cell.width, key->y - 4};
  const auto overlay = [](const kivoui::scene::Scene& s) {
    std::size_t n = 0;
    for (const auto& layer : s.overlay_layers()) n += layer.rects.size() + layer.glyphs.size();
    return n;
  };
  const std::size_t before = overlay(*v.frame());
  v.send(kivoui::event::MouseMoved{over});
  EXPECT_GT(overlay(*v.frame()), before) << "no tooltip";
  const auto clipboard = [&] { return v.s.t.update([](AppContext& cx) { return cx.platform().clipboard().read().plain_text; }); };
  const auto revealed = [&] {
    return v.s.locked([](auto&, const model::blocks::BlockList& list) {
      for (const auto& b : list.blocks())
        for (const auto& [handle, secret] : b.output_grid().grid().secret_index().all())
          if (secret.is_revealed) return true;
      return false;
    });
  };
  v.s.t.update([](AppContext& cx) { cx.platform().clipboard().write({"before", std::nullopt, std::nullopt}); });
  float y = over.y - cell.line_height / 2 - 3;
  for (; y > over.y - 150 && clipboard() == "before"; y -= 3) {
    v.send(kivoui::event::LeftMouseDown{{over.x + 4, y}, {}, 1});
    v.send(kivoui::event::LeftMouseUp{{over.x + 4, y}, {}});
    v.frame();
  }
  EXPECT_EQ(clipboard(), "AKIAIOSFODNN7EXAMPLE");
  EXPECT_FALSE(revealed());
  for (; y > over.y - 200 && !revealed(); y -= 3) {
    v.send(kivoui::event::LeftMouseDown{{over.x + 4, y}, {}, 1});
    v.send(kivoui::event::LeftMouseUp{{over.x + 4, y}, {}});
    v.frame();
  }
  EXPECT_TRUE(revealed());
}

// A full-screen program that asked for SGR reports reads a click on the cell under the pointer,
// counted from the grid's own first cell.
TEST(BlockListElement, AFullScreenProgramReadsTheClickedCell) {
  SKIP_WITHOUT_BASH();
  ViewSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  v.frame();
  // Run as typed; it ends once it has read one click, up to the release's final "m".
  v.s.with_manager([](TerminalManager& m) {
    m.execute_command("printf '\\e[?1049h\\e[?1000h\\e[?1006h'; stty raw -echo; printf ready; IFS= read -r -d m a; "
                      "stty sane; printf '\\e[?1000l\\e[?1006l\\e[?1049l'; printf 'got:%s\\n' \"${a//$'\\e'/E}\"");
  });
  std::optional<std::pair<float, float>> ready;
  ASSERT_TRUE(v.s.run_until([&] {
    // The program's screen, not the echo of the typed command, which may wrap right before its
    // "ready": a click sent then would reach the shell before the program asked for the mouse.
    if (!v.s.locked([](const auto& model, auto&) { return model.is_alt_screen_active(); })) return false;
    const auto rows = v.painted_rows_at(*v.frame(), U"readyg");
    for (const auto& [y, text] : rows)
      if (text == "ready") ready = {y, 0};
    return ready.has_value();
  }, 10s));
  // The model may be a step ahead of the view: the view hears of the full screen in an event,
  // and until then its frame is the block list's, which gets no mouse reports.
  v.s.t.app->run_until_idle();
  // The first glyph of "ready" is the grid's first cell.
  float x0 = 0;
  {
    const auto scene = v.frame();
    kivoui::fonts::Cache& fonts = v.s.t.app->read([](const AppContext& cx) -> kivoui::fonts::Cache& { return cx.font_cache(); });
    float best = 1e9f;
    for (const auto& layer : scene->layers())
      for (const auto& glyph : layer.glyphs) {
        const auto g = fonts.glyph_for_char(glyph.glyph_key.font_id, U'r', false);
        if (g && g->second == glyph.glyph_key.glyph_id && glyph.position.y == ready->first) best = std::min(best, glyph.position.x);
      }
    x0 = best;
  }
  const auto cell = v.s.t.app->read([&](const AppContext& cx) { return v.view().render_params(cx).cell; });
  const kivoui::Vec2 at{x0 + 9.5f * cell.width, ready->first - 4 + 4 * cell.line_height};
  v.send(kivoui::event::LeftMouseDown{at, {}, 1});
  v.send(kivoui::event::LeftMouseUp{at, {}});
  std::optional<std::string> got;
  EXPECT_TRUE(v.s.run_until([&] {
    got = v.s.locked([&](auto&, const model::blocks::BlockList& list) -> std::optional<std::string> {
      for (const auto& b : list.blocks()) {
        const std::string text = b.full_text(100);
        // The output line, not the command that prints it.
        if (const auto p = text.find("got:E"); p != std::string::npos) return text.substr(p, text.find('\n', p) - p);
      }
      return std::nullopt;
    });
    return got.has_value();
  }, 10s));
  EXPECT_EQ(got.value_or(""), "got:E[<0;10;5ME[<0;10;5");
}

// Word rules for double clicks, as the launch registers them.
void add_word_rules(ViewSession& v) {
  static test_support::MemoryPreferences preferences;
  v.s.t.update([](AppContext& cx) {
    using kivo_core::semantic_selection::SemanticSelection;
    if (!cx.has_singleton_model<SemanticSelection>()) {
      cx.add_singleton_model<SemanticSelection>([](auto&) { return SemanticSelection(preferences); });
    }
  });
}

std::string clipboard(ViewSession& v, bool primary) {
  return v.s.t.update([&](AppContext& cx) {
    auto& board = cx.platform().clipboard();
    return (primary ? board.read_from_selection() : board.read()).plain_text;
  });
}

// The left edge of the first glyph painted on the row at `y`.
float row_left(const kivoui::scene::Scene& scene, float y) {
  float left = std::numeric_limits<float>::max();
  for (const auto& layer : scene.layers())
    for (const auto& glyph : layer.glyphs)
      if (glyph.position.y == y) left = std::min(left, glyph.position.x);
  return left;
}

// A picked block is let go by a press on the input's text, by Escape, and by a double click on a
// word; a right click on that word then offers the word's menu, not the block's.
TEST(BlockListElement, PickedBlocksAreLetGo) {
  SKIP_WITHOUT_BASH();
  ViewSession v;
  add_word_rules(v);
  v.s.t.update([](AppContext& cx) { register_key_bindings(cx); });
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  ASSERT_TRUE(v.s.run("echo 111 222"));
  v.type("qqq");
  const auto scene = v.frame();
  std::optional<float> output;
  std::optional<float> input;
  for (const auto& [y, text] : v.painted_rows_at(*scene, U"0123456789q")) {
    if (text == "111?222") output = y;
    if (text == "qqq") input = y;
  }
  ASSERT_TRUE(output && input);
  const auto cell = v.s.t.app->read([&](const AppContext& cx) { return v.view().render_params(cx).cell; });
  const auto word = kivoui::Vec2{row_left(*scene, *output) + 1.5f * cell.width, *output - 4};
  const auto click = [&](kivoui::Vec2 at, std::uint32_t count = 1) {
    v.send(kivoui::event::LeftMouseDown{at, {}, count});
    v.send(kivoui::event::LeftMouseUp{at, {}});
    v.frame();
  };
  const auto picked = [&] { return !v.view().selected_blocks().empty(); };

  click(word);
  ASSERT_TRUE(picked());
  click({row_left(*scene, *input) + 1.5f * cell.width, *input - 4});
  EXPECT_FALSE(picked());
  EXPECT_EQ(v.input_text(), "qqq");

  click(word);
  ASSERT_TRUE(picked());
  v.key("escape");
  EXPECT_FALSE(picked());

  click(word);
  ASSERT_TRUE(picked());
  click(word, 2);
  EXPECT_FALSE(picked());
  kivoui::event::RightMouseDown right;
  right.position = word;
  right.click_count = 1;
  v.send(right);
  EXPECT_FALSE(picked());
  const auto entries = v.view().context_menu_entries();
  EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.label == "Insert into Input"; }));
  EXPECT_TRUE(std::none_of(entries.begin(), entries.end(), [](const auto& e) { return e.label == "Copy Output"; }));
}

// Text inserted from a block's menu leaves the input holding the keys: select-all and
// Backspace there empty it.
TEST(BlockListElement, InsertIntoInputGivesTheInputTheKeys) {
  SKIP_WITHOUT_BASH();
  ViewSession v;
  add_word_rules(v);
  v.s.t.update([](AppContext& cx) { register_key_bindings(cx); });
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  ASSERT_TRUE(v.s.run("echo 111 222"));
  const auto scene = v.frame();
  std::optional<float> output;
  for (const auto& [y, text] : v.painted_rows_at(*scene, U"0123456789")) {
    if (text == "111?222") output = y;
  }
  ASSERT_TRUE(output);
  const auto cell = v.s.t.app->read([&](const AppContext& cx) { return v.view().render_params(cx).cell; });
  const kivoui::Vec2 word{row_left(*scene, *output) + 1.5f * cell.width, *output - 4};
  v.send(kivoui::event::LeftMouseDown{word, {}, 2});
  v.send(kivoui::event::LeftMouseUp{word, {}});
  kivoui::event::RightMouseDown right;
  right.position = word;
  right.click_count = 1;
  v.send(right);
  const kivoui::EntityId id = v.s.read().view().id();
  v.s.t.update([&](AppContext& cx) {
    cx.dispatch_action_any(v.s.window, {id}, TerminalAction(action::ContextMenu{action::menu_item::InsertSelectedText{}}));
  });
  v.s.t.app->run_until_idle();
  ASSERT_EQ(v.input_text(), "111");
  v.key("a", true);
  v.key("backspace");
  EXPECT_EQ(v.input_text(), "");
  v.type("ls");
  EXPECT_EQ(v.input_text(), "ls");
}

// A drag over the input's text selects it as it goes and ends as the primary selection; a
// shift-click extends the selection and sets the primary selection too.
TEST(BlockListElement, ADragInTheInputSelectsItsText) {
  SKIP_WITHOUT_BASH();
  ViewSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  v.type("abc defg");
  const auto scene = v.frame();
  std::optional<float> input;
  for (const auto& [y, text] : v.painted_rows_at(*scene, U"abcdefg ")) {
    if (text == "abc defg") input = y;
  }
  ASSERT_TRUE(input);
  const float x0 = row_left(*scene, *input);
  const auto editor = v.view().input();
  const auto selected = [&] {
    return v.s.t.app->read([&](const AppContext& cx) {
      return cx.read_view(cx.read_view(editor).editor()).selected_text(cx).value_or("");
    });
  };
  const kivoui::Vec2 start{x0 + 1, *input - 4};
  v.send(kivoui::event::LeftMouseDown{start, {}, 1});
  v.frame();
  v.send(kivoui::event::LeftMouseDragged{{x0 + 400, *input - 4}, {}});
  v.frame();
  EXPECT_EQ(selected(), "abc defg");
  v.send(kivoui::event::LeftMouseUp{{x0 + 400, *input - 4}, {}});
  EXPECT_EQ(selected(), "abc defg");
  EXPECT_EQ(clipboard(v, true), "abc defg");

  v.send(kivoui::event::LeftMouseDown{start, {}, 1});
  v.send(kivoui::event::LeftMouseUp{start, {}});
  v.frame();
  EXPECT_EQ(selected(), "");
  kivoui::event::LeftMouseDown shift_click{{x0 + 400, *input - 4}, {}, 1};
  shift_click.modifiers.shift = true;
  v.send(shift_click);
  v.send(kivoui::event::LeftMouseUp{{x0 + 400, *input - 4}, {}});
  EXPECT_EQ(selected(), "abc defg");
  v.s.t.update([](AppContext& cx) { cx.platform().clipboard().write_to_selection({"before", std::nullopt, std::nullopt}); });
  v.send(kivoui::event::LeftMouseDown{start, {}, 1});
  v.send(kivoui::event::LeftMouseUp{start, {}});
  v.send(shift_click);
  v.send(kivoui::event::LeftMouseUp{{x0 + 400, *input - 4}, {}});
  EXPECT_EQ(clipboard(v, true), "abc defg");
}

// A full-screen program that takes no mouse: a drag selects its text (the finished drag is the
// primary selection, Ctrl+Shift+C copies it); a double click picks a word, and the right-click
// menu offers to copy it. Shift keeps the same with a program that takes the mouse.
// While a command runs, Ctrl-C with text dragged over in its output copies the text and the
// program hears nothing; the next Ctrl-C, with nothing selected, interrupts it.
TEST(BlockListElement, CtrlCWithDraggedTextCopiesItAndSendsNoInterrupt) {
  SKIP_WITHOUT_BASH();
  ViewSession v;
  add_word_rules(v);
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  const std::string command = "echo grab-me-word; sleep 100";
  v.s.with_manager([&](TerminalManager& m) { m.execute_command(command); });
  std::optional<float> row;
  ASSERT_TRUE(v.s.run_until([&] {
    if (!v.owns_keys(command)) return false;
    for (const auto& [y, text] : v.painted_rows_at(*v.frame(), U"grabmewod-"))
      if (text == "grab-me-word") row = y;
    return row.has_value();
  }));
  const auto scene = v.frame();
  const float x0 = row_left(*scene, *row);
  const auto cell = v.s.t.app->read([&](const AppContext& cx) { return v.view().render_params(cx).cell; });
  const auto at = [&](float column) { return kivoui::Vec2{x0 + column * cell.width, *row - 4}; };
  v.send(kivoui::event::LeftMouseDown{at(0.2f), {}, 1});
  v.send(kivoui::event::LeftMouseDragged{at(6), {}});
  v.send(kivoui::event::LeftMouseDragged{at(11.8f), {}});
  v.send(kivoui::event::LeftMouseUp{at(11.8f), {}});

  v.key("c", true);
  EXPECT_EQ(clipboard(v, false), "grab-me-word");
  // No interrupt was written: keys typed after it are echoed by the terminal with no "^C" before
  // them, and the command still runs.
  v.type("zz");
  const auto output = [&] {
    return v.s.locked([](auto&, const model::blocks::BlockList& list) { return list.blocks().back().full_text(5); });
  };
  ASSERT_TRUE(v.s.run_until([&] { return output().find("zz") != std::string::npos; })) << output();
  EXPECT_EQ(output().find("^C"), std::string::npos) << output();
  EXPECT_TRUE(v.state_of(command, BlockState::Executing));
  v.key("c", true);
  ASSERT_TRUE(v.s.run_until([&] { return v.state_of(command, BlockState::DoneWithExecution); }, 5s));
  EXPECT_EQ(v.exit_code_of(command), 130);
}

TEST(BlockListElement, TheTextOfAFullScreenProgramIsSelectedWithTheMouse) {
  SKIP_WITHOUT_BASH();
  for (const bool takes_mouse : {false, true}) {
    SCOPED_TRACE(takes_mouse ? "the program takes the mouse" : "the program takes no mouse");
    ViewSession v;
    add_word_rules(v);
    ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
    v.frame();
    const std::string modes = takes_mouse ? "\\e[?1000h\\e[?1006h" : "";
    v.s.with_manager([&](TerminalManager& m) {
      m.execute_command("printf '\\e[?1049h" + modes + "\\e[H%s' 'alpha beta gamma'; read -r _");
    });
    std::optional<float> row;
    ASSERT_TRUE(v.s.run_until([&] {
      if (!v.s.locked([](const auto& model, auto&) { return model.is_alt_screen_active(); })) return false;
      // The blanks are glyphs of no letter.
      for (const auto& [y, text] : v.painted_rows_at(*v.frame(), U"alphbetgm"))
        if (text == "alpha?beta?gamma") row = y;
      return row.has_value();
    }, 10s));
    v.s.t.app->run_until_idle();
    const auto scene = v.frame();
    const float x0 = row_left(*scene, *row);
    const auto cell = v.s.t.app->read([&](const AppContext& cx) { return v.view().render_params(cx).cell; });
    const auto at = [&](float column) { return kivoui::Vec2{x0 + column * cell.width, *row - 4}; };
    kivoui::event::ModifiersState shift;
    shift.shift = takes_mouse;

    v.send(kivoui::event::LeftMouseDown{at(0.2f), shift, 1});
    v.send(kivoui::event::LeftMouseDragged{at(5), shift});
    v.send(kivoui::event::LeftMouseDragged{at(9.8f), shift});
    v.send(kivoui::event::LeftMouseUp{at(9.8f), shift});
    EXPECT_EQ(clipboard(v, true), "alpha beta");
    v.key("C", true, true);
    EXPECT_EQ(clipboard(v, false), "alpha beta");

    kivoui::event::LeftMouseDown twice{at(12.5f), shift, 2};
    v.send(kivoui::event::LeftMouseDown{at(12.5f), shift, 1});
    v.send(kivoui::event::LeftMouseUp{at(12.5f), shift});
    v.send(twice);
    v.send(kivoui::event::LeftMouseUp{at(12.5f), shift});
    EXPECT_EQ(clipboard(v, true), "gamma");
    v.frame();
    kivoui::event::RightMouseDown right;
    right.position = at(12.5f);
    right.shift = takes_mouse;
    right.click_count = 1;
    v.send(right);
    const auto entries = v.view().context_menu_entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front().label, "Copy");
  }
}

}  // namespace
}  // namespace kivo::terminal::view

namespace kivo::terminal::view {
namespace {

constexpr std::u32string_view printable =
    U" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";

// Without the blanks, which a text element may draw as no glyph at all.
std::string squeezed(std::string text) {
  std::erase(text, ' ');
  return text;
}

// The prompt the block that ran `command` kept, as the header draws it.
std::optional<std::string> kept_prompt(ViewSession& v, std::string_view command) {
  return v.s.locked([&](auto&, const model::blocks::BlockList& list) -> std::optional<std::string> {
    for (const auto& b : list.blocks()) {
      if (b.command_text() != command || !b.prompt_snapshot) continue;
      const auto snapshot = context_chips::PromptSnapshot::from_block_snapshot(*b.prompt_snapshot);
      if (snapshot) return context_chips::line_text(context_chips::prompt_line(*snapshot, {}));
    }
    return std::nullopt;
  });
}

// A finished block shows, on the row above its command, the prompt it was run at, and after
// the command how long it ran; the block at the prompt and a running block show none.
TEST(BlockListElement, AFinishedBlockShowsItsPromptAndHowLongItRan) {
  SKIP_WITHOUT_BASH();
  ViewSession v([](local_tty::TerminalManagerOptions& options) { options.honor_ps1 = false; });
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  ASSERT_TRUE(v.s.run("echo hello"));
  ASSERT_TRUE(v.s.run("sleep 0.3"));
  const auto kept = kept_prompt(v, "sleep 0.3");
  ASSERT_TRUE(kept) << "the block keeps the prompt its command ran at";
  ASSERT_FALSE(squeezed(*kept).empty());

  const auto rows = v.painted_rows_at(*v.frame(), printable, 4);
  const auto at = [&](const std::function<bool(const std::string&)>& match) {
    return std::find_if(rows.begin(), rows.end(), [&](const auto& row) { return match(squeezed(row.second)); });
  };
  const auto command = at([](const std::string& r) { return r.starts_with("sleep0.3("); });
  ASSERT_NE(command, rows.end()) << testing::PrintToString(rows);
  const std::string label = squeezed(command->second).substr(std::string("sleep0.3").size());
  // Slept 0.3 s, in the seconds-only form. The start is taken when the terminal reads the shell's
  // report of it, which a loaded machine reads a few milliseconds late, so a little less shows too.
  ASSERT_TRUE(label.starts_with("(") && label.ends_with("s)")) << label;
  const double seconds = std::strtod(label.c_str() + 1, nullptr);
  EXPECT_GE(seconds, 0.25) << label;
  EXPECT_LT(seconds, 0.6) << label;
  // The prompt on the row above, a whole line above it: the block made room for it.
  ASSERT_NE(command, rows.begin());
  const auto prompt = std::prev(command);
  EXPECT_EQ(squeezed(prompt->second), squeezed(*kept));
  const float line = v.s.params().cell.line_height > 0 ? v.s.params().cell.line_height : 14;
  EXPECT_GE(command->first - prompt->first, line * 0.9f);
  const auto echo = at([](const std::string& r) { return r.starts_with("echohello("); });
  ASSERT_NE(echo, rows.end());
  EXPECT_EQ(squeezed(std::prev(echo)->second), squeezed(*kept));

  // A running command has no header yet.
  v.s.with_manager([](local_tty::TerminalManager& m) { m.execute_command("sleep 5"); });
  ASSERT_TRUE(v.s.run_until([&] { return v.state_of("sleep 5", BlockState::Executing); }));
  const auto running = v.painted_rows_at(*v.frame(), printable, 4);
  const auto sleeping = std::find_if(running.begin(), running.end(),
                                     [](const auto& row) { return squeezed(row.second).starts_with("sleep5"); });
  ASSERT_NE(sleeping, running.end());
  EXPECT_EQ(squeezed(sleeping->second), "sleep5");
  ASSERT_NE(sleeping, running.begin());
  EXPECT_NE(squeezed(std::prev(sleeping)->second), squeezed(*kept));
  v.key("c", true);
}

// Scrolled into a long output, the command pinned at the top keeps its prompt and label.
TEST(BlockListElement, TheStickyCommandKeepsItsHeader) {
  SKIP_WITHOUT_BASH();
  ViewSession v([](local_tty::TerminalManagerOptions& options) { options.honor_ps1 = false; });
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  ASSERT_TRUE(v.s.run("seq 1 300"));
  const auto kept = kept_prompt(v, "seq 1 300");
  ASSERT_TRUE(kept);
  v.frame();
  v.wheel(150);
  const auto scene = v.frame();
  const auto digits = v.digit_rows(*scene);
  ASSERT_FALSE(digits.empty());
  EXPECT_GT(std::stoi(digits.front()), 20) << "the output's start is scrolled out of view";
  // Output rows scroll under the pinned header, so rows are told apart by their exact height; the
  // label's glyphs may stand a fraction of a pixel off the grid's.
  const auto rows = v.painted_rows_at(*scene, printable);
  const auto command = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return squeezed(r.second) == "seq1300"; });
  ASSERT_NE(command, rows.end()) << testing::PrintToString(rows);
  EXPECT_LT(command->first, 100) << "pinned at the top";
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const auto& r) {
    const std::string text = squeezed(r.second);
    return std::abs(r.first - command->first) < 1 && text.starts_with("(0.") && text.ends_with("s)");
  })) << testing::PrintToString(rows);
  // Its prompt on the row above, in the pinned header too.
  const float line = v.s.params().cell.line_height > 0 ? v.s.params().cell.line_height : 14;
  EXPECT_TRUE(std::any_of(rows.begin(), command, [&](const auto& r) {
    return squeezed(r.second) == squeezed(*kept) && r.first > command->first - 2.5f * line;
  })) << testing::PrintToString(rows);
}

// A command that leaves no room for its run time in the pane: the pinned header cuts the command
// with an ellipsis and keeps the whole run time inside the pane.
TEST(BlockListElement, ThePinnedHeaderCutsTheCommandToKeepTheWholeRunTimeInThePane) {
  SKIP_WITHOUT_BASH();
  ViewSession v([](local_tty::TerminalManagerOptions& options) { options.honor_ps1 = false; });
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  const std::uint64_t columns = v.s.locked([](auto&, const model::blocks::BlockList& list) {
    return list.active_block().command_grid().grid().columns();
  });
  // The command ends two cells before the pane's edge.
  const std::string start = "seq 1 300 #";
  ASSERT_GT(columns, start.size() + 10);
  const std::string command = start + std::string(columns - 2 - start.size(), 'x');
  ASSERT_TRUE(v.s.run(command));
  v.frame();
  v.wheel(150);
  const auto scene = v.frame();
  const auto rows = v.painted_rows_at(*scene, printable);
  const auto pinned = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.second.find("#xxxx") != std::string::npos; });
  ASSERT_NE(pinned, rows.end()) << testing::PrintToString(rows);
  ASSERT_LT(pinned->first, 100) << "pinned at the top";

  // The glyphs on the pinned command's row, left to right, with the ellipsis told apart.
  kivoui::fonts::Cache& fonts = v.s.t.app->read([](const AppContext& cx) -> kivoui::fonts::Cache& { return cx.font_cache(); });
  std::vector<std::pair<float, char32_t>> glyphs;
  for (const auto& layer : scene->layers()) {
    for (const auto& glyph : layer.glyphs) {
      if (std::abs(glyph.position.y - pinned->first) >= 1) continue;
      char32_t c = 0;
      for (const char32_t candidate : {U'\u2026', U'(', U')', U's'}) {
        const auto g = fonts.glyph_for_char(glyph.glyph_key.font_id, candidate, false);
        if (g && g->second == glyph.glyph_key.glyph_id) c = candidate;
      }
      glyphs.emplace_back(glyph.position.x, c);
    }
  }
  std::sort(glyphs.begin(), glyphs.end());
  const auto ellipsis = std::find_if(glyphs.begin(), glyphs.end(), [](const auto& g) { return g.second == U'\u2026'; });
  ASSERT_NE(ellipsis, glyphs.end()) << "the command is cut with an ellipsis";
  ASSERT_GE(glyphs.size(), 2u);
  const auto close = glyphs.back();
  EXPECT_EQ(close.second, U')') << "the run time ends the row";
  const float cell = v.s.params().cell.width;
  EXPECT_LE(close.first + cell, 800.0f) << "the whole run time lies inside the pane";
  EXPECT_TRUE(std::any_of(ellipsis, glyphs.end(), [](const auto& g) { return g.second == U'('; }));
}

// A shell that draws its own prompt keeps drawing it in the block: no header, no label.
TEST(BlockListElement, ABlockWithTheShellsOwnPromptGetsNoHeader) {
  SKIP_WITHOUT_BASH();
  ViewSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  ASSERT_TRUE(v.s.run("sleep 0.1"));
  const auto rows = v.painted_rows(*v.frame(), printable);
  const auto command = std::find_if(rows.begin(), rows.end(), [](const std::string& r) {
    return squeezed(r).find("sleep0.1") != std::string::npos;
  });
  ASSERT_NE(command, rows.end());
  EXPECT_TRUE(squeezed(*command).ends_with("sleep0.1")) << *command;
}

// Resting the pointer on a block's run time shows, after a moment, when the command started and
// when it completed.
TEST(BlockListElement, RestingOnTheRunTimeShowsWhenTheCommandStartedAndCompleted) {
  SKIP_WITHOUT_BASH();
  ViewSession v([](local_tty::TerminalManagerOptions& options) { options.honor_ps1 = false; });
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  ASSERT_TRUE(v.s.run("sleep 0.2"));
  const auto scene = v.frame();
  const auto rows = v.painted_rows_at(*scene, printable, 4);
  const auto command = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return squeezed(r.second).starts_with("sleep0.2("); });
  ASSERT_NE(command, rows.end()) << testing::PrintToString(rows);
  // The label's last glyph: the rightmost on the command's row.
  float right = 0;
  for (const auto& layer : scene->layers())
    for (const auto& glyph : layer.glyphs)
      if (std::abs(glyph.position.y - command->first) < 4) right = std::max(right, glyph.position.x);
  ASSERT_GT(right, 0);
  const kivoui::Vec2 over{right - 3, command->first - 4};
  const auto tooltip = [&] {
    for (const auto& [y, text] : v.painted_rows_at(*v.frame(), printable, 0, true)) {
      if (squeezed(text).starts_with("Startedat:")) return true;
    }
    return false;
  };
  v.send(kivoui::event::MouseMoved{over});
  EXPECT_FALSE(tooltip()) << "shown before the pointer rested";
  // The pointer rests there, moving by a pixel now and then.
  float nudge = 0;
  EXPECT_TRUE(v.s.run_until([&] {
    nudge = nudge == 0 ? 1 : 0;
    v.send(kivoui::event::MouseMoved{{over.x + nudge, over.y}});
    return tooltip();
  }, 5s));
  const auto overlay = v.painted_rows_at(*v.frame(), printable, 0, true);
  EXPECT_TRUE(std::any_of(overlay.begin(), overlay.end(), [](const auto& r) { return squeezed(r.second).starts_with("Completedat:"); }))
      << testing::PrintToString(overlay);
}

// Moving the selection to the next block scrolls only when that block starts off screen; past
// the newest block, whose end is on screen, the input takes the keys again.
TEST(BlockListElement, TheNextBlockScrollsIntoViewOnlyWhenItStartsOffScreen) {
  SKIP_WITHOUT_BASH();
  ViewSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  ASSERT_TRUE(v.s.run("seq 1 300"));
  ASSERT_TRUE(v.s.run("echo 71"));
  ASSERT_TRUE(v.s.run("echo 72"));
  v.frame();
  const auto act = [&](TerminalAction a) {
    const kivoui::EntityId id = v.s.read().view().id();
    v.s.t.update([&](AppContext& cx) { cx.dispatch_action_any(v.s.window, {id}, a); });
    v.frame();
  };
  const auto selected = [&] {
    const auto& ranges = v.view().selected_blocks();
    return ranges.empty() ? std::optional<std::size_t>() : std::optional<std::size_t>(ranges.back().last.value);
  };
  for (int i = 0; i < 3; ++i) act(TerminalAction(action::SelectPriorBlock{}));
  ASSERT_TRUE(selected());
  const std::size_t seq = *selected();
  // The long block's top is shown: the short ones after it are below the screen.
  EXPECT_EQ(v.digit_rows(*v.frame()).front(), "1");
  act(TerminalAction(action::SelectNextBlock{}));
  EXPECT_EQ(selected(), seq + 1);
  const ScrollPosition at_71 = v.view().scroll_position();
  EXPECT_NE(at_71, (ScrollPosition{scroll_position::FixedAtPosition{ScrollTop{0}}}));
  // The next one starts on screen: nothing moves.
  act(TerminalAction(action::SelectNextBlock{}));
  EXPECT_EQ(selected(), seq + 2);
  EXPECT_EQ(v.view().scroll_position(), at_71);
  act(TerminalAction(action::SelectNextBlock{}));
  EXPECT_EQ(selected(), std::nullopt);
}

}  // namespace
}  // namespace kivo::terminal::view
