#include <gtest/gtest.h>

#include "fonts/font_fixture.h"

namespace kivoui::text_layout {
namespace {

using fonts::testing::Fonts;

class LineLayout : public ::testing::Test {
 protected:
  void SetUp() override { fonts = Fonts::load(); }
  TextLayout& layout() { return fonts.cache->backend().text_layout(); }
  Line line(std::string_view text, fonts::FamilyId family, float max_width = 1000, std::uint8_t clip = 7) {
    const StyleRun run = fonts.run(family, 0, 1000);
    return layout().layout_line(text, style, std::span(&run, 1), max_width, clip);
  }
  TextFrame frame(std::string_view text, float max_width, float max_height = 1000,
                  std::optional<float> first_line_width = std::nullopt) {
    const StyleRun run = fonts.run(fonts.dejavu, 0, 1000);
    return layout().layout_text(text, style, std::span(&run, 1), max_width, max_height, 3, first_line_width);
  }
  static std::vector<std::size_t> starts(const Line& l) {
    std::vector<std::size_t> out;
    for (const auto& c : l.caret_positions) out.push_back(c.start_offset);
    return out;
  }
  static std::size_t glyph_count(const Line& l) {
    std::size_t n = 0;
    for (const auto& r : l.runs) n += r.glyphs.size();
    return n;
  }

