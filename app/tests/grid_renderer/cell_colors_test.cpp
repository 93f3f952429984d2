/*
 * Checks what the grid renderer makes of terminal cells: their colours, and the rects, glyphs,
 * icons and positions recorded for a painted grid. The colour tests build palettes and cells by
 * hand and call the colour functions directly. The paint tests feed text and escape sequences to a
 * PaintFixture grid, paint it into a scene and read the front layer back, with expected places
 * given as columns and rows times the cell size. Where a test loops over shaped and unshaped rows,
 * both ways of painting must meet the same expectations.
 */
#include <gtest/gtest.h>

#include "paint_fixture.h"
#include "terminal/grid_renderer/cell_colors.h"
#include "ui/color/contrast.h"

#include <set>

namespace kivo::terminal::grid_renderer::testing {
namespace {

using kivo_terminal::model::grid::Color;
using kivo_terminal::model::grid::NamedColor;
namespace cflags = kivo_terminal::model::grid::flags;

// Each entry encodes its own index, low byte in red and high byte in green. Entry 262 is {6, 1, 7,
// 255} and entry 6 is {6, 0, 7, 255}; without the high byte the two would be equal and a wrong
// pick could pass.
Palette numbered_palette() {
  Palette p{};
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = Rgba{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 7, 255};
  return p;
}

Cell cell_with(Color fg, std::uint16_t flags = 0, Color bg = Color::named(NamedColor::Background)) {
  Cell cell;
  cell.c = 'x';
  cell.flags = flags;
  cell.set_fg(fg);
  cell.set_bg(bg);
  return cell;
}

TEST(CellForeground, DimAndBoldPickTheirPaletteEntries) {
  const Palette palette = numbered_palette();
  const ColorOverrides none{};
  const PaletteView view{palette, none};
  struct Case {
    Color fg;
    std::uint16_t flags;
    std::size_t entry;
  };
  // Dimming moves a colour to another entry: bright 9 falls to 1, normal 3 goes to 259 + 3 = 262,
  // and the bright foreground falls to the plain one at 256. Adding bold keeps index 9 in place,
  // but the default foreground still goes to 268. Bold alone does not brighten named red.
  const Case cases[] = {
      {Color::indexed(9), cflags::DIM, 1},
      {Color::indexed(3), cflags::DIM, 262},
      {Color::indexed(9), cflags::DIM | cflags::BOLD, 9},
      {Color::named(NamedColor::Foreground), cflags::DIM, 268},
      {Color::named(NamedColor::Foreground), cflags::DIM | cflags::BOLD, 268},
      {Color::named(NamedColor::BrightForeground), cflags::DIM, 256},
      {Color::named(NamedColor::BrightRed), cflags::DIM, 1},
      {Color::named(NamedColor::Red), cflags::BOLD, 1},
      {Color::named(NamedColor::DimBlue), 0, 263},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cell_foreground({}, cell_with(c.fg, c.flags), view), palette[c.entry]) << c.entry;
  }
  // An RGB colour has no entry to move to, so dimming scales its channels by 0.66 and keeps its
  // alpha.
  EXPECT_EQ(cell_foreground({}, cell_with(Color::rgb(200, 100, 50), cflags::DIM), view), (Rgba{132, 66, 33, 255}));
}

TEST(CellForeground, AnOverrideReplacesItsEntryThroughTheDimTable) {
  const Palette palette = numbered_palette();
  ColorOverrides overrides{};
  // The override is looked up after dimming: dim bright red first becomes entry 1, then takes that
  // entry's override. The palette's own entry 1 is {1, 0, 7, 255}, so reading the palette instead
  // would fail.
  overrides[1] = Rgba{1, 2, 3, 255};
  const PaletteView view{palette, overrides};
  EXPECT_EQ(cell_foreground({}, cell_with(Color::named(NamedColor::BrightRed), cflags::DIM), view), *overrides[1]);
  EXPECT_EQ(cell_foreground({}, cell_with(Color::named(NamedColor::Red)), view), *overrides[1]);
}

TEST(CellColors, InverseSwapsAndOnlyTheDefaultBackgroundStaysUndrawn) {
  const Palette palette = numbered_palette();
  const ColorOverrides none{};
  const PaletteView view{palette, none};
  ContrastCache cache;
  const auto colors = [&](const Cell& cell, Highlight h = {}) {
    return cell_colors(cell, view, h, 255, MinimumContrast::Never, cache, std::nullopt);
  };
  const Cell plain = cell_with(Color::named(NamedColor::Foreground));
  // Alpha 0 stands for no background to draw. Reversed, the background becomes the default
  // foreground, entry 256, and does have to be drawn.
  EXPECT_EQ(colors(plain).background.a, 0);
  const auto inverse = colors(cell_with(Color::named(NamedColor::Foreground), cflags::REVERSE));
  EXPECT_EQ(inverse.background, palette[256]);
  EXPECT_EQ(inverse.text, palette[257]);
  // A spec colour equal to the default background is still drawn.
  const Rgba bg = palette[257];
  // What counts is how the cell names its background, not the value: entry 257 is {1, 1, 7, 255},
  // and the same channels given as RGB come back opaque.
  EXPECT_EQ(colors(cell_with(Color::named(NamedColor::Foreground), 0, Color::rgb(bg.r, bg.g, bg.b))).background.a, 255);
  // Find matches: black text on the match colour, but a link keeps its blue and no background.
  Highlight match;
  match.find = Highlight::Find::Match;
  EXPECT_EQ(colors(plain, match).background, find_match_background);
  EXPECT_EQ(colors(plain, match).text, find_match_text);
  // The find match stays set, so this also fixes the precedence between the two.
  match.in_link = true;
  EXPECT_EQ(colors(plain, match).text, link_color);
  EXPECT_EQ(colors(plain, match).background.a, 0);
  Highlight focused;
  focused.find = Highlight::Find::Focused;
  EXPECT_EQ(colors(plain, focused).background, focused_match_background);
  // Marked text covers what lies beneath it.
  Highlight marked;
  marked.marked_text = true;
  EXPECT_EQ(colors(plain, marked).background, palette[257]);
}

TEST(CellColors, TextAlphaAndContrast) {
  Palette palette{};
  palette[256] = Rgba{40, 40, 40, 255};  // dark text
  palette[257] = Rgba{30, 30, 30, 255};  // on a dark background
  const ColorOverrides none{};
  const PaletteView view{palette, none};
  // Shared by every call below. The named and the spec cell have the same channels on the same
  // background, so a result adjusted for one must not be returned for the other.
  ContrastCache cache;
  const Cell named = cell_with(Color::named(NamedColor::Foreground));
  const Cell spec = cell_with(Color::rgb(40, 40, 40));
  EXPECT_EQ(cell_colors(named, view, {}, 204, MinimumContrast::Never, cache, std::nullopt).text, (Rgba{40, 40, 40, 204}));
  // Adjusted text becomes opaque, since blending at 204 would pull it back towards the background
  // and lower the contrast just gained.
  const Rgba adjusted = cell_colors(named, view, {}, 204, MinimumContrast::OnlyNamedColors, cache, std::nullopt).text;
  EXPECT_EQ(adjusted.a, 255);
  EXPECT_GT(kivo_core::ui::color::contrast_ratio(adjusted, palette[257]), 4.4f);
  // A spec colour is left alone but on the cursor cell.
  EXPECT_EQ(cell_colors(spec, view, {}, 255, MinimumContrast::OnlyNamedColors, cache, std::nullopt).text,
            (Rgba{40, 40, 40, 255}));
  // The last argument is the cursor's colour. Text at 40 on a cursor at 40 has a contrast ratio of
  // 1, so here even a spec colour must change.
  EXPECT_NE(cell_colors(spec, view, {}, 255, MinimumContrast::OnlyNamedColors, cache, Rgba{40, 40, 40, 255}).text,
            (Rgba{40, 40, 40, 255}));
}

// Erasing a line while a background colour is set fills all ten columns without writing a
// character. Row 3 keeps the default background, which ends the first run, and row 4 starts
// another.
TEST(BackgroundRuns, OneColourOverRowEndsIsOneRunOfAtMostThreeRects) {
  PaintFixture f(6, 10);
  // Rows 0-2 fully blue, then a blank row, then one blue band again.
  f.feed("\x1b[44m\x1b[2K\r\n\x1b[2K\r\n\x1b[2K\x1b[0m\r\n\r\n\x1b[44m\x1b[2K\x1b[0m\r\n");
  for (bool shaped : {true, false}) {
    const auto scene = f.paint(shaped);
    const auto& rects = scene.layers().front().rects;
    // Rows 0 to 2: first row, the row between, last row; row 4 alone.
    ASSERT_EQ(rects.size(), 4u) << shaped;
    const float w = f.params.cell.width, h = f.params.cell.line_height;
    // The middle rect covers the full rows between the first and the last, here only row 1, so it
    // is one row tall.
    EXPECT_FLOAT_EQ(rects[1].bounds.min.y, h);
    EXPECT_FLOAT_EQ(rects[1].bounds.size().y, h);
    EXPECT_FLOAT_EQ(rects[1].bounds.size().x, 10 * w);
    EXPECT_FLOAT_EQ(rects[3].bounds.min.y, 4 * h);
  }
}

TEST(BackgroundRuns, RunSplitAcrossTwoRows) {
  kivoui::scene::Scene scene;
  // The run goes from row 3, column 70 to row 4, column 5, both ends included, with 79 as the last
  // column. The first rect spans 70 * 10 = 700 to (79 + 1) * 10 = 800, the second 0 to (5 + 1) *
  // 10 = 60. No full row lies between, so there is no third rect.
  draw_background_run({0, 0}, BackgroundRun{3, 70, 4, 5, Rgba{1, 2, 3, 255}}, {10, 20}, 79, scene);
  const auto& rects = scene.layers().front().rects;
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0].bounds, (kivoui::Rect{{700, 60}, {800, 80}}));
  EXPECT_EQ(rects[1].bounds, (kivoui::Rect{{0, 80}, {60, 100}}));
}

