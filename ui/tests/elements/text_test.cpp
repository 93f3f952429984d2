// The text element over a fixed-advance line layout: 10 points per character.
#include "elements/rect.h"
#include "elements/size_elements.h"
#include "elements/stack/stack.h"
#include "elements/text/text.h"

#include <gtest/gtest.h>

#include "element_harness.h"
#include "fixed_advance_layout.h"

namespace kivoui::elements {
namespace {

using testing::FixedAdvanceLayout;

// Gives a test the app it mounts into, shaped by a FixedAdvanceLayout the test can still read. The
// app and the harness share that object, so `layout->frames` and `layout->line_sizes` count the
// requests that reached shaping.
struct TextHarness : testing::Harness {
  std::shared_ptr<FixedAdvanceLayout> layout = std::make_shared<FixedAdvanceLayout>();
  TextHarness() {
    core::AppOptions options;
    options.window_system = std::make_unique<platform::TestWindowSystem>();
    options.text_layout = layout;
    options.background_threads = 1;
    // The body runs after the Harness base and `layout` have been initialised, so the app is in
    // place before a test can mount anything. The options are moved because they own the window
    // system.
    t.app = std::make_unique<core::App>(std::move(options));
  }
};

event::Event move_to(Vec2 p) { return event::MouseMoved{p}; }

// Traces one clipped line from style runs to painted glyphs. The text needs 110 points and gets
// 80, so it ends in a fade. A single character's colour beats the text colour, and a highlight's
// foreground beats it too.
TEST(Text, HighlightsColourTheirCharactersAndCutLinesFade) {
  TextHarness h;
  text_layout::TextStyle red;
  red.foreground_color = Color{255, 0, 0, 255};
  auto* text = h.mount(std::make_unique<Text>(Text("hello world", 1, 10)
                                                  .with_color(Color::black())
                                                  .with_highlight({{6, 7, 8, 9, 10}, red, {}})
                                                  .with_char_colors({{0, Color{0, 0, 255, 255}}})
                                                  .clip(2)));
  // One run covers the plain characters 0 to 6 and one the highlight 6 to 11. The highlight
  // reaches the end of the text, so no empty run follows it, and the colour of character 0 does
  // not split the first run.
  EXPECT_EQ(text->style_runs().size(), 2u);
  Vec2 size = h.frame(SizeConstraint::loose({80, 100}));
  // The width is capped by the constraint. The height is 12 for font size 10, from the default
  // line-height ratio.
  EXPECT_EQ(size, (Vec2{80, 12}));
  const auto& glyphs = h.scene->layers()[0].glyphs;
  // Glyph i starts at 10 * i. Glyph 8 starts at 80, exactly on the width, and is still painted;
  // glyphs 9 and 10 start at 90 and 100 and are left out.
  ASSERT_EQ(glyphs.size(), 9u);  // the glyphs past the width are not painted
  EXPECT_EQ(glyphs[0].color, (Color{0, 0, 255, 255}));
  EXPECT_EQ(glyphs[1].color, Color::black());
  EXPECT_EQ(glyphs[6].color, (Color{255, 0, 0, 255}));
  EXPECT_FLOAT_EQ(glyphs[1].position.y, 1 + 10 * 0.8f);  // on the baseline: the em box centred in the line
  ASSERT_TRUE(glyphs[0].fade);
  // The fade covers the last 25 points before the cut at 80.
  EXPECT_EQ(*glyphs[0].fade, (scene::HorizontalFade{55, 80}));
}

// A run for the gap precedes each highlight even when that gap is empty, hence {0, 0} before the
// highlight that starts at character 0. The rest of the text, {4, 6}, closes the list.
TEST(Text, StyleRunsKeepEmptyGapsBeforeHighlights) {
  Text text("abcdef", 1, 10);
  text.with_highlight({{0, 1}, std::nullopt, {}}).with_highlight({{3}, std::nullopt, {}});
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  for (const auto& run : text.style_runs()) ranges.emplace_back(run.start, run.end);
  EXPECT_EQ(ranges, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}, {0, 2}, {2, 3}, {3, 4}, {4, 6}}));
}

