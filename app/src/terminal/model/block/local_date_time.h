// A wall-clock instant together with the local UTC offset it was taken in, the form block start and
// completion times are stored and exchanged in (RFC 3339 text, e.g. "2026-12-21T18:04:05.25+01:00").
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kivo::terminal::model::block {

struct LocalDateTime {
  std::chrono::sys_time<std::chrono::microseconds> utc;
  std::int32_t utc_offset_seconds = 0;

  static LocalDateTime now();
  // Fractional seconds only as far as needed; "Z" never, always the numeric offset.
  std::string to_rfc3339() const;
  // Accepts "T" or " " between date and time, any number of fraction digits (kept to microseconds),
  // and "Z" or a "+hh:mm"/"-hh:mm" offset.
  static std::optional<LocalDateTime> parse_rfc3339(std::string_view text);

  bool operator==(const LocalDateTime&) const = default;
};

}  // namespace kivo::terminal::model::block