// The result is a half-open range that keeps rows cut by an edge. 150 / 20 = 7.5 shows rows 0 to
// 7, so the end is 8, while 400 / 20 = 20 is limited to the 10 rows there are. An origin 50 above
// the top hides 2.5 rows, so row 2, still half in view, comes first.
TEST(VisibleRows, RowsHiddenBelowAreTruncated) {
  RenderParams params;
  params.cell = {10, 20};
  params.bounds_height = 150;
  EXPECT_EQ(visible_rows(10, {0, 0}, {0, 0}, params), (std::pair<std::uint64_t, std::uint64_t>{0, 8}));
  params.bounds_height = 400;
  EXPECT_EQ(visible_rows(10, {0, 0}, {0, 0}, params), (std::pair<std::uint64_t, std::uint64_t>{0, 10}));
  EXPECT_EQ(visible_rows(10, {0, -50}, {0, 0}, params).first, 2u);
  EXPECT_EQ(visible_rows(0, {0, 0}, {0, 0}, params), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
}

// U+259A and U+259E lie in the Block Elements range yet are left out, and U+E0B1 is out though its
// neighbour U+E0B0 is in, so a plain range test cannot decide the class.
TEST(StretchableGlyphs, BlockElementsAndSeparatorsOnly) {
  EXPECT_NE(stretchable_glyph_class(0x2588), not_stretchable);
  EXPECT_EQ(stretchable_glyph_class(0x259A), not_stretchable);
  EXPECT_EQ(stretchable_glyph_class(0x259E), not_stretchable);
  EXPECT_NE(stretchable_glyph_class(0xE0B0), not_stretchable);
  EXPECT_EQ(stretchable_glyph_class(0xE0B1), not_stretchable);
  EXPECT_EQ(stretchable_glyph_class('A'), not_stretchable);
}

}  // namespace
}  // namespace kivo::terminal::grid_renderer::testing

