/*
 * Checks how a sharing marker is worded, chosen and drawn. The time text is compared with a fixed
 * current time that each test passes in, so the results do not depend on the clock. The list of
 * markers follows from a sharing state with its start and end times: none, one active, or two
 * inactive. The drawing test paints one marker in both states through the view harness, then reads
 * back its filled rectangles and glyphs.
 */
#include "terminal/view/sharing_marker.h"

#include <gtest/gtest.h>

#include "terminal_view/view_harness.h"
#include "ui/theme/theme_colors.h"

namespace kivo::terminal::view {
namespace {

using model::block::LocalDateTime;

// The parse result is dereferenced unchecked, so pass only well-formed literals.
LocalDateTime at(std::string_view rfc3339) { return *LocalDateTime::parse_rfc3339(rfc3339); }

TEST(SharingMarkerTimeText, TodayOrMonthAndDayThenTwelveHourClock) {
  // This instant is 17:30 UTC, which at +09:00 is already 02:30 on 22 December. So the last case,
  // 02:15 on the 22nd at that offset, is still today.
  const LocalDateTime now = at("2026-12-21T18:30:00+01:00");
  struct Case { const char* time; const char* text; };
  // Hours and days are padded with a space to two places. Hour 0 reads 12am and hour 12 reads
  // 12pm.
  for (const Case& c : {
           Case{"2026-12-21T09:05:00+01:00", "Today,  9:05am"},
           Case{"2026-12-21T00:00:59+01:00", "Today, 12:00am"},
           Case{"2026-12-21T12:30:00+01:00", "Today, 12:30pm"},
           Case{"2026-12-21T23:59:00+01:00", "Today, 11:59pm"},
           Case{"2026-03-04T13:07:00+01:00", "March  4,  1:07pm"},
           Case{"2026-12-20T23:10:00+01:00", "December 20, 11:10pm"},
           // Another offset: the date is the marker's own, compared with now in that offset.
           Case{"2026-12-22T02:15:00+09:00", "Today,  2:15am"},
       }) {
    SCOPED_TRACE(c.time);
    EXPECT_EQ(SharingMarker::time_text(at(c.time), now), c.text);
  }
}

TEST(SharingMarkers, EndingAShareTurnsTheActiveMarkerIntoTwoInactiveOnes) {
  const LocalDateTime start = at("2026-12-21T10:00:00+00:00");
  const LocalDateTime end = at("2026-12-21T11:00:00+00:00");
  // The state decides: a start time alone gives no marker.
  EXPECT_TRUE(sharing_markers(SharingState::NotShared, start, std::nullopt).empty());

  const auto active = sharing_markers(SharingState::Active, start, std::nullopt);
  ASSERT_EQ(active.size(), 1u);
  EXPECT_EQ(active[0].label, "Sharing started");
  EXPECT_TRUE(active[0].active);

  const auto ended = sharing_markers(SharingState::Ended, start, end);
  ASSERT_EQ(ended.size(), 2u);
  EXPECT_EQ(ended[0].label, "Sharing started");
  EXPECT_EQ(ended[0].time, start);
  EXPECT_EQ(ended[1].label, "Sharing ended");
  EXPECT_EQ(ended[1].time, end);
  EXPECT_FALSE(ended[0].active || ended[1].active);
}

TEST(SharingMarkerRender, LinesTakeTheAccentWhileActiveAndTheFaintForegroundOnceEnded) {
  testing::ViewHarness h;
  // The accent is half transparent on purpose, so the check below can tell an opaque line from one
  // painted with the accent unchanged.
  h.appearance.theme.accent = kivo_core::ui::color::Fill::solid(kivoui::Color{0, 120, 255, 128});
  MarkerAppearance appearance{h.appearance.ui_font_family, 13, h.appearance.theme, kivoui::Color{200, 200, 200, 255}};
  const LocalDateTime now = at("2026-12-21T18:30:00+00:00");
  for (bool active : {true, false}) {
    SCOPED_TRACE(active);
    SharingMarker marker{SharingMarker::kStarted, at("2026-12-21T09:05:00+00:00"), active};
    h.paint(marker.render(appearance, now));
    auto lines = h.filled_rects();
    ASSERT_EQ(lines.size(), 2u);
    const kivoui::Color expected = active ? kivoui::Color{0, 120, 255, 255}  // the accent, made opaque
                                          : kivo_core::ui::theme::foreground_overlay_10(h.appearance.theme);
    for (const auto& line : lines) EXPECT_EQ(std::get<kivoui::Color>(line.background), expected);
    // The row fills the width: one line on each side of the texts.
    EXPECT_FLOAT_EQ(lines[0].bounds.min.x, 100);
    EXPECT_FLOAT_EQ(lines[1].bounds.max.x, 900);
    EXPECT_LT(lines[0].bounds.max.x, lines[1].bounds.min.x);
    EXPECT_FALSE(h.glyphs().empty());
  }
}

}  // namespace
}  // namespace kivo::terminal::view
