// A bookmark's marker colour and the texts of its preview card.
#include <gtest/gtest.h>

#include "../support/finished_commands.h"
#include "terminal/view/bookmark_preview.h"

namespace kivo::terminal::view {
namespace {

using kivo_core::ui::color::Color;
using kivo_core::ui::color::Fill;

// The output is split at its newlines. Three pieces stay whole, as "a\nb\nc" does, while four are
// cut to the last two and the rest counted: "1\n2\n3\n4" gives "3\n4" and 2 omitted. A command of
// several lines keeps its first line followed by "...".
TEST(BookmarkPreview, CommandAndOutputAreShortenedByTheirPieces) {
  struct Case {
    const char* command;
    const char* output;
    // The braces below fill the working directory, the command, the omitted notice and the output,
    // in that order.
    BookmarkPreviewText expected;
  } cases[] = {
      {"ls", "a\nb\nc", {std::nullopt, "ls", std::nullopt, "a\nb\nc"}},
      {"for x in 1\ndo echo; done", "1\n2\n3\n4", {std::nullopt, "for x in 1...", "(2 lines omitted)...", "3\n4"}},
      // A trailing newline counts an empty last piece.
      {"seq 3", "1\n2\n3\n", {std::nullopt, "seq 3", "(2 lines omitted)...", "3\n"}},
      {"make", "", {std::nullopt, "make", std::nullopt, ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(bookmark_preview_text(std::nullopt, c.command, c.output), c.expected) << c.command;
  EXPECT_EQ(bookmark_preview_text("/home/me", "ls", "").working_directory, "/home/me");
}

// A real block's card: its last two lines with their secrets masked, the lines above counted.
TEST(BookmarkPreview, ABlocksCardShowsItsLastTwoLinesRedacted) {
  test::FinishedCommandsText text;
  text.command = [](std::size_t) { return std::string("make deploy"); };
  // Both the first and the last line carry an address. Only the last is among the two shown, so it
  // alone can prove the masking, one star for each of its 11 characters.
  text.line = [](std::size_t l) {
    return l == 0 ? std::string("first 10.0.0.7") : l == 9 ? std::string("ip 192.168.0.1 ok") : "step " + std::to_string(l);
  };
  test::FinishedCommands s(1, 10, text);
  // The model stays locked to the end of the test, because block refers into the list instead of
  // copying from it.
  std::lock_guard guard(s.model->lock());
  const auto& block = s.list->blocks()[s.list->blocks().size() - 2];
  const BookmarkPreviewText card = bookmark_preview_of(block);
  EXPECT_EQ(card.command, "make deploy");
  EXPECT_EQ(card.omitted_notice, "(8 lines omitted)...");
  EXPECT_EQ(card.output, "step 8\nip *********** ok");
  EXPECT_EQ(card.working_directory, "/home/me");
}

TEST(BookmarkPreview, AnIdleMarkerIsDarkenedAndAGradientAveraged) {
  const Fill accent = Fill::solid({100, 201, 0, 200});
  EXPECT_EQ(bookmark_marker_color(accent, true), (Color{100, 201, 0, 200}));
  // 100 * 0.48 = 48, 201 * 0.48 = 96.48 rounds up to 97.
  EXPECT_EQ(bookmark_marker_color(accent, false), (Color{48, 97, 0, 200}));
  // Each channel is the mean of both ends, (0 + 200) / 2 = 100 for red, but the result is opaque
  // although both ends have alpha 10.
  const Fill gradient = kivo_core::ui::color::VerticalGradient{{0, 0, 0, 10}, {200, 100, 50, 10}};
  EXPECT_EQ(bookmark_marker_color(gradient, true), (Color{100, 50, 25, 255}));
}

}  // namespace
}  // namespace kivo::terminal::view