namespace kivo::terminal::grid_renderer::testing {
namespace {

// The grid holds abc0123456 in columns 0 to 9. Each marked character is two cells wide, so the
// pair takes columns 3 to 6, and the cursor goes to 3 + 4 = 7, where the grid's text shows again.
TEST(MarkedText, CoversCellsFromTheCursorOnUnderlinedAndOpaque) {
  PaintFixture f(2, 12);
  f.feed("abc0123456");
  f.feed("\x1b[1;4H");  // cursor at column 3
  f.grid.set_marked_text("\u4e2d\u6587");
  const auto scene = f.paint(false);
  const auto& layer = scene.layers().front();
  const float w = f.params.cell.width;
  // One opaque background run over columns 3-6 in the palette's background colour.
  ASSERT_FALSE(layer.rects.empty());
  EXPECT_EQ(std::get<kivoui::Color>(layer.rects[0].background), test_background);
  EXPECT_FLOAT_EQ(layer.rects[0].bounds.min.x, 3 * w);
  EXPECT_FLOAT_EQ(layer.rects[0].bounds.size().x, 4 * w);
  // Two underlines two cells wide.
  std::size_t bars = 0;
  for (const auto& rect : layer.rects) bars += std::abs(rect.bounds.size().x - 2 * w) < 0.01f;
  EXPECT_EQ(bars, 2u);
  // Glyphs: a, b, c, then the grid's own cells from column 7; the marked characters (drawn when
  // a font on this machine has them) at columns 3 and 5 only, the grid's 0-3 hidden beneath.
  std::vector<float> xs;
  for (const auto& glyph : layer.glyphs) xs.push_back(std::round(glyph.position.x / w));
  for (float own : {0.f, 1.f, 2.f, 7.f, 8.f, 9.f}) EXPECT_EQ(std::count(xs.begin(), xs.end(), own), 1) << own;
  for (float covered : {4.f, 6.f}) EXPECT_EQ(std::count(xs.begin(), xs.end(), covered), 0) << covered;
  // Six glyphs of the grid's own and at most two marked ones; a font without those characters may
  // leave fewer.
  EXPECT_LE(xs.size(), 8u);
  EXPECT_EQ(cursor_point_after_marked_text(f.grid), (GridPoint{0, 7}));
}

TEST(MarkedText, ControlCharactersShowAReplacementMarkInOneCell) {
  PaintFixture f(2, 12);
  // The literal is split because a hex escape takes in every hex digit that follows: unsplit, the
  // b would join it and give the one character 0x7b.
  f.grid.set_marked_text(std::string("a\x07" "b"));
  EXPECT_EQ(marked_text_cells(0x07), 1u);
  EXPECT_EQ(marked_text_cells(0x4e2d), 2u);
  EXPECT_EQ(marked_text_cells(0xA0), 1u);
  const auto scene = f.paint(false);
  const auto& glyphs = scene.layers().front().glyphs;
  ASSERT_EQ(glyphs.size(), 3u);
  const auto font = f.fonts.select_font(f.hack, {});
  const auto mark = f.fonts.glyph_for_char(font, 0xFFFD, true);
  ASSERT_TRUE(mark);
  EXPECT_EQ(glyphs[1].glyph_key.glyph_id, mark->second);
  EXPECT_EQ(cursor_point_after_marked_text(f.grid), (GridPoint{0, 3}));
}

}  // namespace
}  // namespace kivo::terminal::grid_renderer::testing