// At 40 points wide four characters fit on a line, so ten characters take three lines of 12
// points, 36 in all.
TEST(Text, SoftWrapStacksLinesAndIsShapedOncePerFrameRun) {
  TextHarness h;
  auto* text = h.mount(std::make_unique<Text>(Text("abcdefghij", 1, 10).soft_wrap()));
  EXPECT_EQ(h.frame(SizeConstraint::loose({40, 100})), (Vec2{40, 36}));
  EXPECT_EQ(text->lines().size(), 3u);
  // Glyph 4 is the first of the second line: one line height of 12, plus the 1 point that centres
  // the em box, plus the baseline at 8, gives 21.
  EXPECT_FLOAT_EQ(h.scene->layers()[0].glyphs[4].position.y, 12 + 1 + 10 * 0.8f);
  // Consecutive frames reuse the layout; a frame without the text drops it one frame later.
  h.frame(SizeConstraint::loose({40, 100}));
  EXPECT_EQ(h.layout->frames, 1);
  // No layout is requested between the two calls, so the entry ages out and the next frame has to
  // shape the text again, which takes the count to 2.
  h.text_layouts.finish_frame();
  h.text_layouts.finish_frame();
  EXPECT_EQ(h.text_layouts.size(), 0u);
  h.frame(SizeConstraint::loose({40, 100}));
  EXPECT_EQ(h.layout->frames, 2);
}

// NaN differs from itself under plain float comparison, so a key holding one would not be found
// again and its text would be shaped anew on every request. Equality must therefore accept it, and
// the hash must agree with equality.
TEST(Text, LayoutCacheKeysCompareNanEqualAndForgetByFont) {
  presenter::TextLayoutKey a{"x", {10, 1, 0.8f}, {}, std::nanf(""), presenter::TextLayoutKey::Kind::line, 0, 0, 0, {}};
  presenter::TextLayoutKey b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(presenter::TextLayoutKeyHash{}(a), presenter::TextLayoutKeyHash{}(b));
  b.first_line_width = 3;
  EXPECT_NE(a, b);

  FixedAdvanceLayout layout;
  presenter::TextLayoutCache cache;
  // The run covers the two characters of "ab"; its end is exclusive.
  std::vector<text_layout::StyleRun> runs{{0, 2, 1, {}, {}}};
  cache.layout_line(layout, "ab", {10, 1, 0.8f}, runs, 100, 0);
  // With the mark the text has three characters, so its run ends at 3. The cache has to remove the
  // mark and move the run back to 0 to 2 for both requests to meet in one entry.
  cache.layout_line(layout, "\xEF\xBB\xBF" "ab", {10, 1, 0.8f}, {{{0, 3, 1, {}, {}}}}, 100, 0);
  EXPECT_EQ(layout.line_sizes.size(), 1u);  // without its byte-order mark it is the same text
  // 7 is the font id that FixedAdvanceLayout puts on its runs, so the cached line depends on it
  // and must go.
  cache.forget_font(7);
  EXPECT_EQ(cache.size(), 0u);
}

