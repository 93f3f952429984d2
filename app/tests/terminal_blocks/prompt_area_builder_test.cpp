// The prompt area assembled over a real block list fed through the processor: which parts it
// shows, how a PS1 prompt is split into grid copies, and when the right prompt fits.
#include <gtest/gtest.h>

#include <chrono>

#include "terminal/model/ansi/processor.h"
#include "terminal/model/ansi/reply_writer.h"
#include "terminal/model/block/header_grid.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/view/prompt_area.h"

namespace {

using namespace kivo::terminal::model;
using namespace std::chrono_literals;
using kivo::terminal::ShellType;
using kivo::terminal::view::PromptAreaBuilder;
using kivo::terminal::view::PromptAreaInputs;
using kivo::terminal::view::PromptAreaParts;
using kivo::terminal::view::PromptChild;
using kivo::terminal::view::PromptChildView;
using kivo::terminal::view::PromptPart;
using kivo::terminal::view::PromptText;

constexpr const char* kPromptStart = "\x1b]133;A\x07";
constexpr const char* kRPromptStart = "\x1b]133;P;k=r\x07";
constexpr const char* kPromptEnd = "\x1b]133;B\x07";

struct Session {
  explicit Session(bool honor_ps1)
      : list(block::BlockOptions{.size = {24, 80, 8, 16}, .max_scroll_limit = 1000, .honor_ps1 = honor_ps1},
             block::BlockEvents{.grid = {}, .terminal = [](TerminalEvent) {}, .wakeup = [] { return true; },
                                .schedule = [](auto, auto) {}}) {}
  void feed(std::string_view bytes) { processor.advance(list, bytes, replies); }
  void bootstrap() {
    list.command_finished({0, "bootstrap-1"});
    list.set_bootstrap_stage(BootstrapStage::Bootstrapped);
    list.command_finished({0, "first-user-block"});
  }
  void prompt(std::string_view left, std::string_view right = {}) {
    list.precmd({.pwd = "/home/me", .honor_ps1 = true});
    feed(kPromptStart);
    feed(left);
    if (!right.empty()) {
      feed(kRPromptStart);
      feed(right);
    }
    feed(kPromptEnd);
  }
  PromptAreaParts build(PromptAreaInputs inputs = {}, std::chrono::nanoseconds since_created = 0ns) const {
    return PromptAreaBuilder::build(list, inputs, list.active_block().created_at() + since_created);
  }