namespace kivo::terminal::grid_renderer::testing {
namespace {

// A hidden secret over columns 2-13 of row 0, with handle 7.
SecretLookup one_secret(bool revealed) {
  // The flag is captured by value because the lookup is called after one_secret has returned. Both
  // ends of the range are included, so columns 2 to 13 make the 12 cells the tests count.
  return [revealed](GridPoint p) -> std::optional<SecretAt> {
    const GridRange range{{0, 2}, {0, 13}, false};
    if (!range.contains(p)) return std::nullopt;
    return SecretAt{7, range, revealed};
  };
}

// Paints row 0 with the secret over sk-012345678, so 9ab and the rest lie outside it. The position
// cache outlives a paint, which lets a test look up anchors once the scope has ended.
struct SecretPaint {
  PaintFixture f{2, 20};
  kivoui::presenter::PositionCache positions;
  SecretPaint() {
    f.feed("k=sk-0123456789ab rest");
  }
  kivoui::scene::Scene paint(bool shaped, bool revealed, std::optional<GridRange> hovered = std::nullopt) {
    f.params.shaped_rows = shaped;
    kivoui::scene::Scene scene(1.0f);
    PaintTarget target{scene, f.fonts, f.shapes, &positions};
    RowsToPaint rows{.grid = f.grid, .first = 0, .end = 1, .origin = {0, 0}};
    rows.secrets = one_secret(revealed);
    rows.hovered_secret = hovered;
    positions.start_frame();
    positions.start_scope();
    render_rows(rows, f.params, target);
    positions.end_scope();
    return scene;
  }
  std::size_t glyphs_in_secret(const kivoui::scene::Scene& scene) {
    const float w = f.params.cell.width;
    std::size_t n = 0;
    // Takes columns 2 to 13. Both limits sit 0.01 low, so float error neither loses the glyph at
    // column 2 nor lets in the one at column 14.
    for (const auto& g : scene.layers().front().glyphs) n += g.position.x >= 2 * w - 0.01f && g.position.x < 14 * w - 0.01f;
    return n;
  }
};

TEST(SecretRedaction, ShapedRowsShowOneLockPerHiddenCellAndAnchorTheFirst) {
  SecretPaint s;
  const auto scene = s.paint(true, false);
  const auto& icons = scene.layers().front().icons;
  ASSERT_EQ(icons.size(), 12u);
  EXPECT_EQ(icons[0].color, test_foreground);
  EXPECT_EQ(s.glyphs_in_secret(scene), 12u);  // the spaces laid out in place of the characters
  // The 7 is the secret's handle from one_secret, and the anchor lies on its first cell, column 2.
  const auto anchor = s.positions.get("terminal_view:first_cell_in_secret_7");
  ASSERT_TRUE(anchor);
  EXPECT_FLOAT_EQ(anchor->min.x, 2 * s.f.params.cell.width);
  // Under the pointer the locks take the link colour.
  const auto hovered = s.paint(true, false, GridRange{{0, 2}, {0, 13}, false});
  EXPECT_EQ(hovered.layers().front().icons[5].color, link_color);
}

TEST(SecretRedaction, PerCellShowsAsterisksAndRevealedSecretsShowTheirText) {
  SecretPaint s;
  const auto font = s.f.fonts.select_font(s.f.hack, {});
  const auto star = s.f.fonts.glyph_for_char(font, '*', true);
  ASSERT_TRUE(star);
  const auto hidden = s.paint(false, false);
  std::size_t stars = 0;
  // The fed text has no asterisk of its own, so each one counted stands for a hidden cell.
  for (const auto& g : hidden.layers().front().glyphs) stars += g.glyph_key.glyph_id == star->second;
  EXPECT_EQ(stars, 12u);
  EXPECT_TRUE(s.positions.get("terminal_view:first_cell_in_secret_7"));

  // A revealed secret may leave neither kind of mask: no lock, as shaped rows use, and no
  // asterisk, as unshaped rows use.
  const auto shown = s.paint(true, true);
  EXPECT_TRUE(shown.layers().front().icons.empty());
  for (const auto& g : shown.layers().front().glyphs) EXPECT_NE(g.glyph_key.glyph_id, star->second);
}

}  // namespace
}  // namespace kivo::terminal::grid_renderer::testing

