// The formatted text element over the fixed-advance line layout (10 points per character): line
// layout, painting into the recorded scene, hit testing and selection, link hover and clicks,
// secret ranges.
#include "elements/formatted_text_element/formatted_text_element.h"

#include <gtest/gtest.h>

#include <cctype>

#include "captured_log.h"
#include "element_harness.h"
#include "elements/event_handler.h"
#include "elements/formatted_text_element/link_line_state.h"
#include "fixed_advance_layout.h"
#include "formatted_text_lines.h"
#include "log.h"

namespace kivoui::elements {
namespace {

using namespace testing::lines;
using Position = FormattedTextElement::TextPosition;

struct FormattedHarness : testing::Harness {
  std::shared_ptr<testing::FixedAdvanceLayout> layout = std::make_shared<testing::FixedAdvanceLayout>();
  FormattedHarness() {
    core::AppOptions options;
    options.window_system = std::make_unique<platform::TestWindowSystem>();
    options.text_layout = layout;
    options.background_threads = 1;
    t.app = std::make_unique<core::App>(std::move(options));
  }
  FormattedTextElement* show(FormattedTextElement& e) { return mount(std::make_unique<FormattedTextElement>(std::move(e))); }
  FormattedTextElement* show(FormattedTextElement&& e) { return show(e); }
};

constexpr Color white = Color::white();
constexpr Color blue{0, 0, 255, 255};

FormattedTextElement element(std::vector<FormattedTextLine> lines, HighlightedHyperlink link = {}) {
  FormattedText text;
  for (auto& l : lines) text.lines.push_back(std::move(l));
  return FormattedTextElement(std::move(text), 10, 1, 2, white, blue, std::move(link));
}

TEST(FormattedText, LinesGetTheirSizesMarkersAndSpacing) {
  FormattedHarness h;
  auto* e = h.show(element({heading(1, "Title"), heading(3, "Sub"), para("text"), bullet(0, "a"), bullet(1, "b"),
                             bullet(2, "c"), bullet(5, "d"), LineBreak{}, bullet(0, "e"), para("x"), code("ls")})
                        );
  const Vec2 size = h.frame(SizeConstraint::loose({200, 1000}));

  struct Expected {
    std::string text;
    LaidOutKind kind;
    float font_size;
    float spacing_after;
    float height;
  };
  const std::vector<Expected> expected{
      {"Title", LaidOutKind::Paragraph, 19.5f, 13, 19.5f * 1.4f + 13},
      {"Sub", LaidOutKind::Paragraph, 14, 13, 14 * 1.4f + 13},
      {"text", LaidOutKind::Paragraph, 10, 0, 14},
      {"•  a", LaidOutKind::ListItem, 10, 0, 18},
      {"◦  b", LaidOutKind::ListItem, 10, 0, 18},
      {"▪  c", LaidOutKind::ListItem, 10, 0, 18},
      {"▪  d", LaidOutKind::ListItem, 10, 13, 31},  // its next line is the blank one, which is not laid out
      {"•  e", LaidOutKind::ListItem, 10, 13, 31},
      {"x", LaidOutKind::Paragraph, 10, 0, 14},
      {"\nls\n", LaidOutKind::Code, 10, 0, 28},  // the last line: no spacing after
  };
  const auto& lines = e->laid_out_lines();
  ASSERT_EQ(lines.size(), expected.size());
  float height = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].text);
    EXPECT_EQ(lines[i].full_text, expected[i].text);
    EXPECT_EQ(lines[i].kind, expected[i].kind);
    EXPECT_FLOAT_EQ(lines[i].font_size, expected[i].font_size);
    EXPECT_FLOAT_EQ(lines[i].spacing_after, expected[i].spacing_after);
    EXPECT_FLOAT_EQ(lines[i].height(), expected[i].height);
    height += expected[i].height;
  }
  EXPECT_EQ(lines[8].source_line, 9u);  // the dropped blank line is still counted
  EXPECT_FLOAT_EQ(size.y, height);
  EXPECT_FLOAT_EQ(size.x, 200);  // a code block stretches the element to the max width
}