  blocks::BlockList list;
  ansi::Processor processor;
  ansi::CollectingReplyWriter replies;
};

// The part's rows; the cell under a finished prompt's cursor stays, so a prompt keeps its
// trailing blank.
std::string grid_text(const std::optional<PromptPart>& part) {
  const auto* grid = part ? std::get_if<grid::GridHandler>(&*part) : nullptr;
  if (grid == nullptr) return "<not a grid>";
  return grid->text_in_rows({0, 0}, {grid->total_rows() - 1, grid->columns() - 1}, {});
}

std::optional<PromptChildView> child(const std::optional<PromptPart>& part) {
  const auto* c = part ? std::get_if<PromptChild>(&*part) : nullptr;
  return c ? std::optional(c->view) : std::nullopt;
}

std::string text_of(const std::optional<PromptPart>& part) {
  const auto* t = part ? std::get_if<PromptText>(&*part) : nullptr;
  return t ? t->text : "<not text>";
}

// A two-line PS1 with the same-line prompt: the first line is the upper part, the line at the
// prompt's cursor shares the line with the command, and the right prompt comes third.
TEST(PromptAreaBuilder, TwoLinePs1SplitsAtTheCursorRowAndKeepsTheRightPrompt) {
  Session s(/*honor_ps1=*/true);
  s.bootstrap();
  s.prompt("me@box ~/src\r\n$ ", "12:00");
  const PromptAreaParts parts = s.build({.honor_ps1_setting = true});
  EXPECT_EQ(grid_text(parts.upper), "me@box ~/src");
  EXPECT_EQ(grid_text(parts.command_line), "$ ");
  EXPECT_EQ(grid_text(parts.rprompt), "12:00");
  EXPECT_EQ(parts.padding, 4.0f);
  ASSERT_TRUE(parts.upper && parts.command_line);
  for (const auto* part : {&*parts.upper, &*parts.command_line}) EXPECT_TRUE(std::get<grid::GridHandler>(*part).finished());
  // The source grids stay as the block has them.
  EXPECT_FALSE(s.list.active_block().prompt_grid().grid().finished());

  // A block that honours PS1 always has the same-line prompt, whatever the saved prompt says; a
  // one-line prompt is then wholly the command-line part.
  Session plain(/*honor_ps1=*/true);
  plain.bootstrap();
  plain.prompt("one line> ");
  const PromptAreaParts one = plain.build({.honor_ps1_setting = false, .saved_prompt_same_line = false});
  EXPECT_EQ(grid_text(one.command_line), "one line> ");
  EXPECT_FALSE(one.upper.has_value());
}

// A bash prompt that saves the cursor, prints a part at the line's end and restores it: that
// part is the right prompt at its column, and the line in front of the command ends at the cursor
// (without the padding it printed there).
TEST(PromptAreaBuilder, APartPrintedRightOfTheCursorIsTheRightPrompt) {
  Session s(/*honor_ps1=*/true);
  s.bootstrap();
  s.prompt("\x1b" "7\x1b[44m" + std::string(77, ' ') + "[R]\x1b" "8p$ ");
  const PromptAreaParts parts = s.build({.honor_ps1_setting = true});
  EXPECT_EQ(grid_text(parts.command_line), "p$ ");
  EXPECT_EQ(parts.command_line_columns, 3u);
  EXPECT_EQ(grid_text(parts.rprompt), "[R]");
  EXPECT_EQ(parts.rprompt_column, 77);

  // Padding alone is no right prompt.
  Session padded(/*honor_ps1=*/true);
  padded.bootstrap();
  padded.prompt("\x1b" "7" + std::string(80, ' ') + "\x1b" "8p$ ");
  const PromptAreaParts plain = padded.build({.honor_ps1_setting = true});
  EXPECT_EQ(grid_text(plain.command_line), "p$ ");
  EXPECT_FALSE(plain.rprompt.has_value());
}

TEST(PromptAreaBuilder, SplitWithoutSameLineCopiesTheWholePrompt) {
  Session s(/*honor_ps1=*/true);
  s.bootstrap();
  s.prompt("first\r\nsecond ");
  const block::Block& active = s.list.active_block();
  const auto split = PromptAreaBuilder::split_prompt(false, active.prompt_grid(), active.rprompt_grid());
  EXPECT_EQ(grid_text(split.upper), "first\nsecond ");
  EXPECT_FALSE(split.command_line.has_value());
  EXPECT_TRUE(split.rprompt.finished());
}

// Texts and child views by the session's state.
TEST(PromptAreaBuilder, PlaceholderStartingTextAgentAndChipPrompt) {
  const kivoui::Color white = kivoui::Color::white();
  {
    Session s(/*honor_ps1=*/false);  // no Precmd yet
    const PromptAreaParts loading = s.build({.loading_flag = true, .text_color = white});
    EXPECT_EQ(text_of(loading.upper), "Loading prompt...");
    EXPECT_EQ(std::get<PromptText>(*loading.upper).color.a, 102);  // 40 % of 255
    EXPECT_FALSE(loading.command_line || loading.rprompt);
    const PromptAreaParts same_line = s.build({.honor_ps1_setting = true, .loading_flag = true});
    EXPECT_EQ(text_of(same_line.command_line), "Loading prompt...");
    EXPECT_FALSE(same_line.upper.has_value());

    EXPECT_EQ(text_of(s.build({.shell_name = "zsh"}).upper), "Starting zsh...");
    EXPECT_EQ(text_of(s.build({}).upper), "Starting shell...");
  }
  Session s(/*honor_ps1=*/true);
  s.bootstrap();
  s.prompt("$ ");
  const PromptAreaParts agent = s.build({.agent_mode = true, .standard_padding = 7});
  EXPECT_EQ(child(agent.upper), PromptChildView::AgentPrompt);
  EXPECT_EQ(std::get<PromptChild>(*agent.upper).padding, 7);
  EXPECT_FALSE(agent.command_line || agent.rprompt);

  Session chips(/*honor_ps1=*/false);
  chips.bootstrap();
  chips.list.precmd({.pwd = "/home/me"});
  EXPECT_EQ(child(chips.build({}).upper), PromptChildView::ChipPrompt);
}

// The previous prompt stays while the new block's own prompt has not been printed: 100 ms, or
// 1 s when the shell is PowerShell or the session is marked slow.
TEST(PromptAreaBuilder, CachedPromptBridgesTheGapToTheNextPrompt) {
  Session s(/*honor_ps1=*/true);
  s.bootstrap();
  s.prompt("old$ ");
  s.list.cache_prompt_and_start_active_block();
  s.feed("ls\r\n");
  s.list.preexec({"ls"});
  s.list.command_finished({0, "next"});
  s.list.precmd({.pwd = "/home/me", .honor_ps1 = true});  // its prompt not printed yet
  const PromptAreaInputs inputs{.honor_ps1_setting = true};

  EXPECT_EQ(grid_text(s.build(inputs, 99ms).command_line), "old$ ");
  EXPECT_EQ(grid_text(s.build(inputs, 100ms).command_line), "");
  PromptAreaInputs slow = inputs;
  slow.slow_session = true;
  EXPECT_EQ(grid_text(s.build(slow, 500ms).command_line), "old$ ");
  s.list.set_active_block_shell_host({"me", "box", ShellType::PowerShell});
  EXPECT_EQ(grid_text(s.build(inputs, 999ms).command_line), "old$ ");
  EXPECT_EQ(grid_text(s.build(inputs, 1s).command_line), "");

  // Once the new prompt is printed it shows at once.
  s.feed(kPromptStart);
  s.feed("new$ ");
  s.feed(kPromptEnd);
  EXPECT_EQ(grid_text(s.build(inputs, 0ms).command_line), "new$ ");
}

block::BlockGrid grid_with(std::string_view bytes, bool finished) {
  block::BlockGrid grid({1, 80, 8, 16}, 100, {}, false, true);
  grid.start();
  block::process_grid_bytes(grid.grid(), bytes);
  if (finished) grid.finish();
  return grid;
}

// A right prompt has a column only when finished and showing something: the grid's last column
// minus its width, below zero when it is wider than the grid. The command line's part must end
// before it (the builder and the input test that).
TEST(PromptAreaBuilder, TheRightPromptsColumnIsItsWidthShortOfTheLastColumn) {
  using kivo::terminal::view::right_prompt_column;
  const block::BlockGrid ten = grid_with("0123456789", true);
  EXPECT_EQ(right_prompt_column(ten, 80), 69);
  EXPECT_EQ(right_prompt_column(ten, 10), -1);
  EXPECT_EQ(right_prompt_column(grid_with("0123456789", false), 80), std::nullopt);
  EXPECT_EQ(right_prompt_column(grid_with("   ", true), 80), std::nullopt);
}

}  // namespace

