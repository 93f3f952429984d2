// Live hyperlinks of a formatted text element: per-line link states and highlights, and a window
// whose link is underlined under the mouse and opened through the platform when clicked.
#include "elements/formatted_text_element/live_hyperlinks.h"

#include <gtest/gtest.h>

#include "core/app_context.h"
#include "fixed_advance_layout.h"
#include "platform/open_url.h"
#include "test_app.h"

namespace kivoui::elements {
namespace {

// Links and plain text get different colours, so the colour of a glyph or highlight is enough to
// tell which of the two it belongs to.
constexpr Color text_color = Color::white();
constexpr Color link_color{0, 0, 255, 255};

FormattedTextLine line(std::vector<FormattedTextFragment> fragments) { return PlainLine{std::move(fragments)}; }
FormattedTextFragment plain(std::string t) { return FormattedTextFragment::plain(std::move(t)); }
FormattedTextFragment link(std::string t, std::string url) { return FormattedTextFragment::hyperlink(std::move(t), std::move(url)); }

// "see docs here", whose "docs" links to a URL.
FormattedTextLine see_docs() { return line({plain("see "), link("docs", "https://example.com/docs"), plain(" here")}); }

// Sets the link colour before with_live_hyperlinks runs, so that the highlights built there can
// carry it.
FormattedTextElement linked(std::vector<FormattedTextLine> lines, HighlightedHyperlink highlighted) {
  FormattedText text;
  for (auto& l : lines) text.lines.push_back(std::move(l));
  FormattedTextElement e(std::move(text), 10, 1, 1, text_color, Color::black(), std::move(highlighted));
  e.with_hyperlink_color(link_color);
  return with_live_hyperlinks(std::move(e));
}

// A TextHighlight cut down to what the tests compare. Both ends are inclusive, unlike the
// clickable ranges, whose end is one past the last character: "docs" is 4 to 7 here and 4 to 8
// there.
struct Highlight {
  std::size_t first, last;
  bool underlined;
  friend bool operator==(const Highlight&, const Highlight&) = default;
};

// Reads the ends of each highlight from its first and last character index, so every highlight
// must cover at least one character; front and back of an empty list are undefined. The link
// colour is checked on the way, which spares the callers that check.
std::vector<Highlight> highlights_of(const FormattedTextElement& e, std::size_t line) {
  std::vector<Highlight> out;
  for (const TextHighlight& h : e.line_states().at(line)->borrow()->highlights) {
    EXPECT_EQ(h.style->foreground_color, link_color);
    out.push_back({h.char_indices.front(), h.char_indices.back(), h.style->underline_color == link_color});
  }
  return out;
}

TEST(LiveHyperlinks, EveryLinkIsColouredAndOnlyTheHighlightedOneUnderlined) {
  struct Case {
    std::optional<HyperlinkLocation> highlighted;
    bool underlined;
  };
  // "see " fills characters 0 to 3, so "docs" is 4 to 8 with the end excluded. The last two cases
  // each differ from the link's location in one number, which shows that the location has to match
  // exactly and that an overlap is not enough.
  for (const Case& c : std::vector<Case>{{std::nullopt, false}, {HyperlinkLocation{4, 8, 0}, true},
                                         {HyperlinkLocation{4, 8, 1}, false}, {HyperlinkLocation{4, 7, 0}, false}}) {
    HighlightedHyperlink highlighted;
    highlighted.set(c.highlighted);
    auto e = linked({see_docs()}, highlighted);
    ASSERT_EQ(e.line_states().size(), 1u);
    EXPECT_EQ(highlights_of(e, 0), (std::vector<Highlight>{{4, 7, c.underlined}}));
    const auto state = e.line_states()[0]->borrow();
    ASSERT_EQ(state->hoverable_ranges.size(), 1u);
    EXPECT_EQ(state->hoverable_ranges[0].cursor, CursorShape::PointingHand);
    ASSERT_EQ(state->clickable_ranges.size(), 1u);
    EXPECT_EQ(state->clickable_ranges[0].start, 4u);
    EXPECT_EQ(state->clickable_ranges[0].end, 8u);
  }
}

TEST(LiveHyperlinks, LinksGoToTheirOwnLinesAndCountCharacters) {
  auto e = linked({line({link("a", "https://a"), plain(" and "), link("b", "https://b")}),
                   line({plain("x"), link("é", "https://e"), link("", "https://empty"), link("https://u", "https://u")}),
                   line({plain("none")})},
                  {});
  ASSERT_EQ(e.line_states().size(), 3u);
  EXPECT_EQ(highlights_of(e, 0), (std::vector<Highlight>{{0, 0, false}, {6, 6, false}}));
  // "é" is one character; an empty link has no characters; a link showing its own URL is live.
  EXPECT_EQ(highlights_of(e, 1), (std::vector<Highlight>{{1, 1, false}, {2, 10, false}}));
  // The empty link keeps its range, 2 to 2, although it has no highlight, so ranges and highlights
  // must not be paired by index.
  EXPECT_EQ(e.line_states()[1]->borrow()->clickable_ranges.size(), 3u);
  const auto skipping = link_ranges(e.formatted_text().lines[1], true);  // the parser's other form
  EXPECT_EQ(skipping, (std::vector<LinkRange>{{1, 2, "https://e"}, {2, 2, "https://empty"}}));
  EXPECT_TRUE(highlights_of(e, 2).empty());
  // Building again replaces the states instead of adding to them.
  auto again = with_live_hyperlinks(std::move(e));
  EXPECT_EQ(again.line_states().size(), 3u);
  EXPECT_EQ(highlights_of(again, 0).size(), 2u);
}

// A view showing one line with a link; the highlighted link survives its renders.
class LinkPane : public core::View {
 public:
  std::string_view ui_name() const override { return "LinkPane"; }
  // Each render builds a new element, so a hover can reach the next render only through
  // highlighted_, whose copies have to share one location.
  ElementPtr render(const AppContext&) const override { return linked({see_docs()}, highlighted_).finish(); }
  HighlightedHyperlink highlighted_;
};

TEST(LiveHyperlinks, AHoveredLinkIsUnderlinedAndAClickOpensItsUrl) {
  testing::TestApp t({800, 600}, false, std::make_shared<testing::FixedAdvanceLayout>());
  WindowId window;
  t.update([&](core::AppContext& cx) {
    window = cx.add_window<LinkPane>({}, [](core::ViewContext&) { return LinkPane(); }).first;
  });
  // The text draws no rects of its own, so the rects of the first layer count the underlines. The
  // scene is fetched anew on each call because a hover leads to a new one.
  auto underlines = [&] { return t.window(window)->last_scene()->layers()[0].rects.size(); };
  // Refers into the scene of the first frame, so it is read only before the events below cause a
  // redraw.
  const auto& glyphs = t.window(window)->last_scene()->layers()[0].glyphs;
  ASSERT_EQ(glyphs.size(), 13u);
  EXPECT_EQ(glyphs[0].color, text_color);
  EXPECT_EQ(glyphs[4].color, link_color);
  EXPECT_EQ(underlines(), 0u);

  t.window(window)->callbacks.event(testing::mouse_moved({45, 5}));
  EXPECT_EQ(underlines(), 1u);  // the view was notified and drew the link underlined
  EXPECT_EQ(t.platform->cursor_shapes.back(), CursorShape::PointingHand);

  // The press alone opens the URL; no release is sent.
  t.window(window)->callbacks.event(testing::mouse_down({45, 5}));
  EXPECT_EQ(t.platform->opened_urls, (std::vector<std::string>{"https://example.com/docs"}));
  t.window(window)->callbacks.event(testing::mouse_down({5, 5}));
  EXPECT_EQ(t.platform->opened_urls.size(), 1u);

  // Far to the right of the text, so the pointer leaves the link and the underline has to go.
  t.window(window)->callbacks.event(testing::mouse_moved({700, 5}));
  EXPECT_EQ(underlines(), 0u);
}

// The accepted schemes are matched without regard to case, as "HTTP" shows. Refused are other
// schemes, texts without a scheme, a leading dash, and control characters such as a newline or
// 0x7f even after an accepted scheme.
TEST(LiveHyperlinks, OnlyWebMailAndFileUrlsGoToTheDesktop) {
  struct Case {
    std::string_view url;
    bool openable;
  };
  for (const Case& c : std::vector<Case>{{"https://example.com/a?b#c", true},
                                         {"HTTP://example.com", true},
                                         {"mailto:someone@example.com", true},
                                         {"file:///tmp/notes.txt", true},
                                         {"javascript:alert(1)", false},
                                         {"ssh://host", false},
                                         {"--help", false},
                                         {"-https://x", false},
                                         {"https://x\n--version", false},
                                         {"https://x\x7f", false},
                                         {":https", false},
                                         {"", false},
                                         {"/etc/passwd", false}}) {
    EXPECT_EQ(platform::is_openable_url(c.url), c.openable) << c.url;
  }
  EXPECT_FALSE(platform::open_url_on_desktop("javascript:alert(1)"));
}

}  // namespace
}  // namespace kivoui::elements