TEST(FormattedText, OrderedItemsCountOnFromTheirFirstNumber) {
  FormattedHarness h;
  auto* e = h.show(element({numbered(3, 0, "a"), numbered(7, 0, "b"), numbered(8, 0, "c"), para("p"),
                             numbered(9, 0, "d"), numbered(2, 0, "e"), LineBreak{}, numbered(1, 0, "f"),
                             numbered(std::nullopt, 1, "g")})
                        );
  h.frame(SizeConstraint::loose({300, 1000}));
  std::vector<std::string> texts;
  for (const auto& l : e->laid_out_lines()) texts.push_back(l.full_text);
  // A paragraph restarts the count; a blank line inside the list does not. Level 1 counts in letters.
  EXPECT_EQ(texts, (std::vector<std::string>{"3. a", "4. b", "5. c", "p", "9. d", "10. e", "11. f", "a. g"}));
  EXPECT_EQ(e->laid_out_lines()[7].indent_count, 2u);
}

TEST(FormattedText, StyleRunsCarryFragmentStylesAndHighlights) {
  FormattedHarness h;
  FormattedTextInline fragments{FormattedTextFragment::plain("ab"), FormattedTextFragment::plain("cd")};
  fragments[1].styles.underline = true;
  fragments[1].styles.inline_code = true;
  auto state = make_line_state();
  text_layout::TextStyle red;
  red.foreground_color = Color{255, 0, 0, 255};
  state->borrow_mut()->highlights.push_back({{1, 2}, red, {}});
  auto* e = h.show(element({FormattedIndentTextInline{0, fragments}})
                        .with_inline_code_colors(Color{0, 255, 0, 255}, Color{9, 9, 9, 255})
                        .with_line_states({state})
                        );
  h.frame(SizeConstraint::loose({300, 100}));
  // The glyphs of the bold bullet, then "a", the highlighted "b" and "c", and "d".
  const auto rows = e->laid_out_lines()[0].rows();
  ASSERT_EQ(rows.size(), 1u);
  const auto& runs = rows[0].runs;
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_FALSE(runs[0].styles.foreground_color);  // the marker
  EXPECT_FALSE(runs[1].styles.foreground_color);  // "a"
  EXPECT_EQ(runs[2].styles.foreground_color, red.foreground_color);  // "b"
  EXPECT_EQ(runs[3].styles.foreground_color, red.foreground_color);  // "c": the highlight wins over the code colour
  EXPECT_EQ(runs[3].styles.underline_color, white);
  EXPECT_EQ(runs[3].styles.background_color, (Color{9, 9, 9, 255}));
  EXPECT_EQ(runs[4].styles.foreground_color, (Color{0, 255, 0, 255}));  // "d"
  EXPECT_EQ(state->borrow()->prefix_chars, 3u);
  EXPECT_EQ(state->borrow()->prefix_bytes, 5u);  // "•" is three bytes
}

TEST(FormattedText, PaintsListTextIndentedAndCodeOnItsBackground) {
  FormattedHarness h;
  h.show(element({bullet(0, "ab"), code("x")}));
  h.frame(SizeConstraint::loose({200, 1000}), {5, 7});
  const auto& layer = h.scene->layers()[0];
  // The item's text starts one indent (10) in and 4 lower; baseline 10 below the row top.
  ASSERT_EQ(layer.glyphs.size(), 6u);
  EXPECT_EQ(layer.glyphs[0].position, (Vec2{15, 7 + 4 + 10}));
  EXPECT_EQ(layer.glyphs[3].position, (Vec2{45, 21}));  // "a" after the marker "•  "
  // The code line starts below the item (4 + 14 + 13) with the padding (10) on the left; its
  // text "\nx\n" has an empty first row. The background ends at the element's right edge.
  ASSERT_EQ(layer.rects.size(), 1u);
  const auto& background = layer.rects[0];
  EXPECT_EQ(background.bounds, Rect::from_origin_size({15, 38}, {190, 28}));
  EXPECT_EQ(std::get<Color>(background.background), (Color{0, 0, 0, 0x55}));
  EXPECT_EQ(background.corner_radius[0], scene::CornerRadius::points(10));
  EXPECT_EQ(layer.glyphs[5].position, (Vec2{15, 38 + 14 + 10}));
}