// Font size 14, line-height ratio 1: a line is as tall as its font size.
TEST(Text, ShrinksToTheLargestFittingSizeOrHidesItself) {
  // One row per outcome of the search. It tries the font size first, then the minimum, then climbs
  // from there one point at a time until a size is too tall or the font size is reached.
  struct Case {
    float max_height;
    // Empty means that shrinking is not allowed at all.
    std::optional<float> minimum;
    // The expected height; 0 stands for a text that hides itself.
    float height;
    // Order matters here: it is compared with the layout's own record of requests.
    std::vector<float> sizes_tried;
  };
  for (const Case& c : std::vector<Case>{
           {14.0005f, std::nullopt, 14, {14}},          // within the tolerance
           {13.9f, std::nullopt, 0, {14}},              // too tall and cannot shrink
           {13.5f, 10, 13, {14, 10, 11, 12, 13}},       // 14 is not tried again
           {11.5f, 10, 11, {14, 10, 11, 12}},           // stops at the first size too tall
           {9.5f, 10, 0, {14, 10}},                     // not even the minimum fits
           {13.5f, 14, 0, {14}},                        // a minimum of the font size tries nothing
       }) {
    TextHarness h;
    Text text("abc", 1, 14);
    text.with_line_height_ratio(1);
    if (c.minimum) text.with_minimum_font_size(*c.minimum);
    h.mount(text.finish());
    // The minimum width of 5 makes a hidden text recognisable: it takes 5 by 0, while a shown one
    // is 30 wide at any font size, because the advance is fixed.
    Vec2 size = h.frame({{5, 0}, {100, c.max_height}});
    EXPECT_EQ(size.y, c.height) << c.max_height;
    EXPECT_EQ(size.x, c.height == 0 ? 5 : 30) << c.max_height;
    // The accepted size is not shaped a second time. With a limit of 11.5, size 12 fails after 11
    // has fitted, and 11 still appears once.
    EXPECT_EQ(h.layout->line_sizes, c.sizes_tried) << c.max_height;
    EXPECT_EQ(h.scene->layers()[0].glyphs.empty(), c.height == 0);
  }
}

// The ranges arrive out of order and come back sorted. 0 to 2 and 3 to 4 touch, so they become one
// range that keeps the style of the earlier one; 7 does not touch 4 and stays apart.
TEST(Text, MergeHighlightsJoinsTouchingRanges) {
  text_layout::TextStyle first, second;
  first.underline_color = Color::black();
  second.show_strikethrough = true;
  auto merged = Text::merge_highlights({{{3, 4}, second, {}}, {{0, 1, 2}, first, {}}, {{7}, second, {}}});
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0].char_indices, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(merged[0].style, first);
  EXPECT_EQ(merged[1].char_indices, (std::vector<std::size_t>{7}));
  EXPECT_TRUE(Text::merge_highlights({}).empty());
  // An empty list is valid input, but a range without characters stops the program, so callers
  // must not build one.
  EXPECT_DEATH(Text::merge_highlights({{{}, std::nullopt, {}}}), "Expected non-empty range");
}

// Clicks are matched by character: x = 25 is character 2, inside both ranges, and calls only the
// one added first. x = 75 is character 7, which only the longer range holds.
TEST(Text, SingleClicksOnARangeCallItsHandlers) {
  TextHarness h;
  std::vector<std::string> calls;
  h.mount(std::make_unique<Text>(
      Text("hello world", 1, 10)
          .with_clickable_range([&](const event::ModifiersState& m, EventContext&, const AppContext&) {
            calls.push_back(m.cmd ? "hello+cmd" : "hello");
          }, 0, 5)
          .with_clickable_range([&](const event::ModifiersState&, EventContext&, const AppContext&) {
            calls.push_back("all");
          }, 0, 11)));
  h.frame(SizeConstraint::loose({200, 100}));
  EXPECT_FALSE(h.send(event::LeftMouseDown{{25, 5}, {.cmd = true}}));
  h.send(event::LeftMouseDown{{75, 5}, {}});
  // This hits the same character as the first click, yet no "hello" is added to the calls.
  h.send(event::LeftMouseDown{{25, 5}, {}, 2});  // a double click
  h.send(event::LeftMouseDown{{150, 5}, {}});    // past the text
  EXPECT_EQ(calls, (std::vector<std::string>{"hello+cmd", "all", "all"}));
}