namespace kivo::terminal::grid_renderer::testing {
namespace {

TEST(Links, HoveredLinksAreUnderlinedInTheLinkColourAndTheAnnouncedOneAnchored) {
  PaintFixture f(3, 20);
  f.feed("see https://x.io \x1b[4mu\x1b[0m\r\nnext");
  kivoui::presenter::PositionCache positions;
  kivoui::scene::Scene scene(1.0f);
  PaintTarget target{scene, f.fonts, f.shapes, &positions};
  RowsToPaint rows{.grid = f.grid, .first = 0, .end = 2, .origin = {0, 0}};
  rows.announced_link = GridRange{{0, 4}, {0, 15}, true};
  // Starts above the painted rows: ignored for the whole paint.
  rows.link = GridRange{{0, 0}, {1, 3}, false};
  // Copied for the second paint, whose rows begin at 1. The link runs from row 0 into row 1, so it
  // counts in the first paint, which begins at row 0, but not in the second.
  RowsToPaint later = rows;
  positions.start_scope();
  render_rows(rows, f.params, target);
  positions.end_scope();
  const float w = f.params.cell.width;
  std::size_t link_bars = 0;
  for (const auto& rect : scene.layers().front().rects) {
    if (std::get<kivoui::Color>(rect.background) == link_color) ++link_bars;
  }
  // "https://x.io" is 12 cells; the link starting at row 0 ends inside the painted rows, so it
  // counts too, but the underlined "u" keeps its own underline colour.
  EXPECT_GE(link_bars, 12u);
  const auto anchor = positions.get(std::string(first_cell_in_link_position));
  ASSERT_TRUE(anchor);
  EXPECT_FLOAT_EQ(anchor->min.x, 4 * w);
  // Painted from row 1 on, a link starting at row 0 is dropped.
  kivoui::scene::Scene below(1.0f);
  PaintTarget target_below{below, f.fonts, f.shapes};
  later.first = 1;
  later.link = GridRange{{0, 0}, {1, 3}, false};
  later.announced_link.reset();
  render_rows(later, f.params, target_below);
  for (const auto& rect : below.layers().front().rects) {
    EXPECT_NE(std::get<kivoui::Color>(rect.background), link_color);
  }
}

}  // namespace
}  // namespace kivo::terminal::grid_renderer::testing