// Painting goes through the real layout and paint passes into a scene; the glyphs carry the
// cells' colours, raised to the minimum contrast as the setting asks.
#include "../../../ui/tests/element_harness.h"
#include "../../../ui/tests/fixed_advance_layout.h"
#include "ui/color/contrast.h"

namespace {

using kivo::terminal::view::MinimumContrast;
using kivo::terminal::view::PromptGridStyle;

// Every character 10 points wide, so the tests need no installed fonts.
void use_fixed_advance_app(kivoui::testing::Harness& h) {
  kivoui::core::AppOptions options;
  options.window_system = std::make_unique<kivoui::platform::TestWindowSystem>();
  options.text_layout = std::make_shared<kivoui::testing::FixedAdvanceLayout>();
  options.background_threads = 1;
  h.t.app = std::make_unique<kivoui::core::App>(std::move(options));
}

TEST(PromptAreaBuilder, GridElementPaintsEachRowInItsCellColours) {
  const kivoui::Color black{0, 0, 0, 255};
  const grid::TerminalPalette palette(grid::TerminalColors{}, kivoui::Color{230, 230, 230, 255},
                                      kivo_core::ui::color::Fill::solid(black));
  block::BlockGrid prompt({2, 20, 8, 16}, 100, {}, false, true);
  prompt.start();
  // "a" in a dark RGB blue, "b" in the default colour; a second row "c".
  block::process_grid_bytes(prompt.grid(), "\x1b[38;2;0;0;60ma\x1b[0mb\r\nc");
  const grid::GridHandler part = PromptAreaBuilder::split_prompt(false, prompt, prompt).upper.value();
  const kivoui::Color dark_blue{0, 0, 60, 255};
  const kivoui::Color raised = kivo_core::ui::color::ensure_minimum_contrast(dark_blue, black, false);
  ASSERT_NE(raised, dark_blue);

  struct Case {
    MinimumContrast contrast;
    kivoui::Color first;
  };
  for (const Case& c : {Case{MinimumContrast::Never, dark_blue}, Case{MinimumContrast::OnlyNamedColors, dark_blue},
                        Case{MinimumContrast::Always, raised}}) {
    kivoui::testing::Harness h;
    use_fixed_advance_app(h);
    PromptGridStyle style{.font_family = 1, .font_size = 10, .minimum_contrast = c.contrast};
    h.mount(PromptAreaBuilder::grid_element(part, palette, style));
    const kivoui::Vec2 size = h.frame(kivoui::elements::SizeConstraint::loose({400, 400}));
    EXPECT_FLOAT_EQ(size.y, 2 * 10 * 1.2f);  // two rows
    const auto& glyphs = h.scene->layers()[0].glyphs;
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_EQ(glyphs[0].color, c.first) << static_cast<int>(c.contrast);
    EXPECT_EQ(glyphs[1].color, (kivoui::Color{230, 230, 230, 255}));
    EXPECT_GT(glyphs[2].position.y, glyphs[0].position.y);
  }
}

TEST(PromptAreaBuilder, GridElementFillsEachSegmentOnItsOwnBackground) {
  const kivoui::Color black{0, 0, 0, 255};
  const kivoui::Color white{230, 230, 230, 255};
  const grid::TerminalPalette palette(grid::TerminalColors{}, white, kivo_core::ui::color::Fill::solid(black));
  block::BlockGrid prompt({2, 20, 8, 16}, 100, {}, false, true);
  prompt.start();
  // Two touching segments of a coloured prompt, a plain cell, an inverse one, an underlined one.
  block::process_grid_bytes(prompt.grid(),
                            "\x1b[48;2;0;0;200m A \x1b[48;2;0;150;0m B \x1b[0mc\x1b[7mR\x1b[0m\x1b[4mU\x1b[0m");
  const grid::GridHandler part = PromptAreaBuilder::split_prompt(false, prompt, prompt).upper.value();
  kivoui::testing::Harness h;
  use_fixed_advance_app(h);
  h.mount(PromptAreaBuilder::grid_element(part, palette, PromptGridStyle{.font_family = 1, .font_size = 10}));
  h.frame(kivoui::elements::SizeConstraint::loose({400, 400}));
  std::vector<std::pair<kivoui::Color, kivoui::Rect>> fills;
  for (const auto& rect : h.scene->layers()[0].rects) {
    if (const auto* color = std::get_if<kivoui::Color>(&rect.background)) fills.emplace_back(*color, rect.bounds);
  }
  ASSERT_EQ(fills.size(), 4u);
  EXPECT_EQ(fills[0].first, (kivoui::Color{0, 0, 200, 255}));
  EXPECT_FLOAT_EQ(fills[0].second.min.x, 0);
  EXPECT_FLOAT_EQ(fills[0].second.width(), 30);
  EXPECT_EQ(fills[1].first, (kivoui::Color{0, 150, 0, 255}));
  EXPECT_FLOAT_EQ(fills[1].second.min.x, 30);
  EXPECT_EQ(fills[2].first, white);  // the inverse cell
  EXPECT_FLOAT_EQ(fills[2].second.min.x, 70);
  EXPECT_EQ(fills[3].first, white);  // the underline, a thin bar under "U"
  EXPECT_FLOAT_EQ(fills[3].second.min.x, 80);
  EXPECT_LT(fills[3].second.height(), 3);
  const auto& glyphs = h.scene->layers()[0].glyphs;
  EXPECT_TRUE(std::any_of(glyphs.begin(), glyphs.end(), [&](const auto& g) {
    return std::abs(g.position.x - 70) < 0.5f && g.color == black;
  }));
}

}  // namespace