// Hover state lives in the two handles and not in the Text, so a rebuilt element still knows that
// the first range was hovered and can end that hover.
TEST(Text, HoverMovesBetweenRangesInOneEventAndSetsTheCursor) {
  TextHarness h;
  MouseStateHandle first, second;
  std::vector<std::string> calls;
  // The name is copied into the handler because the parameter is gone by the time an event
  // arrives; `calls` is shared by reference.
  auto record = [&](std::string name) {
    return [&calls, name](bool hovered, EventContext&, const AppContext&) {
      calls.push_back(name + (hovered ? "+" : "-"));
    };
  };
  // Mounts a fresh element over the same handles and runs a frame, so that the next event meets
  // characters with known positions.
  auto build = [&] {
    h.mount(std::make_unique<Text>(Text("hello world", 1, 10)
                                       .with_hoverable_range(first, 0, 5, CursorShape::PointingHand, record("a"))
                                       .with_hoverable_range(second, 6, 11, std::nullopt, record("b"))));
    h.frame(SizeConstraint::loose({200, 100}));
  };
  build();
  h.send(move_to({25, 5}));
  ASSERT_TRUE(std::holds_alternative<presenter::CursorRequest::Set>(h.last_result->cursor.value));
  build();  // the states outlive the element
  // x = 85 is character 8, in the second range. The old range is left before the new one is
  // entered, and as the new one names no cursor, the hand is reset.
  h.send(move_to({85, 5}));
  EXPECT_EQ(calls, (std::vector<std::string>{"a+", "a-", "b+"}));
  EXPECT_TRUE(std::holds_alternative<presenter::CursorRequest::Reset>(h.last_result->cursor.value));
  h.send(move_to({86, 5}));  // no change, no call
  EXPECT_EQ(calls.size(), 3u);
  EXPECT_TRUE(second.get().is_hovered);
}

// The first range must hear that the mouse has left it even though another layer covers the new
// position; the covered range must not start a hover.
TEST(Text, AMoveUnderAHigherLayerEndsTheHover) {
  TextHarness h;
  MouseStateHandle first, second;
  std::vector<std::string> calls;
  auto record = [&](std::string name) {
    return [&calls, name](bool hovered, EventContext&, const AppContext&) { calls.push_back(name + (hovered ? "+" : "-")); };
  };
  auto build = [&] {
    Stack stack;
    stack.child(std::make_unique<Text>(Text("hello world", 1, 10)
                                           .with_hoverable_range(first, 0, 5, std::nullopt, record("a"))
                                           .with_hoverable_range(second, 6, 11, std::nullopt, record("b"))));
    OffsetPositioning over_second;
    // The popup spans x 60 to 120, which covers all of the second range at 60 to 110.
    over_second.x.offset = 60;
    auto popup = std::make_unique<rect::Rect>();
    popup->with_background(Color::black());
    stack.positioned_child(std::make_unique<ConstrainedBox>(std::move(popup), SizeConstraint::strict({60, 12})),
                           std::move(over_second));
    h.mount(stack.finish());
    h.frame(SizeConstraint::loose({200, 100}));
  };
  build();
  h.send(move_to({25, 5}));
  build();
  h.send(move_to({85, 5}));  // on the second range, under the popup
  EXPECT_EQ(calls, (std::vector<std::string>{"a+", "a-"}));
  EXPECT_FALSE(second.get().is_hovered);
}

TEST(Text, SavesTheRectanglesOfChosenCharacters) {
  TextHarness h;
  h.mount(std::make_unique<Text>(Text("abcdefgh", 1, 10)
                                     .soft_wrap()
                                     .with_saved_char_position("d", 3)
                                     .with_saved_char_position("g", 6)
                                     .with_saved_char_position("none", 40)));
  h.frame(SizeConstraint::loose({50, 100}), {5, 5});
  EXPECT_EQ(h.positions.get("d"), Rect::from_origin_size({35, 5}, {10, 12}));
  EXPECT_EQ(h.positions.get("g"), Rect::from_origin_size({15, 17}, {10, 12}));
  EXPECT_FALSE(h.positions.get("none"));
}