TEST(FormattedText, WrappedListTextStaysInsideTheElement) {
  FormattedHarness h;
  auto* e = h.show(element({bullet(0, "abcdefgh")}));
  // The indent (10) comes out of the 60 available: rows of five characters, painted from x = 10.
  EXPECT_EQ(h.frame(SizeConstraint::loose({60, 1000})), (Vec2{60, 4 + 3 * 14}));
  const auto rows = e->laid_out_lines()[0].rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_FLOAT_EQ(rows[0].width, 50);
  EXPECT_EQ(h.scene->layers()[0].glyphs[5].position, (Vec2{10, 4 + 14 + 10}));
}

TEST(FormattedText, SavedPositionsResolveToTheirCharacter) {
  FormattedHarness h;
  h.show(element({para("first"), bullet(0, "abc")}).with_saved_position(1, 1, "b"));
  h.frame(SizeConstraint::loose({200, 1000}));
  // "b" is character 4 of "•  abc": x = indent 10 + 40, y = 14 + top padding 4.
  EXPECT_EQ(h.positions.get("b"), Rect::from_origin_size({50, 18}, {10, 14}));
}

TEST(FormattedText, HitTestsAboveBelowAndBetweenLines) {
  FormattedHarness h;
  auto* e = h.show(element({heading(3, "ab"), para("cdef")}));
  h.frame(SizeConstraint::loose({200, 1000}));
  // The heading's row is 19.6 high and followed by 13 of spacing; the paragraph starts at 32.6.
  struct Case {
    Vec2 point;
    FormattedTextElement::HitTest flags;
    std::optional<Position> expected;
  };
  const std::vector<Case> cases{
      {{5, -3}, {}, Position{0, 0, 0}},
      {{5, 80}, {}, Position{1, 0, 4}},                   // below: one past the last character
      {{5, 80}, {.clamp = true}, Position{1, 0, 3}},      // ... or on it
      {{5, 25}, {.snap = true}, Position{1, 0, 0}},       // in the spacing: the lower line's start
      {{5, 25}, {}, std::nullopt},
      {{25, 35}, {}, Position{1, 0, 2}},                  // the character under x
      {{26, 35}, {.nearest = true}, Position{1, 0, 3}},   // the nearest caret
      {{95, 35}, {}, std::nullopt},                       // beside the text
      {{95, 35}, {.nearest = true, .clamp = true}, Position{1, 0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.point.x << "," << c.point.y);
    EXPECT_EQ(e->hit_test(c.point, c.flags), c.expected);
  }
}

TEST(FormattedText, SelectionAcrossParagraphsJoinsThePartsWithALineFeed) {
  FormattedHarness h;
  auto* e = h.show(element({para("hello world"), para("second"), para("third")}).set_selectable());
  h.selection = Selection{{25, 5}, {35, 20}, true};
  h.frame(SizeConstraint::loose({500, 1000}));
  auto fragments = e->selected_text({25, 5}, {35, 20}, true);
  ASSERT_TRUE(fragments);
  EXPECT_EQ((*fragments)[0].text, "llo world\nsec");
  EXPECT_EQ(e->selected_text({35, 20}, {25, 5}, true)->at(0).text, "llo world\nsec");  // either direction
  EXPECT_EQ(e->selected_text({5, 33}, {55, 70}, true)->at(0).text, "third");
  EXPECT_FALSE(e->selected_text({25, 5}, {25, 5}, true));
  EXPECT_EQ(e->selected_text({15, 5}, {35, 20}, false)->at(0).text, "el\nec");  // one piece per row
  // The selection is painted: one rectangle per covered row.
  const auto& rects = h.scene->layers()[0].rects;
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0].bounds, Rect::from_origin_size({20, 0}, {90, 14}));
  EXPECT_EQ(rects[1].bounds, Rect::from_origin_size({0, 14}, {30, 14}));
  EXPECT_EQ(std::get<Color>(rects[0].background), blue);
}

// Matches the run of digits around an index.
class Digits : public SmartSelectMatcher {
 public:
  std::optional<std::pair<std::size_t, std::size_t>> find(const std::string& text, std::size_t index) const override {
    auto digit = [&](std::size_t i) { return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); };
    if (!digit(index)) return std::nullopt;
    std::size_t a = index, b = index;
    while (a > 0 && digit(a - 1)) --a;
    while (digit(b)) ++b;
    return std::pair{a, b};
  }
};

