#include "grid_fixture.h"
#include "terminal/model/grid/sgr_colors.h"

namespace kivo::terminal::model::grid::testing {
namespace {

using Options = GridHandler::TextOptions;

// The text up to the cursor's row (blank rows below it would add line ends).
std::string all_text(const GridHandler& g, Options o = {}) {
  return g.text_in_rows(Point{0, 0}, Point{g.cursor_absolute_row(), g.columns() - 1}, o);
}

TEST(GridText, RowsBecomeTextWithLineEndsOnlyWhereLinesEnd) {
  GridHandler g = make_grid(2, 10);
  print(g, "ab");
  EXPECT_EQ(g.row_text(0, 0, 9, true, {}), "ab\n");
  EXPECT_EQ(g.text_in_rows(Point{0, 0}, Point{0, 9}, {}), "ab");

  GridHandler w = make_grid(2, 4);
  print(w, "abcdef");
  EXPECT_EQ(all_text(w), "abcdef");

  GridHandler t = make_grid(1, 20);
  print(t, "a");
  t.put_tab(1);
  print(t, "b");
  EXPECT_EQ(all_text(t), "a\tb");

  GridHandler wide = make_grid(2, 3);
  print(wide, "ab\u4e2d");
  EXPECT_EQ(all_text(wide), "ab\u4e2d");
  EXPECT_EQ(wide.text_in_rows(Point{0, 0}, Point{0, 2}, {}), "ab\u4e2d");  // the moved character
  EXPECT_EQ(wide.text_in_rows(Point{5, 0}, Point{9, 0}, {}), "");
}

TEST(GridText, StyledTextWritesSgrPerStyledCell) {
  GridHandler g = make_grid(1, 4);
  g.terminal_attribute(ansi::Attr{ansi::Attr::Kind::Bold});
  g.terminal_attribute(ansi::Attr{ansi::Attr::Kind::Foreground, Color::named(NamedColor::Red)});
  print(g, "x");
  g.terminal_attribute(ansi::Attr{ansi::Attr::Kind::Reset});
  g.terminal_attribute(ansi::Attr{ansi::Attr::Kind::Background, Color::rgb(1, 2, 3)});
  print(g, "y");
  g.terminal_attribute(ansi::Attr{ansi::Attr::Kind::Reset});
  print(g, "z");
  EXPECT_EQ(all_text(g, Options{.styled = true}), "\x1b[31;1mx\x1b[0m\x1b[48;2;1;2;3my\x1b[0mz\r\n");
}

TEST(GridSecrets, BuiltInPatternsAreFoundAndRedacted) {
  struct Case { const char* output; const char* redacted; };
  const Case cases[] = {
      {"ip 192.168.0.1 ok", "ip *********** ok"},
      {"mac 00:1A:2B:3C:4D:5E", "mac *****************"},
      {"id 123e4567-e89b-12d3-a456-426614174000.", "id ************************************."},
      {"token ghp_abcdefghijklmnopqrstuvwxyz0123456789 end",
       "token **************************************** end"},
      {"nothing secret here", "nothing secret here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    GridHandler g = make_grid(3, 60);
    print(g, c.output);
    g.apply_filter();
    EXPECT_EQ(all_text(g), c.redacted);
    EXPECT_EQ(all_text(g, Options{.obfuscate_secrets = false}), c.output);
  }
}

TEST(GridSecrets, MatchesNeverCrossALogicalLineButFollowWraps) {
  GridHandler g = make_grid(4, 8);
  // The first address wraps within its line; the second is split by a line end.
  print(g, "x 10.0.0.12\n10.0.0\n.1");
  g.apply_filter();
  EXPECT_EQ(g.secret_index().size(), 1u);
  EXPECT_EQ(all_text(g), "x *********\n10.0.0\n.1");
}

TEST(GridSecrets, RevealSpreadsToTheSameTextAndSurvivesRescans) {
  GridHandler g = make_grid(4, 30);
  print(g, "a 10.0.0.1\nb 10.0.0.1\nc 10.0.0.2");
  g.apply_filter();
  ASSERT_EQ(g.secret_index().size(), 3u);
  const auto first = g.secret_at(Point{0, 2});
  ASSERT_TRUE(first);
  ASSERT_TRUE(g.reveal_secret(first->first));
  EXPECT_EQ(all_text(g), "a 10.0.0.1\nb 10.0.0.1\nc ********");
  const auto second = g.secret_at(Point{1, 2});
  ASSERT_TRUE(g.obfuscate_secret(second->first));
  EXPECT_EQ(all_text(g), "a 10.0.0.1\nb ********\nc ********");
  EXPECT_FALSE(g.reveal_secret(987654321));
  EXPECT_EQ(g.reveal_secret(987654321).error().message(), "No secret identified by provided SecretHandle");

  g.resize(GridSize{4, 20, 8, 16});  // rescans everything under new handles
  EXPECT_EQ(g.secret_index().size(), 3u);
  EXPECT_FALSE(g.reveal_secret(first->first));
  EXPECT_EQ(all_text(g), "a 10.0.0.1\nb 10.0.0.1\nc ********");
}

// One line of 240 KB (a minified file) written in 4 KB reads, each scanned as it arrives: the
// secrets in it are found where they are, one of them split across two reads, and only once.
TEST(GridSecrets, ALongLineWrittenInReadsHasItsSecretsFoundOnce) {
  GridHandler g = make_grid(10, 100, 5000);
  std::string line;
  while (line.size() < 240 * 1024) line += "abcdefgh/";
  const std::string token = "ghp_abcdefghijklmnopqrstuvwxyz0123456789";
  // The second begins on the row before the one read 23 starts on, and ends in read 23.
  const std::size_t places[] = {1000, 22 * 4096 - 33, 236 * 1024};
  for (std::size_t at : places) line.replace(at, token.size() + 2, " " + token + " ");
  for (std::size_t from = 0; from < line.size(); from += 4096) {
    print(g, line.substr(from, 4096));
    g.apply_filter();
  }
  ASSERT_EQ(g.secret_index().size(), std::size(places));
  for (std::size_t at : places) {
    const std::size_t first = at + 1;
    const Point p{first / 100, first % 100};
    const auto secret = g.secret_at(p);
    ASSERT_TRUE(secret) << "no secret at " << p.row << ", " << p.col;
    EXPECT_EQ(secret->second->text, token);
    EXPECT_EQ(secret->second->start, p);
  }
}

TEST(GridSecrets, SkippedScansMarkTheGridOutOfDate) {
  GridHandler g = make_grid(2, 30);
  g.set_skip_secret_scan(true);
  print(g, "10.0.0.1");
  g.apply_filter();
  EXPECT_TRUE(g.secret_index().empty());
  EXPECT_FALSE(g.secrets_up_to_date());
}

TEST(GridSecrets, CustomPatternsExtendTheDefaultsAndBadOnesAreRefused) {
  secrets::set_custom_secret_regexes({"hunter[0-9]"});
  GridHandler g = make_grid(2, 30);
  print(g, "pw hunter2 at 10.0.0.1");
  g.apply_filter();
  EXPECT_EQ(all_text(g), "pw ******* at ********");
  secrets::set_custom_secret_regexes({"("});  // does not compile: the previous set stays
  GridHandler h = make_grid(2, 30);
  print(h, "hunter3");
  h.apply_filter();
  EXPECT_EQ(all_text(h), "*******");
  secrets::set_custom_secret_regexes({});
}

}  // namespace
}  // namespace kivo::terminal::model::grid::testing

namespace kivo::terminal::model::grid::testing {
namespace {

TEST(SgrColorParameters, EachKindOfColourAsParameters) {
  struct Case {
    Color color;
    std::string_view foreground;
    std::string_view background;
  };
  const Case cases[] = {
      {Color::rgb(255, 0, 10), "38;2;255;0;10", "48;2;255;0;10"},
      {Color::indexed(208), "38;5;208", "48;5;208"},
      {Color::named(NamedColor::Red), "31", "41"},
      {Color::named(NamedColor::BrightWhite), "97", "107"},
      {Color::named(NamedColor::DimRed), "31", "41"},
      {Color::named(NamedColor::Cursor), "39", "49"},
      {Color::named(NamedColor::Foreground), "39", "49"},
      {Color::named(NamedColor::Background), "39", "49"},
  };
  for (const Case& c : cases) {
    std::string fg, bg;
    sgr_foreground_parameters(c.color, fg);
    sgr_background_parameters(c.color, bg);
    EXPECT_EQ(fg, c.foreground);
    EXPECT_EQ(bg, c.background);
  }
}

}  // namespace
}  // namespace kivo::terminal::model::grid::testing
