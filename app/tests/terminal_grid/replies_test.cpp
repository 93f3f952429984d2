#include <functional>

#include "grid_fixture.h"

namespace kivo::terminal::model::grid::testing {
namespace {

using MK = ansi::Mode::Kind;

TEST(GridReplies, QueriesAreAnsweredOnTheWriter) {
  struct Case {
    const char* name;
    std::function<void(GridHandler&, ansi::ReplyWriter&)> query;
    std::string reply;
  };
  const Case cases[] = {
      {"primary attributes", [](auto& g, auto& w) { g.identify_terminal(w, std::nullopt); }, "\x1b[?62c"},
      {"secondary attributes", [](auto& g, auto& w) { g.identify_terminal(w, '>'); }, "\x1b[>0;95;0c"},
      {"other intermediate", [](auto& g, auto& w) { g.identify_terminal(w, '='); }, ""},
      {"status ok", [](auto& g, auto& w) { g.device_status(w, 5); }, "\x1b[0n"},
      {"cursor position", [](auto& g, auto& w) { g.device_status(w, 6); }, "\x1b[1;1R"},
      {"cursor position after a move", [](auto& g, auto& w) { g.goto_point(VisibleRow{4}, Column{9}); g.device_status(w, 6); },
       "\x1b[5;10R"},
      {"origin mode does not change the report",
       [](auto& g, auto& w) {
         g.set_scrolling_region(VisibleRow{2}, std::nullopt);
         g.set_mode(ansi::Mode{MK::Origin});
         g.goto_point(VisibleRow{0}, Column{0});
         g.device_status(w, 6);
       },
       "\x1b[3;1R"},
      {"unknown status", [](auto& g, auto& w) { g.device_status(w, 7); }, ""},
      {"size in pixels, height first", [](auto& g, auto& w) { g.text_area_size_pixels(w); }, "\x1b[4;384;640t"},
      {"size in cells", [](auto& g, auto& w) { g.text_area_size_chars(w); }, "\x1b[8;24;80t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GridHandler g = make_grid(24, 80);
    ansi::CollectingReplyWriter writer;
    c.query(g, writer);
    EXPECT_EQ(writer.replies(), c.reply);
  }
}

TEST(GridModes, NewGridAndModeBits) {
  std::vector<GridEvent> events;
  GridHandler g = make_grid(24, 80, 100, [&](GridEvent e) { events.push_back(std::move(e)); });
  EXPECT_EQ(g.mode(), 0x28081u);
  EXPECT_EQ(std::count(g.tabs().begin(), g.tabs().end(), true), 10);
  g.set_mode(ansi::Mode{MK::ReportMouseClicks});
  g.set_mode(ansi::Mode{MK::ReportAllMouseMotion});
  EXPECT_EQ(g.mode() & term_mode::MOUSE_MODES, term_mode::MOUSE_MOTION);
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](auto& e) { return std::holds_alternative<MouseCursorDirtyEvent>(e); }),
            2);
  g.set_mode(ansi::Mode{MK::Utf8Mouse});
  g.set_mode(ansi::Mode{MK::SgrMouse});
  EXPECT_EQ(g.mode() & (term_mode::UTF8_MOUSE | term_mode::SGR_MOUSE), term_mode::SGR_MOUSE);
  g.set_mode(ansi::Mode{MK::BlinkingCursor});
  EXPECT_TRUE(g.cursor_style().blinking);
  ASSERT_TRUE(std::holds_alternative<CursorBlinkingEvent>(events.back()));
  g.bell();
  EXPECT_TRUE(std::holds_alternative<BellEvent>(events.back()));
}

TEST(GridModes, DeccolmBlanksTheScreenAndHomesTheCursor) {
  GridHandler g = make_grid(3, 4);
  print(g, "ab\ncd");
  g.set_scrolling_region(VisibleRow{1}, VisibleRow{2});
  g.set_mode(ansi::Mode{MK::DECCOLM});
  EXPECT_EQ(screen(g), (std::vector<std::string>{"....", "....", "...."}));
  EXPECT_EQ(g.scroll_region().start, 0u);
  EXPECT_EQ(g.scroll_region().end, 3u);
  EXPECT_EQ(g.cursor().point, (ScreenPoint{0, 0}));
  EXPECT_EQ(g.columns(), 4u);
}

TEST(GridModes, ScrollingRegionValidation) {
  GridHandler g = make_grid(24, 80);
  g.goto_point(VisibleRow{5}, Column{5});
  g.set_scrolling_region(VisibleRow{4}, VisibleRow{2});
  EXPECT_EQ(g.scroll_region().end, 24u);
  EXPECT_EQ(g.cursor().point, (ScreenPoint{5, 5}));
  g.set_scrolling_region(VisibleRow{1}, std::nullopt);
  EXPECT_EQ(g.scroll_region().start, 1u);
  EXPECT_EQ(g.cursor().point, (ScreenPoint{0, 0}));
}

TEST(GridModes, SwapScreenNeverReachesAGrid) {
  GridHandler g = make_grid(2, 2);
  EXPECT_DEATH(g.set_mode(ansi::Mode{MK::SwapScreen, true}), "Handled in model layer");
}

TEST(GridClipboard, StoreDecodesBase64AndLoadFormatsTheReply) {
  std::vector<GridEvent> events;
  GridHandler g = make_grid(2, 2, 0, [&](GridEvent e) { events.push_back(std::move(e)); });
  g.clipboard_store('p', "aGVsbG8=");
  ASSERT_EQ(events.size(), 1u);
  const auto& store = std::get<ClipboardStoreEvent>(events[0]);
  EXPECT_EQ(store.type, ClipboardType::Selection);
  EXPECT_EQ(store.text, "hello");
  g.clipboard_store('x', "aGVsbG8=");
  g.clipboard_store('c', "not base64!");
  g.clipboard_store('c', "/w==");  // decodes to a lone 0xFF byte: not UTF-8
  EXPECT_EQ(events.size(), 1u);
  g.clipboard_load('c', "\x07");
  ASSERT_EQ(events.size(), 2u);
  const auto& load = std::get<ClipboardLoadEvent>(events[1]);
  EXPECT_EQ(load.type, ClipboardType::Clipboard);
  EXPECT_EQ(load.format_reply("hi"), "\x1b]52;c;aGk=\x07");
}

}  // namespace
}  // namespace kivo::terminal::model::grid::testing