TEST(FormattedText, SelectionPointsSnapToWordsAndOrderByPosition) {
  FormattedHarness h;
  auto* e = h.show(element({bullet(0, "hello world"), para("id 4711 ok")}).set_selectable());
  h.frame(SizeConstraint::loose({500, 1000}));
  // "world" is characters 9..14 of "•  hello world", drawn from x = 10 + 90.
  EXPECT_EQ(e->snap_selection_point({125, 10}, true, SelectionUnit::word, {}), (Vec2{100, 10}));
  EXPECT_EQ(e->snap_selection_point({125, 10}, false, SelectionUnit::word, {}), (Vec2{150, 10}));
  EXPECT_EQ(e->snap_selection_point({125, 10}, true, SelectionUnit::line, {}), (Vec2{10, 10}));
  // The paragraph starts below the item and its spacing: 4 + 14 + 13.
  EXPECT_EQ(e->order_points({125, 10}, {5, 35}), PointOrder::before);
  EXPECT_EQ(e->order_points({5, 35}, {125, 10}), PointOrder::not_before);
  EXPECT_EQ(e->smart_select({45, 35}, Digits()), (std::pair{Vec2{30, 31}, Vec2{70, 31}}));
}

TEST(FormattedText, CharacterSubstrings) {
  struct Case {
    std::size_t start, end;
    std::optional<std::string> expected;
  };
  for (const Case& c : std::vector<Case>{{1, 1, ""}, {2, 1, std::nullopt}, {1, 4, std::nullopt}, {0, 3, "abc"}})
    EXPECT_EQ(FormattedTextElement::character_substring("abc", c.start, c.end), c.expected) << c.start << ".." << c.end;
  EXPECT_EQ(FormattedTextElement::character_substring("é1", 0, 1), "é");
}

// A line "see docs here" whose "docs" links to a URL.
FormattedTextLine see_docs() {
  return PlainLine{{FormattedTextFragment::plain("see "), FormattedTextFragment::hyperlink("docs", "https://example.com/docs"),
                    FormattedTextFragment::plain(" here")}};
}

struct OpenDocs : ActionBase<OpenDocs> {
  explicit OpenDocs(std::string u) : url(std::move(u)) {}
  std::string url;
};

TEST(FormattedText, HoveringALinkHighlightsItOnceAndLeavingClearsIt) {
  FormattedHarness h;
  HighlightedHyperlink link;
  auto lines = std::vector<FormattedTextLine>{see_docs()};
  auto state = link_line_state(link_ranges(lines[0], false), nullptr, [](std::string url) { return OpenDocs(url); });
  h.show(element(lines, link).with_line_states({state}));
  h.frame(SizeConstraint::loose({500, 100}));

  EXPECT_TRUE(h.send(event::MouseMoved{{45, 5}}));  // "d"
  EXPECT_EQ(link.get(), (HyperlinkLocation{4, 8, 0}));
  EXPECT_TRUE(h.notified());
  auto* cursor = std::get_if<presenter::CursorRequest::Set>(&h.last_result->cursor.value);
  ASSERT_TRUE(cursor);
  EXPECT_EQ(cursor->shape, CursorShape::PointingHand);

  h.send(event::MouseMoved{{65, 5}});  // still on the link
  EXPECT_FALSE(h.notified());
  h.send(event::MouseMoved{{15, 5}});  // off the link, on the text
  EXPECT_EQ(link.get(), std::nullopt);
  EXPECT_TRUE(h.notified());
  EXPECT_TRUE(std::holds_alternative<presenter::CursorRequest::Reset>(h.last_result->cursor.value));

  h.send(event::MouseMoved{{45, 5}});
  EXPECT_FALSE(h.send(event::MouseMoved{{700, 5}}));  // outside the element
  EXPECT_EQ(link.get(), std::nullopt);
  EXPECT_TRUE(h.notified());
  EXPECT_FALSE(state->borrow()->hoverable_ranges[0].mouse_state.get().is_hovered);
}

