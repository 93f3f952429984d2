/*
 * Builds the marker rows for a sharing state and formats their times. The state picks the markers,
 * and each marker renders itself as a row whose two lines share the spare width around the label
 * and the time. Times are computed from UTC plus the offset stored with the marker, without the
 * machine's time zone.
 */
#include "terminal/view/sharing_marker.h"

#include <array>
#include <chrono>

#include <fmt/format.h>

#include "elements/flex/flex.h"
#include "elements/rect.h"
#include "elements/size_elements.h"
#include "ui/theme/theme_colors.h"
#include "ui_components/text.h"

namespace kivo::terminal::view {
namespace {

namespace chrono = std::chrono;
using model::block::LocalDateTime;

constexpr std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};

// The offset is added to the UTC instant, so 14:05 UTC with an offset of -18000 seconds becomes
// 09:05.
chrono::local_time<chrono::microseconds> local_of(const LocalDateTime& t) {
  return chrono::local_time<chrono::microseconds>(t.utc.time_since_epoch() + chrono::seconds(t.utc_offset_seconds));
}

// Floor rounds towards earlier days, so an instant before 1970 still falls on its own date.
chrono::year_month_day date_of(chrono::local_time<chrono::microseconds> t) {
  return chrono::year_month_day(chrono::floor<chrono::days>(t));
}

// The box fixes the height at 1 and leaves the width open. The flex factor of 1 makes both lines
// of a row equally wide, which keeps the text centred.
kivoui::elements::ElementPtr line(kivoui::Color color) {
  using namespace kivoui::elements;
  auto rect = std::make_unique<rect::Rect>(rect::Rect().with_background(color));
  auto sized = std::make_unique<ConstrainedBox>(std::move(rect),
                                                SizeConstraint{{0, 1}, {kivoui::infinity, 1}});
  return std::make_unique<FlexItem>(std::move(sized), 1.0f);
}

kivoui::elements::ElementPtr text(std::string value, const MarkerAppearance& appearance, float alpha_share) {
  kivoui::ui_components::Text t;
  t.text = std::move(value);
  t.font_family = appearance.font_family;
  t.font_size = appearance.font_size;
  t.line_height_ratio = 1.2f;
  // The share scales the colour's own alpha instead of replacing it, so a text colour that is
  // already translucent gets fainter still.
  t.color = appearance.text_color.with_alpha(
      kivo_core::ui::color::to_channel(static_cast<float>(appearance.text_color.a) * alpha_share));
  return t.build();
}

}  // namespace

std::string SharingMarker::time_text(const LocalDateTime& time, const LocalDateTime& now) {
  const auto local = local_of(time);
  const auto date = date_of(local);
  // `now` is moved into the marker's offset before the dates are compared. With an offset of
  // -18000 seconds, a `now` of 03:00 UTC on the 5th is 22:00 on the 4th, so a marker from the 4th
  // still reads "Today".
  const auto today = date_of(local_of(LocalDateTime{now.utc, time.utc_offset_seconds}));
  const std::string day_part =
      date == today ? std::string("Today")
                    : fmt::format("{} {:>2}", kMonths[static_cast<unsigned>(date.month()) - 1],
                                  static_cast<unsigned>(date.day()));
  // Subtracting the floored day leaves the time since local midnight, which is never negative.
  const chrono::hh_mm_ss clock(local - chrono::floor<chrono::days>(local));
  const long hour = clock.hours().count();
  // Hours 0 and 12 both show as 12: 0 gives 12am, 12 gives 12pm and 13 gives 1pm.
  const long hour12 = hour % 12 == 0 ? 12 : hour % 12;
  return fmt::format("{}, {:>2}:{:02}{}", day_part, hour12, clock.minutes().count(), hour < 12 ? "am" : "pm");
}

kivoui::elements::ElementPtr SharingMarker::render(const MarkerAppearance& appearance, const LocalDateTime& now) const {
  const kivoui::Color line_color = active ? appearance.theme.accent.to_color().with_alpha(255)
                                          : kivo_core::ui::theme::foreground_overlay_10(appearance.theme);
  return kivoui::elements::Flex::row()
      .cross_axis_alignment(kivoui::elements::CrossAxisAlignment::Center)
      .child(line(line_color))
      .child(text(" " + label + " ", appearance, 0.9f))
      .child(text(time_text(time, now) + " ", appearance, 0.6f))
      .child(line(line_color))
      .finish();
}

std::vector<SharingMarker> sharing_markers(SharingState state, const LocalDateTime& started,
                                           const std::optional<LocalDateTime>& ended) {
  switch (state) {
    case SharingState::NotShared: return {};
    case SharingState::Active: return {{SharingMarker::kStarted, started, true}};
    case SharingState::Ended:
      // Without an end time there is nothing to date a second marker with, so the start is shown
      // alone, already inactive.
      if (!ended) return {{SharingMarker::kStarted, started, false}};
      return {{SharingMarker::kStarted, started, false}, {SharingMarker::kEnded, *ended, false}};
  }
  // Reached for a value outside the enumerators.
  return {};
}

}  // namespace kivo::terminal::view
