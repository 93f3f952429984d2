// A bookmark's marker colour and the texts of its preview card.
#include <gtest/gtest.h>

#include "terminal/view/bookmark_preview.h"

namespace kivo::terminal::view {
namespace {

using kivo_core::ui::color::Color;
using kivo_core::ui::color::Fill;

TEST(BookmarkPreview, CommandAndOutputAreShortenedByTheirPieces) {
  struct Case {
    const char* command;
    const char* output;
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

TEST(BookmarkPreview, AnIdleMarkerIsDarkenedAndAGradientAveraged) {
  const Fill accent = Fill::solid({100, 201, 0, 200});
  EXPECT_EQ(bookmark_marker_color(accent, true), (Color{100, 201, 0, 200}));
  // 100 * 0.48 = 48, 201 * 0.48 = 96.48 rounds up to 97.
  EXPECT_EQ(bookmark_marker_color(accent, false), (Color{48, 97, 0, 200}));
  const Fill gradient = kivo_core::ui::color::VerticalGradient{{0, 0, 0, 10}, {200, 100, 50, 10}};
  EXPECT_EQ(bookmark_marker_color(gradient, true), (Color{100, 50, 25, 255}));
}

}  // namespace
}  // namespace kivo::terminal::view