TEST(FormattedText, ClickingALinkDispatchesItsActionAndTheClickGoesOnBelow) {
  FormattedHarness h;
  auto lines = std::vector<FormattedTextLine>{see_docs()};
  auto state = link_line_state(link_ranges(lines[0], false), nullptr, [](std::string url) { return OpenDocs(url); });
  int below = 0;
  auto handler = std::make_unique<EventHandler>(element(lines).with_line_states({state}).finish());
  handler->on_left_mouse_down = [&](EventContext&, const AppContext&, Vec2) {
    ++below;
    return true;
  };
  h.mount(std::move(handler));
  h.frame(SizeConstraint::loose({500, 100}));

  h.send(testing::mouse_down({45, 5}));
  EXPECT_EQ(below, 1);
  ASSERT_EQ(h.last_result->actions.size(), 1u);
  auto* action = dynamic_cast<const OpenDocs*>(h.last_result->actions[0].action.get());
  ASSERT_TRUE(action);
  EXPECT_EQ(action->url, "https://example.com/docs");

  h.send(testing::mouse_down({15, 5}));  // beside the link
  EXPECT_EQ(below, 2);
  EXPECT_TRUE(h.last_result->actions.empty());
}

TEST(FormattedText, MouseInteractionCanBeSwitchedOff) {
  FormattedHarness h;
  HighlightedHyperlink link;
  auto lines = std::vector<FormattedTextLine>{see_docs()};
  auto state = link_line_state(link_ranges(lines[0], false), nullptr, [](std::string url) { return OpenDocs(url); });
  h.show(element(lines, link).with_line_states({state}).disable_mouse_interaction());
  h.frame(SizeConstraint::loose({500, 100}));
  EXPECT_FALSE(h.send(event::MouseMoved{{45, 5}}));
  h.send(testing::mouse_down({45, 5}));
  EXPECT_EQ(link.get(), std::nullopt);
  EXPECT_TRUE(h.last_result->actions.empty());
}

using testing::captured_log;

TEST(FormattedText, SecretRangesAreReplacedAndTheStylesAfterThemFollow) {
  FormattedHarness h;
  captured_log();
  FormattedTextInline fragments{FormattedTextFragment::plain("token "), FormattedTextFragment::plain("abc123"),
                                FormattedTextFragment::plain(" end")};
  fragments[2].styles.underline = true;
  auto state = make_line_state();
  state->borrow_mut()->secret_ranges = {{6, 12, "***"}, {10, 99, "x"}};
  auto* e = h.show(element({PlainLine{fragments}}).with_line_states({state}));
  h.frame(SizeConstraint::loose({500, 100}));
  EXPECT_EQ(e->laid_out_lines()[0].full_text, "token *** end");
  // " end" keeps its underline after the shorter replacement: from x = 90 for 40 points.
  const auto& rects = h.scene->layers()[0].rects;
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].bounds.min.x, 90);
  EXPECT_FLOAT_EQ(rects[0].bounds.width(), 40);
  // The range past the text is refused, and the log does not show the text.
  bool refused = false;
  for (const auto& line : captured_log()->last_formatted()) {
    if (line.find("Secret range 10..99 out of bound") != std::string::npos) refused = true;
    EXPECT_EQ(line.find("abc123"), std::string::npos) << line;
  }
  EXPECT_TRUE(refused);
}

TEST(FormattedTextDeathTest, BrokenCallsStopWithTheirTexts) {
  EXPECT_DEATH(heading_font_size(10, 4), "Heading size should be valid.");
  EXPECT_DEATH(
      {
        FormattedHarness h;
        h.show(element({code("ls")}));
        h.frame(SizeConstraint::unbounded());
      },
      "The max width was infinite when stretch set to true");
  EXPECT_DEATH(
      {
        FormattedHarness h;
        h.t.app->read([&](const core::AppContext& app) {
          auto e = element({para("x")});
          scene::Scene s(1);
          presenter::PaintContext paint(s, h.trees, h.positions, h.window, std::nullopt);
          e.paint({0, 0}, paint, app);
        });
      },
      "Expected size to not be none");
  EXPECT_DEATH(
      {
        FormattedHarness h;
        auto state = make_line_state();
        auto held = state->borrow_mut();
        h.show(element({para("x")}).with_line_states({state}));
        h.frame(SizeConstraint::loose({100, 100}));
      },
      "already borrowed");
}

}  // namespace
}  // namespace kivoui::elements
