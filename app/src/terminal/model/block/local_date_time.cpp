/*
 * Converts between an instant with its UTC offset and RFC 3339 text. The instant is held in UTC;
 * writing adds the offset to get the local fields, and parsing subtracts it again. Parsing walks
 * one position through the text, and anything that doesn't fit ends it with nullopt.
 */
#include "terminal/model/block/local_date_time.h"

#include <fmt/format.h>

#include <charconv>
#include <ctime>

namespace kivo::terminal::model::block {

namespace {

using std::chrono::microseconds;

// The number has to fill all `count` characters, so "7:" fails as a two-character field. `pos`
// moves only on success.
bool read_digits(std::string_view text, std::size_t& pos, std::size_t count, int& out) {
  if (pos + count > text.size()) return false;
  const auto [end, ec] = std::from_chars(text.data() + pos, text.data() + pos + count, out);
  if (ec != std::errc{} || end != text.data() + pos + count) return false;
  pos += count;
  return true;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

// Cut to microseconds, the finest step the text form can carry. The offset is the one in force at
// this very instant, daylight saving included.
LocalDateTime LocalDateTime::now() {
  const auto utc = std::chrono::time_point_cast<microseconds>(std::chrono::system_clock::now());
  const std::time_t seconds = std::chrono::system_clock::to_time_t(utc);
  std::tm local{};
  localtime_r(&seconds, &local);
  return LocalDateTime{utc, static_cast<std::int32_t>(local.tm_gmtoff)};
}

std::string LocalDateTime::to_rfc3339() const {
  const auto local = utc + std::chrono::seconds(utc_offset_seconds);
  // Floor rather than truncation keeps the time of day non-negative for instants before 1970.
  const auto day = std::chrono::floor<std::chrono::days>(local);
  const std::chrono::year_month_day ymd{day};
  const std::chrono::hh_mm_ss<microseconds> tod{local - day};
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                tod.hours().count(), tod.minutes().count(), tod.seconds().count());
  if (auto frac = tod.subseconds().count(); frac != 0) {
    // Padding to six digits keeps leading zeros: 50 microseconds become "000050", then ".00005".
    // The trimming loop ends because `frac` is not zero.
    std::string digits = fmt::format("{:06}", frac);
    while (digits.back() == '0') digits.pop_back();
    out += '.';
    out += digits;
  }
  const std::int32_t offset_minutes = utc_offset_seconds / 60;
  // The sign is written apart from the magnitude: -12600 seconds are -210 minutes, giving
  // "-03:30".
  const std::int32_t magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  out += fmt::format("{}{:02}:{:02}", offset_minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  return out;
}

std::optional<LocalDateTime> LocalDateTime::parse_rfc3339(std::string_view text) {
  std::size_t pos = 0;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (!read_digits(text, pos, 4, y) || !expect(text, pos, '-') || !read_digits(text, pos, 2, mo) ||
      !expect(text, pos, '-') || !read_digits(text, pos, 2, d)) {
    return std::nullopt;
  }
  if (pos >= text.size() || (text[pos] != 'T' && text[pos] != 't' && text[pos] != ' ')) return std::nullopt;
  ++pos;
  if (!read_digits(text, pos, 2, h) || !expect(text, pos, ':') || !read_digits(text, pos, 2, mi) ||
      !expect(text, pos, ':') || !read_digits(text, pos, 2, s)) {
    return std::nullopt;
  }
  std::int64_t micros = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    const std::size_t start = pos;
    // Weight of the first fraction digit in microseconds. After six digits it reaches 0, so
    // further digits are consumed but add nothing.
    std::int64_t scale = 100000;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      micros += (text[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
    if (pos == start) return std::nullopt;
  }
  std::int32_t offset = 0;
  if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const bool negative = text[pos] == '-';
    ++pos;
    int oh = 0, om = 0;
    if (!read_digits(text, pos, 2, oh) || !expect(text, pos, ':') || !read_digits(text, pos, 2, om) ||
        oh > 23 || om > 59) {
      return std::nullopt;
    }
    // "-03:30" gives (3 * 60 + 30) * 60 * -1 = -12600.
    offset = (oh * 60 + om) * 60 * (negative ? -1 : 1);
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(mo)},
                                        std::chrono::day{static_cast<unsigned>(d)}};
  // The date must be valid before it is converted to days; 2026-02-30 stops here. Second 60, a
  // leap second, is let through and carries into the next minute.
  if (!ymd.ok() || h > 23 || mi > 59 || s > 60) return std::nullopt;
  const auto local = std::chrono::sys_days{ymd} + std::chrono::hours(h) + std::chrono::minutes(mi) +
                     std::chrono::seconds(s) + microseconds(micros);
  return LocalDateTime{local - std::chrono::seconds(offset), offset};
}

}  // namespace kivo::terminal::model::block