  Fonts fonts;
  LineStyle style{20, 1.25f, 0.7f};
};

TEST_F(LineLayout, CaretPositionsAndGlyphIndices) {
  struct Case {
    std::string_view text;
    std::vector<std::size_t> caret_starts;
    std::size_t glyphs;
  };
  const Case cases[] = {
      {"abc", {0, 1, 2}, 3},
      {"a b", {0, 1, 2}, 3},
      {"ab\ncd", {0, 1, 3, 4}, 5},     // the line feed is shaped as a zero-width space
      {"ab\n", {0, 1}, 2},             // a trailing newline is dropped
      {"é中x", {0, 1, 2}, 3},           // multi-byte characters keep character indices
      {"a\tb", {0, 1, 2}, 3},
  };
  for (const auto& c : cases) {
    const Line l = line(c.text, fonts.hack);
    EXPECT_EQ(starts(l), c.caret_starts) << c.text;
    EXPECT_EQ(glyph_count(l), c.glyphs) << c.text;
    EXPECT_EQ(l.font_size, 20);
    EXPECT_EQ(l.baseline_ratio, 0.7f);
  }
  // Hack is monospaced: every caret advances by one cell, and a tab by four.
  const Line mono = line("a\tb", fonts.hack);
  const float cell = mono.caret_positions[1].position_in_line;
  EXPECT_GT(cell, 0);
  EXPECT_FLOAT_EQ(mono.caret_positions[2].position_in_line, cell * 5);
}

TEST_F(LineLayout, EmptyTextAndClipping) {
  const Line empty = line("", fonts.hack);
  EXPECT_EQ(empty.baseline_ratio, 0.8f);
  ASSERT_EQ(empty.caret_positions.size(), 1u);
  EXPECT_TRUE(empty.runs.empty());
  const Line full = line("abcdef", fonts.hack);
  const float cell = full.caret_positions[1].position_in_line;
  // A glyph exactly at the maximum width does not clip; the first one past it does.
  EXPECT_FALSE(line("abcdef", fonts.hack, cell * 5).clipped);
  const Line clipped = line("abcdef", fonts.hack, cell * 4.5f);
  EXPECT_EQ(clipped.clipped, std::optional<std::uint8_t>(7));
  EXPECT_FLOAT_EQ(clipped.width, cell * 5);
  EXPECT_EQ(glyph_count(clipped), 6u);
}

// A line cut at its start keeps the glyphs that fit at its end, moved to the line's start.
TEST_F(LineLayout, ALineCutAtItsStartKeepsItsEnd) {
  const float cell = line("abcdef", fonts.hack).caret_positions[1].position_in_line;
  const Line cut = line("abcdef", fonts.hack, cell * 4.5f, clip_at_start);
  EXPECT_EQ(cut.clipped, std::optional<std::uint8_t>(clip_at_start));
  EXPECT_EQ(starts(cut), (std::vector<std::size_t>{2, 3, 4, 5}));
  ASSERT_FALSE(cut.runs.empty());
  EXPECT_FLOAT_EQ(cut.runs.front().glyphs.front().position_along_baseline.x, 0);
  EXPECT_EQ(cut.runs.front().glyphs.front().index, 2u);
  EXPECT_FLOAT_EQ(cut.width, cell * 4);
  // One that fits is not cut.
  EXPECT_FALSE(line("abcdef", fonts.hack, cell * 6, clip_at_start).clipped);
}

TEST_F(LineLayout, LigatureCaretCoversBothLetters) {
  const Line l = line("fi", fonts.dejavu);
  if (glyph_count(l) != 1) GTEST_SKIP() << "this DejaVu Sans has no fi ligature";
  ASSERT_EQ(l.caret_positions.size(), 1u);
  EXPECT_EQ(l.caret_positions[0].start_offset, 0u);
  EXPECT_EQ(l.caret_positions[0].last_offset, 1u);
}

TEST_F(LineLayout, MissingGlyphsAreListedInOrder) {
  // No installed face draws U+E000 (private use), so it stays glyph 0 and is reported each time.
  const Line l = line("a\uE000b\uE000", fonts.hack);
  EXPECT_EQ(l.chars_with_missing_glyphs, (std::vector<char32_t>{U'\uE000', U'\uE000'}));
  EXPECT_EQ(glyph_count(l), 4u);
}

// Emoji take the desktop's colour font, even where the text font has an outline of the
// character, and what joins them (ZWJ, skin tones, VS16) stays in their run, so the font draws a
// whole sequence as one picture.
TEST_F(LineLayout, EmojiTakeTheColourFontAndJoinInIt) {
  auto& backend = fonts.cache->backend();
  const fonts::FontId hack = backend.select_font(fonts.hack, fonts::Style::Normal, fonts::Weight::Normal);
  const auto colour = backend.fallback_fonts(U'\U0001F600', hack, true);
  if (colour.empty()) GTEST_SKIP() << "no colour emoji font installed";
  const struct {
    std::string_view text;
    std::size_t glyphs;
  } cases[] = {{"\U0001F600", 1}, {"\u2764\uFE0F", 1}, {"\U0001F44D\U0001F3FD", 1}, {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const Line l = line(c.text, fonts.hack);
    ASSERT_EQ(l.runs.size(), 1u);
    EXPECT_EQ(l.runs[0].font_id, colour.front()) << backend.describe_font(l.runs[0].font_id);
    EXPECT_EQ(glyph_count(l), c.glyphs);
  }
}

TEST_F(LineLayout, RunsSplitByStyleAndFont) {
  TextStyle red;
  red.foreground_color = Color{255, 0, 0, 255};
  const StyleRun runs[] = {{0, 2, fonts.hack, {}, {}}, {2, 4, fonts.hack, red, {}}, {4, 6, fonts.dejavu, red, {}}};
  const Line l = layout().layout_line("aabbcc", style, runs, 1000, 0);
  ASSERT_EQ(l.runs.size(), 3u);
  EXPECT_EQ(l.runs[1].styles, red);
  EXPECT_NE(l.runs[2].font_id, l.runs[1].font_id);
  EXPECT_FLOAT_EQ(l.runs[0].width + l.runs[1].width + l.runs[2].width, l.width);
}

TEST_F(LineLayout, BidiPutsRightToLeftTextInVisualOrder) {
  // "ab אבג cd": the Hebrew word is drawn right to left between the Latin words.
  const Line l = line("ab \u05D0\u05D1\u05D2 cd", fonts.dejavu);
  std::vector<std::pair<float, std::size_t>> by_x;
  for (const auto& run : l.runs)
    for (const auto& g : run.glyphs) by_x.emplace_back(g.position_along_baseline.x, g.index);
  std::sort(by_x.begin(), by_x.end());
  std::vector<std::size_t> visual;
  for (auto& [x, index] : by_x) visual.push_back(index);
  EXPECT_EQ(visual, (std::vector<std::size_t>{0, 1, 2, 5, 4, 3, 6, 7, 8}));
}

TEST_F(LineLayout, WrapsAtWordsThenInsideLongWords) {
  const float cell = line("a", fonts.dejavu).width;
  struct Case {
    std::string_view text;
    float width_in_cells;
    std::vector<std::size_t> first_chars;  // the first character index of each line
    std::optional<float> first_line_cells = std::nullopt;
  };
  const Case cases[] = {
      {"aaa bbb ccc", 8, {0, 8}},
      {"aaaaaaaa", 3, {0, 3, 6}},
      {"ab\ncd", 100, {0, 3}},
      {"ab\n\ncd", 100, {0, 3, 4}},
      // Only the text's first line takes its own width, narrower or wider than the rest.
      {"aaa bbb ccc", 8, {0, 4}, 4},
      {"aaaaaaaa", 3, {0, 6}, 6},
      {"ab\naaaa", 100, {0, 1, 3}, 1},
  };
  for (const auto& c : cases) {
    const auto first = c.first_line_cells ? std::optional(cell * *c.first_line_cells) : std::nullopt;
    const TextFrame f = frame(c.text, cell * c.width_in_cells, 1000, first);
    std::vector<std::size_t> firsts;
    for (const auto& l : f.lines) firsts.push_back(l.caret_positions.front().start_offset);
    EXPECT_EQ(firsts, c.first_chars) << c.text;
    EXPECT_EQ(f.alignment, 3);
  }
  // The line before a paragraph separator ends with a caret after its last character.
  const TextFrame two = frame("ab\ncd", 1000);
  EXPECT_EQ(two.lines[0].caret_positions.back().start_offset, 2u);
  EXPECT_EQ(two.lines[1].caret_positions.size(), 2u);
}

TEST_F(LineLayout, MaximumHeightDropsLines) {
  const TextFrame none = frame("abc", 1000, 10);
  ASSERT_EQ(none.lines.size(), 1u);
  EXPECT_TRUE(none.lines[0].runs.empty());
  EXPECT_EQ(none.max_width, 0);
  EXPECT_EQ(none.alignment, 0);
  const TextFrame one = frame("ab\ncd", 1000, 30);
  EXPECT_EQ(one.lines.size(), 1u);
}

void expect_same_line(const Line& a, const Line& b) {
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.clipped, b.clipped);
  EXPECT_EQ(a.caret_positions, b.caret_positions);
  EXPECT_EQ(a.chars_with_missing_glyphs, b.chars_with_missing_glyphs);
  ASSERT_EQ(a.runs.size(), b.runs.size());
  for (std::size_t r = 0; r < a.runs.size(); ++r) {
    EXPECT_EQ(a.runs[r].font_id, b.runs[r].font_id) << "run " << r;
    EXPECT_EQ(a.runs[r].glyphs, b.runs[r].glyphs) << "run " << r;
    EXPECT_EQ(a.runs[r].styles, b.runs[r].styles) << "run " << r;
    EXPECT_EQ(a.runs[r].width, b.runs[r].width) << "run " << r;
  }
}

// Printable ASCII in a face with no lookups for it skips HarfBuzz; what comes out must be what
// HarfBuzz gives, whatever the text around it, the runs and the fonts.
TEST_F(LineLayout, PlainAsciiShapesAsHarfBuzzDoes) {
  auto& backend = fonts.cache->backend();
  const auto regular = backend.select_font(fonts.hack, fonts::Style::Normal, fonts::Weight::Normal);
  const auto bold = backend.select_font(fonts.hack, fonts::Style::Normal, fonts::Weight::Bold);
  ASSERT_TRUE(backend.shapes_plain_ascii_nominally(regular));
  ASSERT_TRUE(backend.shapes_plain_ascii_nominally(bold));
  // DejaVu Sans kerns and ligates Latin letters: always shaped by HarfBuzz.
  EXPECT_FALSE(backend.shapes_plain_ascii_nominally(
      backend.select_font(fonts.dejavu, fonts::Style::Normal, fonts::Weight::Normal)));

  TextStyle red;
  red.foreground_color = Color{255, 0, 0, 255};
  const fonts::Properties heavy{fonts::Style::Normal, fonts::Weight::Bold};
  struct Case {
    std::string_view text;
    std::vector<StyleRun> runs;
    float max_width = 10000;
  };
  const auto all = [](fonts::FamilyId family) { return std::vector<StyleRun>{{0, 1000, family, {}, {}}}; };
  const Case cases[] = {
      {"hello world", all(fonts.hack)},
      {" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~",
       all(fonts.hack)},
      {"1/2 3/4 fi fl ffi -> => != === <= >= :: www", all(fonts.hack)},
      {"   leading and trailing   ", all(fonts.hack)},
      {"a\tb\tc", all(fonts.hack)},
      {"ab\ncd\r\nef\n", all(fonts.hack)},
      {"caf\u00e9 na\u00efve \u2192 x", all(fonts.hack)},
      {"1\u20442 and 1/2", all(fonts.hack)},
      {"a\u0301e\u0308 combining", all(fonts.hack)},
      {"ab \u05D0\u05D1 cd 12", all(fonts.hack)},
      {"a\uE000b missing", all(fonts.hack)},
      {"\x01\x1f\x7f controls", all(fonts.hack)},
      {"word \xff\xfe bad bytes", all(fonts.hack)},
      {"ls -la --color=auto", {{0, 2, fonts.hack, {}, heavy}, {2, 3, fonts.hack, {}, {}}, {3, 19, fonts.hack, red, {}}}},
      {"regular bold regular", {{0, 8, fonts.hack, {}, {}}, {8, 12, fonts.hack, {}, heavy}, {12, 20, fonts.hack, {}, {}}}},
      {"hack then dejavu AVAV", {{0, 10, fonts.hack, {}, {}}, {10, 21, fonts.dejavu, {}, {}}}},
      {"part of the text unstyled", {{5, 11, fonts.hack, {}, {}}}},
      {"clipped at a narrow width", all(fonts.hack), 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    backend.set_plain_ascii_shaping(true);
    const Line fast = layout().layout_line(c.text, style, c.runs, c.max_width, 7);
    const TextFrame fast_frame = layout().layout_text(c.text, style, c.runs, c.max_width, 1000, 0, std::nullopt);
    backend.set_plain_ascii_shaping(false);
    const Line shaped = layout().layout_line(c.text, style, c.runs, c.max_width, 7);
    const TextFrame shaped_frame = layout().layout_text(c.text, style, c.runs, c.max_width, 1000, 0, std::nullopt);
    expect_same_line(fast, shaped);
    ASSERT_EQ(fast_frame.lines.size(), shaped_frame.lines.size());
    for (std::size_t l = 0; l < fast_frame.lines.size(); ++l) expect_same_line(fast_frame.lines[l], shaped_frame.lines[l]);
  }
  backend.set_plain_ascii_shaping(true);
}

TEST(StripLeadingBom, ShiftsRunsOnlyWhenAMarkIsRemoved) {
  const StyleRun runs[] = {{0, 5, 0, {}, {}}};
  auto stripped = strip_leading_bom("\xEF\xBB\xBFhello", runs);
  EXPECT_EQ(stripped.text, "hello");
  ASSERT_TRUE(stripped.shifted_runs);
  EXPECT_EQ((*stripped.shifted_runs)[0].start, 0u);
  EXPECT_EQ((*stripped.shifted_runs)[0].end, 4u);
  EXPECT_FALSE(strip_leading_bom("hello", runs).shifted_runs);
}

}  // namespace
}  // namespace kivoui::text_layout