namespace kivo::terminal::grid_renderer::testing {
namespace {

// Shown ranges include both ends, so {0, 2} and {10, 12} pack six rows into displayed rows 0 to 5,
// with the matched grid row 11 at displayed row 4. The painted range 0 to 6 counts displayed rows,
// not grid rows.
TEST(FilteredRows, ShownRowsArePackedWithSeparatorsWhereRowsAreHidden) {
  PaintFixture f(16, 10);
  for (int i = 0; i < 14; ++i) f.feed("row" + std::to_string(i) + "\r\n");
  FilteredRows filter;
  filter.shown = {{0, 2}, {10, 12}};
  filter.matches = {{{11, 0}, {11, 2}, false}};
  filter.context_lines = 1;
  filter.displayed_rows = 6;
  filter.content_rows = 14;
  for (bool shaped : {true, false}) {
    f.params.shaped_rows = shaped;
    kivoui::scene::Scene scene(1.0f);
    PaintTarget target{scene, f.fonts, f.shapes};
    RowsToPaint rows{.grid = f.grid, .first = 0, .end = 6, .origin = {0, 0}};
    rows.filter = filter;
    render_rows(rows, f.params, target);
    const auto& layer = scene.layers().front();
    const float h = f.params.cell.line_height;
    std::vector<float> separators;
    for (const auto& rect : layer.rects) {
      if (rect.border.top && rect.border.dash.dash_length == 4.0f) separators.push_back(rect.bounds.min.y / h);
    }
    // Above grid row 10 (displayed 3) and below grid row 12 (displayed 5), content following.
    ASSERT_EQ(separators.size(), 2u) << shaped;
    // The gap between rows 2 and 10 gives a single separator, at 3. The one at 6 is there because
    // content_rows is 14, which leaves row 13 hidden below; nothing is hidden above row 0, so the
    // top has none.
    EXPECT_NEAR(separators[0], 3, 0.01);
    EXPECT_NEAR(separators[1], 6, 0.01);
    // Six rows of glyphs; the matched row is in the filter-match colour and the bold face.
    std::set<int> text_rows;
    std::size_t matched = 0;
    const auto bold = f.fonts.select_font(f.hack, {kivoui::fonts::Style::Normal, kivoui::fonts::Weight::Bold});
    for (const auto& g : layer.glyphs) {
      text_rows.insert(static_cast<int>(g.position.y / h));
      // The match covers columns 0 to 2 of row11, so its three letters count and its two digits do
      // not.
      if (g.color == filter_match_text && g.glyph_key.font_id == bold) ++matched;
    }
    EXPECT_EQ(text_rows.size(), 6u);
    EXPECT_EQ(matched, 3u);
  }
}

}  // namespace
}  // namespace kivo::terminal::grid_renderer::testing

namespace kivo::terminal::grid_renderer::testing {
namespace {

// Concealed text (a password a script echoes with SGR 8) keeps its background but no glyph or
// underline of its own shows.
TEST(ConcealedText, ShowsOnlyItsBackground) {
  // SGR 8 conceals, 4 underlines and 41 sets the red background, so XYZ asks for an underline that
  // must not be drawn.
  PaintFixture f(2, 20);
  f.feed("[\x1b[8;4;41mXYZ\x1b[0m]");
  const auto font = f.fonts.select_font(f.hack, {});
  const auto glyph_of = [&](char c) { return f.fonts.glyph_for_char(font, c, true)->second; };
  const float w = f.params.cell.width;
  for (const bool shaped : {false, true}) {
    const auto scene = f.paint(shaped);
    const auto& layer = scene.layers().front();
    std::size_t brackets = 0;
    for (const auto& g : layer.glyphs) {
      EXPECT_NE(g.glyph_key.glyph_id, glyph_of('X')) << shaped;
      EXPECT_NE(g.glyph_key.glyph_id, glyph_of('Z')) << shaped;
      brackets += g.glyph_key.glyph_id == glyph_of('[') || g.glyph_key.glyph_id == glyph_of(']');
    }
    // Both brackets must be there, or a row painted without any glyphs would pass.
    EXPECT_EQ(brackets, 2u) << shaped;
    ASSERT_EQ(layer.rects.size(), 1u) << shaped;  // the red background, no underline
    EXPECT_EQ(std::get<kivoui::Color>(layer.rects[0].background), (test_colors().normal[1]));
    EXPECT_FLOAT_EQ(layer.rects[0].bounds.size().x, 3 * w);
  }
}

}  // namespace
}  // namespace kivo::terminal::grid_renderer::testing