// The order of the rectangles is the paint order: background, strikethrough, underline. Characters
// 1 and 2 give them x 10 and width 20.
TEST(Text, DecorationsSitAroundTheBaseline) {
  TextHarness h;
  text_layout::TextStyle style;
  style.underline_color = Color{1, 2, 3, 255};
  style.show_strikethrough = true;
  style.foreground_color = Color{9, 9, 9, 255};
  style.background_color = Color{4, 5, 6, 255};
  h.mount(std::make_unique<Text>(Text("abcd", 1, 13).with_line_height_ratio(1).with_highlight({{1, 2}, style, {}})));
  h.frame(SizeConstraint::loose({100, 100}));
  const float baseline = 13 * 0.8f;
  const auto& rects = h.scene->layers()[0].rects;
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_EQ(rects[0].bounds, Rect::from_origin_size({10, 0}, {20, 13}));  // background, line top to line bottom
  EXPECT_EQ(rects[0].background, (scene::Fill{Color{4, 5, 6, 255}}));
  // The baseline is at 10.4 and the strikethrough 5.2 above it. It takes the highlight's
  // foreground colour, whereas the underline has a colour of its own.
  EXPECT_EQ(rects[1].bounds, Rect::from_origin_size({10, baseline - 13 / 2.5f}, {20, 2}));
  EXPECT_EQ(rects[1].background, (scene::Fill{Color{9, 9, 9, 255}}));
  EXPECT_EQ(rects[2].bounds, Rect::from_origin_size({10, baseline + 2}, {20, 2}));

  // A border pads the box by a tenth of the font size and may set its own height ratio.
  TextHarness b;
  text_layout::TextStyle bordered;
  bordered.border = text_layout::TextBorder{1, 2, Color::black(), 150};
  b.mount(std::make_unique<Text>(Text("abcd", 1, 10).with_line_height_ratio(1).with_highlight({{1, 2}, bordered, {}})));
  b.frame(SizeConstraint::loose({100, 100}));
  // A height ratio of 150 makes the box 15 tall for font size 10, with its baseline 10.5 below its
  // top. Lining that up with the text's baseline at 8 and going up 2 more gives -4.5, so the box
  // may start above the text.
  const float top = 10 * 0.8f - ((15 - 10) / 2.0f + 10 * 0.8f) - 2;
  EXPECT_EQ(b.scene->layers()[0].rects.at(0).bounds, Rect::from_origin_size({8, top}, {22, 17}));
}

// Three wrapped lines of twelve characters, 10 points per character, 12 points per line.
struct SelectionFixture : TextHarness {
  static constexpr std::string_view content = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ";
  Text* text;
  SelectionFixture() {
    text = mount(std::make_unique<Text>(Text(std::string(content), 1, 10).soft_wrap().with_selectable(true, Color{0, 0, 255, 80})));
  }
};

// The points are offsets 27 and 10. Painting sorts them, so a backwards drag gives the same
// rectangles from top to bottom, and the lines before the last are filled to their right end.
TEST(Text, LinearSelectionCoversLineEndsBetweenItsPoints) {
  SelectionFixture f;
  f.selection = Selection{{30, 30}, {100, 5}, true};  // backwards: line 2 column 3 to line 0 column 10
  f.frame(SizeConstraint::loose({120, 100}));
  std::vector<Rect> expected{Rect::from_origin_size({100, 0}, {20, 12}), Rect::from_origin_size({0, 12}, {120, 12}),
                             Rect::from_origin_size({0, 24}, {30, 12})};
  std::vector<Rect> painted;
  for (const auto& r : f.scene->layers()[0].rects) painted.push_back(r.bounds);
  EXPECT_EQ(painted, expected);
  auto fragments = f.text->selected_text({100, 5}, {30, 30}, true);
  ASSERT_TRUE(fragments);
  // Offsets 10 to 27, end exclusive, are 17 characters; the wraps add no newlines.
  EXPECT_EQ((*fragments)[0].text, SelectionFixture::content.substr(10, 17));
  // Both points round to the boundary after column 3, so the selection is empty and there is no
  // text.
  EXPECT_FALSE(f.text->selected_text({31, 5}, {32, 5}, true));  // one character boundary
}

// The points fix columns 1 to 3 on every line they span. The lines start at "a", "m" and "y",
// which gives "bc", "no" and "zA".
TEST(Text, RectangularSelectionJoinsLinePiecesWithNewlines) {
  SelectionFixture f;
  f.frame(SizeConstraint::loose({120, 100}));
  auto fragments = f.text->selected_text({10, 2}, {30, 30}, false);
  ASSERT_TRUE(fragments);
  EXPECT_EQ((*fragments)[0].text, "bc\nno\nzA");
  EXPECT_EQ(f.text->selection_rects({{10, 2}, {30, 30}, false}).size(), 3u);
}

