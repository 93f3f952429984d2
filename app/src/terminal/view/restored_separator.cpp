/*
 * Builds the separator label by calendar arithmetic on the UTC time plus its stored offset, so the
 * machine's own time zone plays no part.
 */
#include "terminal/view/restored_separator.h"

#include <array>
#include <chrono>
#include <cstdio>

namespace kivo::terminal::view {

std::string restored_separator_text(const std::optional<model::block::LocalDateTime>& time) {
  if (!time) return "Previous session";
  using namespace std::chrono;
  static constexpr std::array<const char*, 7> day_names{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr std::array<const char*, 12> month_names{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const auto local = time->utc + seconds{time->utc_offset_seconds};
  const auto day = floor<days>(local);
  // The weekday encoding starts at 0 for Sunday, matching day_names, while months count from 1 and
  // need one taken off before indexing.
  const year_month_day date{sys_days{day}};
  const weekday wd{sys_days{day}};
  const hh_mm_ss clock{floor<minutes>(local - day)};
  const auto hour24 = static_cast<unsigned>(clock.hours().count());
  // Hours 0 and 12 both show as 12, and 21 shows as 9; AM or PM comes from the 24-hour value.
  const unsigned hour12 = hour24 % 12 == 0 ? 12 : hour24 % 12;
  char out[96];
  std::snprintf(out, sizeof out, "Previous session from %s %s %u at %u:%02u %s", day_names[wd.c_encoding()],
                month_names[static_cast<unsigned>(date.month()) - 1], static_cast<unsigned>(date.day()), hour12,
                static_cast<unsigned>(clock.minutes().count()), hour24 < 12 ? "AM" : "PM");
  return out;
}

}  // namespace kivo::terminal::view
