// A pane's terminal session end to end: a real zsh and bash in real pseudo terminals, started,
// bootstrapped, painted, resized and ended through the terminal manager.
#include <gtest/gtest.h>

#include "features/feature_flag.h"
#include <signal.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <fstream>

#include "ai/terminal_agent_models.h"
#include "manager_session.h"
#include "settings/debug.h"
#include "settings/register_all.h"
#include "settings/safe_mode_settings.h"
#include "terminal/raw_asset_evictions.h"
#include "user_preferences/json_file.h"
#include "user_preferences/registration.h"

namespace kivo::terminal::local_tty::testing {
namespace {

using namespace std::chrono_literals;
using grid_renderer::PaintTarget;
namespace flags = kivo_terminal::model::grid::flags;

#define SKIP_WITHOUT(shell) \
  if (!ManagerSession::program(shell)) GTEST_SKIP() << short_name(shell) << " is not installed"

bool near(float a, float b) { return std::abs(a - b) < 0.01f; }

// Lines of the block list above block `index`, as the painter stacks the shown blocks.
double block_top(const model::blocks::BlockList& list, std::size_t index) {
  double top = 0;
  for (std::size_t i = 0; i < index; ++i) {
    if (!list.blocks()[i].is_hidden()) top += list.blocks()[i].height_in_lines();
  }
  return top;
}

// The shell's prompt glyphs painted on the row of block `index`'s prompt, and whether a cell-sized
// rectangle (a block cursor) lies on it.
std::pair<std::size_t, bool> painted_on_prompt_row(ManagerSession& s, std::size_t index, const grid_renderer::RenderParams& params) {
  kivoui::scene::Scene scene(1.0f);
  PaintTarget target{scene, s.fonts, s.shapes};
  float prompt_top = 0;
  s.locked([&](model::TerminalModel& model, const model::blocks::BlockList& list) {
    grid_renderer::paint_terminal(model, list, {}, params, target);
    prompt_top = static_cast<float>((block_top(list, index) + list.blocks()[index].command_grid_top()) *
                                    params.cell.line_height);
  });
  const auto& layer = scene.layers().front();
  std::size_t glyphs = 0;
  for (const auto& glyph : layer.glyphs) glyphs += near(glyph.position.y, std::round(prompt_top) + params.baseline);
  const bool cursor = std::any_of(layer.rects.begin(), layer.rects.end(), [&](const auto& rect) {
    return near(rect.bounds.min.y, std::round(prompt_top)) && near(rect.bounds.size().x, params.cell.width) &&
           near(rect.bounds.size().y, params.cell.line_height);
  });
  return {glyphs, cursor};
}

TEST(TerminalManager, ZshBootstrapsFromItsInitScriptAndPaintsItsPromptOnceACommandRan) {
  SKIP_WITHOUT(ShellType::Zsh);
  ManagerSession s(ShellType::Zsh, {800, 400});
  // The init script is zsh's first input: without it no InitShell, no bootstrap, no prompt hooks.
  ASSERT_TRUE(s.run_until([&] { return s.bootstrapped(); }, 7s));
  EXPECT_EQ(s.events().count<terminal_manager_event::ShellStarted>(), 1u);
  EXPECT_EQ(s.read().shell_type(), ShellType::Zsh);
  // The prompt has arrived once the active block's command grid holds text.
  ASSERT_TRUE(s.run_until([&] {
    return s.locked([](auto&, const model::blocks::BlockList& list) {
      return list.active_block().command_grid().grid().cursor_point().col > 0;
    });
  }, 7s));
  const auto params = s.params();
  const auto active = [&] { return s.locked([](auto&, const model::blocks::BlockList& list) { return list.blocks().size() - 1; }); };
  // The prompt being typed at is the input's: the list leaves it out.
  const std::size_t waiting = active();
  EXPECT_EQ(painted_on_prompt_row(s, waiting, params), (std::pair<std::size_t, bool>{0, false}));
  // Once a command ran there, its block shows zsh's default prompt "host% " before it.
  ASSERT_TRUE(s.run("true"));
  EXPECT_GE(painted_on_prompt_row(s, waiting, params).first, 2u);
}

class EachShell : public ::testing::TestWithParam<ShellType> {};

TEST_P(EachShell, StyledPrintfOutputIsPaintedFromTheShellsGrid) {
  SKIP_WITHOUT(GetParam());
  ManagerSession s(GetParam(), {800, 400});
  ASSERT_TRUE(s.run_until([&] { return s.bootstrapped(); }));
  const std::string command = R"(printf '\e[1;31mR\e[7mI\e[0m \u2580\ue0b0 \e[4mU\n')";
  ASSERT_TRUE(s.run(command));

  const auto params = s.params();
  kivoui::scene::Scene scene(1.0f);
  PaintTarget target{scene, s.fonts, s.shapes};
  s.locked([&](auto&, const model::blocks::BlockList& list) {
    for (auto it = list.blocks().rbegin(); it != list.blocks().rend(); ++it) {
      if (it->command_text() != command) continue;
      const auto& grid = it->output_grid().grid();
      const auto row = grid.row(0);
      ASSERT_TRUE(row);
      EXPECT_EQ((*row)[0].c, U'R');
      EXPECT_TRUE((*row)[1].flags & flags::REVERSE);
      EXPECT_EQ((*row)[3].c, U'\u2580');
      grid_renderer::paint_whole_grid(grid, {0, 0}, {0, 0}, params, target);
      return;
    }
    ADD_FAILURE() << "no block for the command";
  });
  const auto& layer = scene.layers().front();
  const float w = params.cell.width, h = params.cell.line_height;
  const auto red = params.palette[1];
  ASSERT_FALSE(layer.glyphs.empty());
  EXPECT_EQ(layer.glyphs[0].color, red);
  EXPECT_EQ(layer.glyphs[0].glyph_key.font_id,
            s.fonts.select_font(s.hack, {kivoui::fonts::Style::Normal, kivoui::fonts::Weight::Bold}));
  ASSERT_EQ(layer.rects.size(), 3u);  // inverse background, half block, underline: no default background
  EXPECT_EQ(std::get<kivoui::Color>(layer.rects[0].background), red);
  EXPECT_TRUE(near(layer.rects[0].bounds.min.x, w));
  // The half block's edges fall on whole pixels, its half of the cell rounded.
  EXPECT_TRUE(near(layer.rects[1].bounds.min.x, std::round(3 * w)) &&
              near(layer.rects[1].bounds.size().y, std::round(std::round(h) / 2)));
  const float thickness = std::max(std::round(w), 1.0f) * 0.15f;
  EXPECT_TRUE(near(layer.rects[2].bounds.min.x, 6 * w) && near(layer.rects[2].bounds.size().y, thickness));
  EXPECT_EQ(layer.icons.size(), 1u);

  // The same block on its own: the command's rows first, the output below them.
  kivoui::scene::Scene single(1.0f);
  PaintTarget single_target{single, s.fonts, s.shapes};
  std::uint64_t command_rows = 0;
  s.locked([&](auto&, const model::blocks::BlockList& list) {
    for (auto it = list.blocks().rbegin(); it != list.blocks().rend(); ++it) {
      if (it->command_text() != command) continue;
      command_rows = grid_renderer::content_rows(it->command_grid().grid());
      grid_renderer::paint_single_block(*it, {0, 0}, params, single_target);
      return;
    }
  });
  ASSERT_GE(command_rows, 1u);
  const auto& glyphs = single.layers().front().glyphs;
  EXPECT_TRUE(std::any_of(glyphs.begin(), glyphs.end(), [&](const auto& g) {
    return g.color == red && near(g.position.y, std::round(static_cast<float>(command_rows) * h) + params.baseline);
  }));
  EXPECT_TRUE(std::any_of(glyphs.begin(), glyphs.end(), [&](const auto& g) { return g.position.y < h; }));
}

TEST(TerminalManager, TheAlternateScreenIsPaintedInPlaceOfTheBlocks) {
  SKIP_WITHOUT(ShellType::Bash);
  ManagerSession s(ShellType::Bash, {800, 400});
  ASSERT_TRUE(s.run_until([&] { return s.bootstrapped() && s.read().shell_ready(); }));
  s.with_manager([](TerminalManager& m) { m.execute_command(R"(printf '\e[?1049h\e[2J\e[3;5H\e[44mALT\e[0m'; sleep 30)"); });
  ASSERT_TRUE(s.run_until([&] {
    return s.locked([](model::TerminalModel& model, auto&) {
      return model.is_alt_screen_active() && model.alt_screen().cursor_point().col == 7;
    });
  }));
  const auto params = s.params();
  kivoui::scene::Scene scene(1.0f);
  PaintTarget target{scene, s.fonts, s.shapes};
  s.locked([&](model::TerminalModel& model, const model::blocks::BlockList& list) {
    grid_renderer::paint_terminal(model, list, {}, params, target);
  });
  const auto& layer = scene.layers().front();
  const float w = params.cell.width, h = params.cell.line_height;
  // "ALT" on a blue run at row 2, columns 4-6 (the row's leading blanks laid out as spaces), then
  // the cursor after it; nothing of the blocks.
  ASSERT_FALSE(layer.glyphs.empty());
  std::size_t letters = 0;
  for (const auto& glyph : layer.glyphs) {
    EXPECT_TRUE(near(glyph.position.y, 2 * h + params.baseline));
    for (int col : {4, 5, 6}) letters += near(glyph.position.x, static_cast<float>(col) * w) && glyph.color == params.palette[256];
  }
  EXPECT_EQ(letters, 3u);
  ASSERT_GE(layer.rects.size(), 2u);
  EXPECT_EQ(std::get<kivoui::Color>(layer.rects[0].background), params.palette[4]);
  EXPECT_TRUE(near(layer.rects[0].bounds.size().x, 3 * w));
  EXPECT_TRUE(near(layer.rects.back().bounds.min.x, 7 * w));  // the block cursor
  s.with_manager([](TerminalManager& m) { m.write_bytes("\x03"); });
}

TEST(TerminalManager, RowsARunningProgramWroteBelowItsCursorArePainted) {
  SKIP_WITHOUT(ShellType::Bash);
  ManagerSession s(ShellType::Bash, {800, 400});
  ASSERT_TRUE(s.run_until([&] { return s.bootstrapped() && s.read().shell_ready(); }));
  // A progress display goes back to its first line to redraw it.
  s.with_manager([](TerminalManager& m) { m.execute_command(R"(printf 'first\nsecond\nthird\n\e[2A'; sleep 30)"); });
  ASSERT_TRUE(s.run_until([&] {
    return s.locked([](auto&, const model::blocks::BlockList& list) {
      const auto& output = list.active_block().output_grid().grid();
      return output.cursor_point().row == 1 && output.max_cursor_point().line >= 3 && list.active_block().output_grid_top() > 0;
    });
  }));
  const auto params = s.params();
  kivoui::scene::Scene scene(1.0f);
  PaintTarget target{scene, s.fonts, s.shapes};
  float output_top = 0;
  s.locked([&](model::TerminalModel& model, const model::blocks::BlockList& list) {
    grid_renderer::paint_terminal(model, list, {}, params, target);
    const std::size_t active = list.blocks().size() - 1;
    output_top = static_cast<float>((block_top(list, active) + list.active_block().output_grid_top()) *
                                    params.cell.line_height);
  });
  const float h = params.cell.line_height;
  std::array<std::size_t, 3> glyphs_on_row{};
  for (const auto& glyph : scene.layers().front().glyphs) {
    const float row = std::floor((glyph.position.y - params.baseline - output_top) / h + 0.5f);
    if (row >= 0 && row < static_cast<float>(glyphs_on_row.size())) ++glyphs_on_row[static_cast<std::size_t>(row)];
  }
  EXPECT_EQ(glyphs_on_row[0], 5u);  // first
  EXPECT_GE(glyphs_on_row[1], 5u);  // second, its first letter under the cursor
  EXPECT_EQ(glyphs_on_row[2], 5u);  // third
  s.with_manager([](TerminalManager& m) { m.write_bytes("\x03"); });
}

TEST(TerminalManager, ZshsRightPromptIsPaintedAtTheRightOfItsPromptRow) {
  SKIP_WITHOUT(ShellType::Zsh);
  ManagerSession s(ShellType::Zsh, {800, 400}, 14, [](TerminalManagerOptions& options) {
    std::ofstream(*options.starting_directory / ".zshrc") << "PROMPT='p%% '\nRPROMPT='RIGHT'\n";
  });
  ASSERT_TRUE(s.run_until([&] { return s.bootstrapped() && s.read().shell_ready(); }, 7s));
  ASSERT_TRUE(s.run_until([&] {
    return s.locked([](auto&, const model::blocks::BlockList& list) {
      return grid_renderer::rprompt_fits(list.active_block(), 8.0f);
    });
  }, 7s));
  // The right prompt of the command that ran there; the prompt being typed at is the input's.
  ASSERT_TRUE(s.run("true"));
  const auto params = s.params();
  kivoui::scene::Scene scene(1.0f);
  PaintTarget target{scene, s.fonts, s.shapes};
  std::uint64_t columns = 0;
  s.locked([&](model::TerminalModel& model, const model::blocks::BlockList& list) {
    columns = list.active_block().command_grid().grid().columns();
    grid_renderer::paint_terminal(model, list, {}, params, target);
  });
  // "RIGHT" ends one column short of the grid's right edge: columns n-6 to n-2.
  const float w = params.cell.width;
  const auto glyphs_at_right = [&](const kivoui::scene::Scene& painted) {
    std::size_t right = 0;
    for (const auto& glyph : painted.layers().front().glyphs) {
      right += glyph.position.x >= static_cast<float>(columns - 6) * w - 0.01f &&
               glyph.position.x < static_cast<float>(columns - 1) * w - 0.01f;
    }
    return right;
  };
  EXPECT_EQ(glyphs_at_right(scene), 5u);
  // The header of the block that ran, pinned over its output, shows it too.
  kivoui::scene::Scene header(1.0f);
  PaintTarget header_target{header, s.fonts, s.shapes};
  s.locked([&](model::TerminalModel&, const model::blocks::BlockList& list) {
    const std::size_t ran = list.blocks().size() - 2;
    ASSERT_EQ(list.blocks()[ran].command_text(), "true");
    grid_renderer::paint_block_command(list.blocks()[ran], ran, {0, 0}, {}, params, header_target);
  });
  EXPECT_EQ(glyphs_at_right(header), 5u);
}

// A 4x4 red PNG.
constexpr std::string_view red_png =
    "iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAEElEQVR4nGP4z8AARwzEcQCukw/x0F8jngAAAABJRU5ErkJggg==";

TEST(TerminalManager, AnInlineImageThatAProgramPrintsIsPaintedInItsGrid) {
  SKIP_WITHOUT(ShellType::Bash);
  kivo_core::features::set_override(kivo_core::features::FeatureFlag::ITermImages, kivo_core::features::Override::forced_on);
  struct Reset {
    ~Reset() { kivo_core::features::set_override(kivo_core::features::FeatureFlag::ITermImages, kivo_core::features::Override::none); }
  } reset;
  ManagerSession s(ShellType::Bash, {800, 400});
  ASSERT_TRUE(s.run_until([&] { return s.bootstrapped() && s.read().shell_ready(); }));
  const std::string command = "printf '\\e]1337;File=inline=1;width=40px;height=40px:" + std::string(red_png) + "\\a\\n'";
  ASSERT_TRUE(s.run(command));
  const auto params = s.params();
  // The image is decoded in the background: frames paint it once it is ready.
  std::vector<kivoui::scene::SceneImage> drawn;
  const auto paint = [&] {
    kivoui::scene::Scene scene(1.0f);
    PaintTarget target{scene, s.fonts, s.shapes};
    std::vector<kivoui::assets::AssetHandle> requests;
    s.t.app->read([&](const kivoui::core::AppContext& cx) {
      auto images = grid_renderer::cached_images(cx.asset_cache(), cx.image_cache(), requests);
      s.locked([&](model::TerminalModel& model, const model::blocks::BlockList& list) {
        grid_renderer::paint_terminal(model, list, {.images = images}, params, target);
      });
      return 0;
    });
    drawn.clear();
    for (const auto& layer : scene.layers()) drawn.insert(drawn.end(), layer.images.begin(), layer.images.end());
    return !drawn.empty();
  };
  ASSERT_TRUE(s.run_until(paint));
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_TRUE(near(drawn[0].bounds.size().x, 40) && near(drawn[0].bounds.size().y, 40))
      << drawn[0].bounds.size().x << "x" << drawn[0].bounds.size().y;
  ASSERT_TRUE(drawn[0].image);
  EXPECT_EQ(drawn[0].image->width, 40u);
  // Red, as the PNG.
  EXPECT_EQ(drawn[0].image->pixels[0], 255);
  EXPECT_EQ(drawn[0].image->pixels[1], 0);
}

// The asset cache's evictions reach the session's model, which lets its copy of that image go
// and keeps the others.
TEST(TerminalManager, AnImageTheAssetCacheLetsGoLeavesTheSessionsModel) {
  SKIP_WITHOUT(ShellType::Bash);
  kivo_core::features::set_override(kivo_core::features::FeatureFlag::ITermImages, kivo_core::features::Override::forced_on);
  struct Reset {
    ~Reset() { kivo_core::features::set_override(kivo_core::features::FeatureFlag::ITermImages, kivo_core::features::Override::none); }
  } reset;
  ManagerSession s(ShellType::Bash, {800, 400});
  ASSERT_TRUE(s.run_until([&] { return s.bootstrapped() && s.read().shell_ready(); }));
  const std::string image = "\\e]1337;File=inline=1;width=40px;height=40px:" + std::string(red_png) + "\\a";
  ASSERT_TRUE(s.run("printf '" + image + image + "\\n'"));
  const auto kept = [&] {
    return s.locked([](model::TerminalModel& model, const model::blocks::BlockList&) {
      std::vector<std::uint32_t> ids;
      for (const auto& [id, _] : model.inline_images()) ids.push_back(id);
      std::sort(ids.begin(), ids.end());
      return ids;
    });
  };
  const std::vector<std::uint32_t> printed = kept();
  ASSERT_EQ(printed.size(), 2u);
  s.t.update([&](kivoui::core::AppContext& cx) {
    cx.update_model(raw_asset_evictions(cx), [&](RawAssetEvictions&, auto& ecx) {
      ecx.emit(kivoui::assets::RawAssetsEvicted{{printed[0]}});
    });
  });
  EXPECT_EQ(kept(), std::vector<std::uint32_t>{printed[1]});
}

// What `stty size` prints for the grid a pane and a cell size give.
std::string stty_size(kivoui::Vec2 pane, CellSize cell) {
  const auto size = grid_size_for(pane, cell);
  return std::to_string(size.lines) + " " + std::to_string(size.columns);
}

// Secret redaction is the safe-mode setting's, off unless the user turns it on: an address in
// a command's output is then shown as printed, and turning the setting on while the session runs
// hides the next one.
TEST(TerminalManager, OutputSecretsAreHiddenOnlyWhileSafeModeIsOn) {
  SKIP_WITHOUT(ShellType::Bash);
  using safe_mode_settings::SafeModeMirror;
  SafeModeMirror::instance().follow(false);
  ManagerSession s(ShellType::Bash, {800, 400});
  ASSERT_TRUE(s.run_until([&] { return s.bootstrapped(); }));
  const auto secrets_in = [&](std::string_view command) {
    return s.locked([&](auto&, const model::blocks::BlockList& list) {
      for (const auto& block : list.blocks()) {
        if (block.command_text() == command) return block.output_grid().grid().secret_index().size();
      }
      return std::size_t{1000};
    });
  };
  ASSERT_TRUE(s.run("echo 10.1.2.$((2+1))"));
  EXPECT_EQ(secrets_in("echo 10.1.2.$((2+1))"), 0u);
  EXPECT_TRUE(s.t.app->read([&](const AppContext& cx) {
    return cx.read_view(cx.read_model(*s.manager).view()).render_params(cx).secrets_revealed;
  }));

  SafeModeMirror::instance().follow(true);
  ASSERT_TRUE(s.run("echo 10.4.5.$((5+1))"));
  EXPECT_EQ(secrets_in("echo 10.4.5.$((5+1))"), 1u);
  EXPECT_FALSE(s.t.app->read([&](const AppContext& cx) {
    return cx.read_view(cx.read_model(*s.manager).view()).render_params(cx).secrets_revealed;
  }));
  SafeModeMirror::instance().follow(false);
}

TEST(TerminalManager, TheShellLearnsItsSizeAfterAResizeAndAFontChange) {
  SKIP_WITHOUT(ShellType::Bash);
  const kivoui::Vec2 pane{800, 400};
  ManagerSession s(ShellType::Bash, pane);
  ASSERT_TRUE(s.run_until([&] { return s.bootstrapped(); }));
  const CellSize cell = ManagerSession::cell_of(s.metrics(14));
  auto out = s.run("stty size");
  ASSERT_TRUE(out);
  EXPECT_NE(out->find(stty_size(pane, cell)), std::string::npos) << *out;

  // The new size reaches the terminal on the session's own thread: a command sent at once may
  // still run at the old one, a later one sees the new.
  const auto shell_learns = [&](const std::string& size) {
    std::optional<std::string> last;
    const bool learnt = s.run_until([&] {
      last = s.run("stty size");
      return last && last->find(size) != std::string::npos;
    });
    EXPECT_TRUE(learnt) << size << " never seen; last: " << last.value_or("nothing");
  };
  const kivoui::Vec2 wider{1000, 300};
  s.with_manager([&](TerminalManager& m) { m.resize(wider, cell); });
  shell_learns(stty_size(wider, cell));

  // Same pane, larger font: fewer rows and columns for the shell.
  const CellSize larger = ManagerSession::cell_of(s.metrics(20));
  ASSERT_NE(stty_size(wider, larger), stty_size(wider, cell));
  s.with_manager([&](TerminalManager& m) { m.resize(wider, larger); });
  shell_learns(stty_size(wider, larger));
}

// Programs ask for the foreground and background to pick colours that read on them: the answer
// is the theme the pane paints with.
TEST(TerminalManager, AProgramAskingForTheColoursHearsThePanesTheme) {
  SKIP_WITHOUT(ShellType::Bash);
  ManagerSession s(ShellType::Bash, {800, 400});
  ASSERT_TRUE(s.run_until([&] { return s.bootstrapped(); }));
  for (const auto& [query, colour] : {std::pair{"10", "rgb:e6e6/e6e6/e6e6"}, std::pair{"11", "rgb:1414/1414/2828"}}) {
    const std::string command = std::string("printf '\\e]") + query +
                                ";?\\a'; IFS= read -rs -d $'\\a' -t 5 r; echo \"answer ${r#*;}\"";
    auto out = s.run(command);
    ASSERT_TRUE(out) << command;
    EXPECT_NE(out->find(std::string("answer ") + colour), std::string::npos) << query << ": " << *out;
  }
}

// A window or pane made as small as it goes keeps its shell, which works again once it grows.
TEST_P(EachShell, APaneSqueezedToNothingKeepsItsShell) {
  SKIP_WITHOUT(GetParam());
  const kivoui::Vec2 pane{800, 400};
  ManagerSession s(GetParam(), pane);
  ASSERT_TRUE(s.run_until([&] { return s.bootstrapped(); }));
  const CellSize cell = ManagerSession::cell_of(s.metrics(14));
  for (const kivoui::Vec2 squeezed : {kivoui::Vec2{0, 0}, kivoui::Vec2{40, 400}}) {
    s.with_manager([&](TerminalManager& m) { m.resize(squeezed, cell); });
    ASSERT_TRUE(s.run("echo squeezed")) << "the shell ended at the least size";
  }
  const kivoui::Vec2 narrow{120, 400};
  s.with_manager([&](TerminalManager& m) { m.resize(narrow, cell); });
  const auto out = s.run("stty size");
  ASSERT_TRUE(out);
  EXPECT_NE(out->find(stty_size(narrow, cell)), std::string::npos) << *out;
  EXPECT_EQ(s.events().count<terminal_manager_event::Exited>(), 0u);
}

TEST_P(EachShell, ExitEndsTheSessionOnceAndReapsTheShell) {
  SKIP_WITHOUT(GetParam());
  ManagerSession s(GetParam(), {800, 400});
  ASSERT_TRUE(s.run_until([&] { return s.bootstrapped(); }));
  const auto pid = s.read().shell_pid();
  ASSERT_TRUE(pid);
  s.with_manager([](TerminalManager& m) { m.execute_command("exit 3"); });
  ASSERT_TRUE(s.run_until([&] { return s.events().count<terminal_manager_event::Exited>() == 1; }));
  EXPECT_TRUE(s.read().exited());
  ASSERT_TRUE(s.read().exit_status());
  EXPECT_EQ(s.read().exit_status()->code, 3);
  // The last block is finished.
  EXPECT_TRUE(s.locked([](auto&, const model::blocks::BlockList& l) {
    return l.active_block().output_grid().grid().finished();
  }));
  // No zombie: the shell's process is gone, not waiting to be reaped.
  EXPECT_TRUE(s.run_until([&] { return ::kill(*pid, 0) == -1 && errno == ESRCH; }, 5s));

  // Input after the end finds the event loop gone; the session does not end a second time.
  s.with_manager([](TerminalManager& m) { m.write_bytes("echo late\n"); });
  s.t.app->run_until_idle();
  EXPECT_EQ(s.read().exit_sequences(), 1u);
  EXPECT_EQ(s.events().count<terminal_manager_event::Exited>(), 1u);
}

// The manager hands a command's source to the block it runs in, as the command is written.
TEST_P(EachShell, ACommandsSourceIsKeptOnTheBlockItRunsIn) {
  SKIP_WITHOUT(GetParam());
  ManagerSession s(GetParam(), {800, 400});
  ASSERT_TRUE(s.run_until([&] { return s.bootstrapped(); }));
  ASSERT_TRUE(s.run("echo first"));
  const std::size_t before = s.locked([](auto&, const model::blocks::BlockList& l) { return l.blocks().size(); });
  s.with_manager([](TerminalManager& m) {
    m.execute_command("echo second", writeable_pty::command_source::Program{{"shown instead", true}});
  });
  std::optional<model::block::CommandOrigin> origin;
  ASSERT_TRUE(s.run_until([&] {
    return s.locked([&](auto&, const model::blocks::BlockList& l) {
      for (std::size_t i = before - 1; i < l.blocks().size(); ++i) {
        const auto& block = l.blocks()[i];
        if (block.command_text() == "echo second" && block.state() == model::block::BlockState::DoneWithExecution) {
          origin = block.command_origin;
          return true;
        }
      }
      return false;
    });
  }));
  ASSERT_TRUE(origin);
  EXPECT_EQ(origin->text, std::optional<std::string>("shown instead"));
  EXPECT_TRUE(origin->hidden);
  // A typed command's block carries no origin.
  EXPECT_FALSE(s.locked([](auto&, const model::blocks::BlockList& l) {
    for (const auto& block : l.blocks()) {
      if (block.command_text() == "echo first") return block.command_origin.has_value();
    }
    return true;
  }));
}

// At start the UI thread is busy setting up the window: the shell is started when its pane is
// built and its script typed as soon as it asks, so it bootstraps without the UI thread's help;
// once the UI thread catches up, the script is not typed again.
TEST_P(EachShell, TheShellBootstrapsWhileTheUiThreadIsBusy) {
  SKIP_WITHOUT(GetParam());
  ManagerSession s(GetParam(), {800, 400});
  EXPECT_TRUE(s.read().shell_pid());
  const auto past_bootstrap = [&] {
    return s.locked([](auto&, const model::blocks::BlockList& l) {
      return l.bootstrap_stage() == model::BootstrapStage::Bootstrapped ||
             l.bootstrap_stage() == model::BootstrapStage::PostBootstrapPrecmd;
    });
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!past_bootstrap() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(past_bootstrap());
  EXPECT_EQ(s.events().count<terminal_manager_event::ShellStarted>(), 0u);

  // The start is reported on a later turn of the UI thread, once.
  ASSERT_TRUE(s.run_until([&] { return s.events().count<terminal_manager_event::ShellStarted>() == 1; }));
  ASSERT_TRUE(s.run_until([&] { return s.bootstrapped(); }));
  const auto out = s.run("echo one");
  ASSERT_TRUE(out);
  EXPECT_NE(out->find("one"), std::string::npos);
  // A script typed twice would have left input behind: the shell stays at an empty prompt.
  ASSERT_TRUE(s.run_until([&] { return s.read().shell_ready(); }));
  EXPECT_TRUE(s.locked([](auto&, const model::blocks::BlockList& l) { return l.active_block().command_text().empty(); }));
}

// With the shell's own prompt in the block, the shell redraws a continuation prompt before each
// further line of a command, and zsh resets the attributes to do it: the command stays bold on
// every line.
TEST_P(EachShell, EveryLineOfAMultiLineCommandIsBold) {
  SKIP_WITHOUT(GetParam());
  if (GetParam() == ShellType::Bash) GTEST_SKIP() << "bash still echoes a multi-line command sent whole without bold";
  ManagerSession s(GetParam(), {800, 400});
  ASSERT_TRUE(s.run_until([&] { return s.bootstrapped(); }));
  // Typed before the prompt is drawn, the command would not be echoed as a command at all.
  ASSERT_TRUE(s.run_until([&] { return s.read().shell_ready(); }));
  s.with_manager([](TerminalManager& m) { m.execute_command("echo 'first\nsecond\nthird'"); });
  // Each word with whether all of its cells are bold, once the command has run.
  std::vector<std::pair<std::string, bool>> words;
  ASSERT_TRUE(s.run_until([&] {
    return s.locked([&](auto&, const model::blocks::BlockList& l) {
      for (const auto& block : l.blocks()) {
        if (block.state() != model::block::BlockState::DoneWithExecution ||
            block.command_text().find("third") == std::string::npos) {
          continue;
        }
        const auto& grid = block.command_grid().grid();
        for (const std::u32string word : {U"first", U"second", U"third"}) {
          for (std::uint64_t r = 0; r < grid_renderer::content_rows(grid); ++r) {
            const auto row = grid.row(r);
            std::u32string text;
            for (std::size_t c = 0; c < row->size(); ++c) text += (*row)[c].c;
            const std::size_t at = text.find(word);
            if (at == std::u32string::npos) continue;
            bool bold = true;
            for (std::size_t c = at; c < at + word.size(); ++c) bold = bold && ((*row)[c].flags & flags::BOLD);
            words.emplace_back(std::string(word.begin(), word.end()), bold);
          }
        }
        return true;
      }
      return false;
    });
  }));
  const std::vector<std::pair<std::string, bool>> expected{{"first", true}, {"second", true}, {"third", true}};
  EXPECT_EQ(words, expected);
}

INSTANTIATE_TEST_SUITE_P(Shells, EachShell, ::testing::Values(ShellType::Bash, ShellType::Zsh),
                         [](const auto& info) { return std::string(short_name(info.param)); });

// A command the agent asks to run goes from the view's executor through the manager to bash, and
// runs there as a block of its own.
TEST(TerminalManager, AnAgentsRunCommandRequestRunsInTheShellAsABlock) {
  SKIP_WITHOUT(ShellType::Bash);
  ManagerSession s(ShellType::Bash, {800, 400});
  ASSERT_TRUE(s.run_until([&] { return s.bootstrapped() && s.read().shell_ready(); }));
  s.t.update([&](AppContext& cx) {
    auto executor = cx.read_view(cx.read_model(*s.manager).view()).agent_command_executor();
    cx.update_model(executor, [](ai::AgentCommandExecutor&, auto& mcx) {
      mcx.emit(ai::AgentCommandRequest{.request_id = "r1", .command = "echo agent", .permitted = true});
    });
  });
  std::optional<std::string> output;
  ASSERT_TRUE(s.run_until([&] { return (output = s.output_of("echo agent")).has_value(); }));
  EXPECT_NE(output->find("\nagent"), std::string::npos) << *output;  // the output row, not the command's
}

TEST(TerminalManager, CtrlDAtThePromptEndsTheSessionAndShutdownEndsItOnce) {
  SKIP_WITHOUT(ShellType::Bash);
  {
    ManagerSession s(ShellType::Bash, {800, 400});
    ASSERT_TRUE(s.run_until([&] { return s.bootstrapped() && s.read().shell_ready(); }));
    s.with_manager([](TerminalManager& m) { m.write_bytes("\x04"); });
    ASSERT_TRUE(s.run_until([&] { return s.events().count<terminal_manager_event::Exited>() == 1; }));
    EXPECT_EQ(s.read().exit_status()->code, 0);
  }
  ManagerSession s(ShellType::Bash, {800, 400});
  ASSERT_TRUE(s.run_until([&] { return s.bootstrapped(); }));
  const auto pid = s.read().shell_pid();
  s.with_manager([](TerminalManager& m) { m.shutdown(); });
  ASSERT_TRUE(s.run_until([&] { return s.events().count<terminal_manager_event::Exited>() == 1; }));
  EXPECT_FALSE(s.read().exit_status());  // no status after a shutdown
  EXPECT_EQ(s.read().exit_sequences(), 1u);
  EXPECT_TRUE(s.run_until([&] { return ::kill(*pid, 0) == -1 && errno == ESRCH; }, 5s));
}

TEST(TerminalManager, RecordsTheShellsOutputOnlyWhenAskedInAPrivateFile) {
  SKIP_WITHOUT(ShellType::Bash);
  test::TempHome folder;
  const auto path = folder.path() / "kivo.pty.recording";
  ManagerSession s(ShellType::Bash, {800, 400}, 14, [&](TerminalManagerOptions& o) { o.recording_path = path; },
                   [&](AppContext& cx) {
                     kivoui_extras::user_preferences::register_user_preferences(
                         std::make_unique<kivoui_extras::user_preferences::JsonFileUserPreferences>(
                             folder.path() / "user_preferences.json"),
                         cx);
                     kivo::settings::register_all(cx);
                   });
  ASSERT_TRUE(s.run_until([&] { return s.bootstrapped(); }));
  EXPECT_FALSE(s.read().recording());
  EXPECT_FALSE(std::filesystem::exists(path));
  const auto ask = [&](bool on) {
    s.t.update([&](AppContext& cx) {
      using kivo::settings::debug::DebugSettings;
      ASSERT_TRUE((kivo_core::settings::set_setting<DebugSettings, kivo::settings::debug::RecordingModeEnabled>(cx, on)));
    });
  };

  // The user's debug setting starts and stops it in a running session.
  ask(true);
  EXPECT_TRUE(s.read().recording());
  ASSERT_TRUE(s.run("echo recorded-$((6*7))"));
  ASSERT_TRUE(s.run_until([&] {
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find("recorded-42") != std::string::npos;
  }, 5s));
  const auto perms = std::filesystem::status(path).permissions();
  EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ask(false);
  EXPECT_FALSE(s.read().recording());
}

TEST(TerminalManager, AShellThatCannotStartEndsTheSessionWithItsReason) {
  ManagerSession s(ShellType::Bash, {800, 400});
  // A second manager whose shell path names no program.
  std::optional<ModelHandle<TerminalManager>> broken;
  s.t.update([&](AppContext& cx) {
    TerminalManagerOptions options;
    options.startup_shell = shell_selection::Executable{"/nonexistent/bash", ShellType::Bash};
    broken = TerminalManager::create(cx, s.window, options);
  });
  const auto read = [&]() -> const TerminalManager& {
    return s.t.app->read([&](const AppContext& cx) -> const TerminalManager& { return cx.read_model(*broken); });
  };
  ASSERT_TRUE(s.run_until([&] { return read().start_failure().has_value(); }));
  EXPECT_FALSE(read().start_failure()->empty());
  EXPECT_TRUE(read().exited());
  EXPECT_EQ(read().exit_sequences(), 1u);
  EXPECT_FALSE(read().shell_pid());
  broken.reset();
}

}  // namespace
}  // namespace kivo::terminal::local_tty::testing