// The text is painted at (0, 10), so it fills y 10 to 22. Two points can be ordered when at least
// one of them lies on it.
TEST(Text, OrdersAndSnapsSelectionPoints) {
  TextHarness h;
  auto* text = h.mount(std::make_unique<Text>(Text("one two three", 1, 10).with_selectable(true, Color::black())));
  EXPECT_EQ(text->order_points({0, 0}, {10, 0}), PointOrder::unknown);  // not painted
  h.frame(SizeConstraint::loose({300, 100}), {0, 10});
  EXPECT_EQ(text->order_points({15, 12}, {45, 12}), PointOrder::before);
  EXPECT_EQ(text->order_points({45, 12}, {15, 12}), PointOrder::not_before);
  EXPECT_EQ(text->order_points({15, 0}, {45, 12}), PointOrder::before);        // first above
  EXPECT_EQ(text->order_points({15, 12}, {15, 50}), PointOrder::before);       // second below
  EXPECT_EQ(text->order_points({15, 0}, {15, 50}), PointOrder::unknown);       // both outside

  WordBoundaryPolicy words;
  // x = 55 is the "w" of "two", characters 4 to 7. The flag picks the end of the unit: true gives
  // its start at 40, false its end at 70.
  EXPECT_EQ(text->snap_selection_point({55, 12}, true, SelectionUnit::word, words), (Vec2{40, 12}));
  EXPECT_EQ(text->snap_selection_point({55, 12}, false, SelectionUnit::word, words), (Vec2{70, 12}));
  // On the blank between two words: both of them.
  EXPECT_EQ(text->snap_selection_point({35, 12}, true, SelectionUnit::word, words), (Vec2{0, 12}));
  EXPECT_EQ(text->snap_selection_point({35, 12}, false, SelectionUnit::word, words), (Vec2{70, 12}));
  EXPECT_EQ(text->snap_selection_point({55, 12}, false, SelectionUnit::line, words), (Vec2{130, 12}));
  // A point above the text snaps to the text's origin as a start but to nothing as an end.
  EXPECT_EQ(text->snap_selection_point({55, 0}, true, SelectionUnit::word, words), (Vec2{0, 10}));
  EXPECT_FALSE(text->snap_selection_point({55, 0}, false, SelectionUnit::word, words));
  EXPECT_FALSE(text->snap_selection_point({55, 12}, true, SelectionUnit::character, words));
}

// Answers for the question mark alone, the one character FixedAdvanceLayout reports as missing a
// glyph.
class QuestionMarkFonts : public fonts::ExternalFallbackProvider {
 public:
  std::optional<fonts::FallbackFamily> family_for(char32_t ch) const override {
    if (ch != U'?') return std::nullopt;
    return fonts::FallbackFamily{"Marks", {"https://fonts.example/marks.ttf"}};
  }
};

TEST(Text, CharactersWithoutAFontAskForAFallbackFamily) {
  TextHarness h;
  h.t.app->read([](const AppContext& app) {
    // The provider has to be set before the frame, since shaping is what finds the missing glyph.
    app.font_cache().set_external_fallback_provider(std::make_shared<QuestionMarkFonts>());
  });
  h.mount(std::make_unique<Text>(Text("why?", 1, 10)));
  h.frame(SizeConstraint::loose({200, 100}));
  auto pending = h.t.app->read([](const AppContext& app) { return app.font_cache().take_pending_fallbacks(); });
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].first.name, "Marks");
  ASSERT_EQ(pending[0].second.size(), 1u);
  // The waiting entry holds the whole text, not just the character that lacked a font.
  EXPECT_EQ(std::get<fonts::PendingTextLayout>(pending[0].second[0]).text, "why?");
}

}  // namespace
}  // namespace kivoui::elements
