// A length of time as settings store it: {"secs":1800,"nanos":0}.
#pragma once

#include <chrono>
#include <cstdint>
#include <limits>

#include "settings/json_codec.h"

namespace kivo::settings {

// The defaulted comparison looks at secs first and nanos second, which matches the order of time
// only while nanos stays below one second.
struct Duration {
  std::uint64_t secs = 0;
  std::uint32_t nanos = 0;  // below 1,000,000,000

  static constexpr Duration seconds(std::uint64_t s) { return {s, 0}; }
  std::chrono::nanoseconds as_nanoseconds() const {
    // Works out to 9,223,372,035. The extra second taken off leaves room for nanos, so the sum
    // below still fits in 64 signed bits.
    constexpr std::uint64_t max_secs = std::numeric_limits<std::int64_t>::max() / 1'000'000'000 - 1;
    // Longer durations saturate instead of overflowing the signed count.
    if (secs > max_secs) return std::chrono::nanoseconds::max();
    return std::chrono::seconds(secs) + std::chrono::nanoseconds(nanos);
  }
  friend auto operator<=>(const Duration&, const Duration&) = default;
};

}  // namespace kivo::settings

namespace kivo_core::settings::json {

// Reads the object in either member order (no other member) or [secs, nanos]; nanoseconds of a
// second or more carry into the seconds.
template <>
struct Codec<kivo::settings::Duration> {
  using Duration = kivo::settings::Duration;
  static std::expected<std::string, std::string> encode(const Duration& d) {
    return "{\"secs\":" + std::to_string(d.secs) + ",\"nanos\":" + std::to_string(d.nanos) + "}";
  }
  static std::expected<Duration, std::string> decode(const Json& j) {
    const Json* secs = nullptr;
    const Json* nanos = nullptr;
    if (j.is_object()) {
      // Collects pointers first, so member order does not matter; a single unknown key fails the
      // whole value.
      for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() == "secs") secs = &it.value();
        else if (it.key() == "nanos") nanos = &it.value();
        else return std::unexpected("unknown field `" + it.key() + "`, expected `secs` or `nanos`");
      }
      if (!secs) return std::unexpected(std::string("missing field `secs`"));
      if (!nanos) return std::unexpected(std::string("missing field `nanos`"));
    } else if (j.is_array() && j.size() == 2) {
      secs = &j[0];
      nanos = &j[1];
    } else {
      return std::unexpected("invalid type: " + type_of(j) + ", expected struct Duration");
    }
    auto s = Codec<std::uint64_t>::decode(*secs);
    if (!s) return std::unexpected(s.error());
    auto n = Codec<std::uint32_t>::decode(*nanos);
    if (!n) return std::unexpected(n.error());
    // The nanoseconds are 32 bits wide, so the carry is at most 4. With secs 1 and nanos
    // 2,500,000,000 the carry is 2 and the result is 3 s and 500,000,000 ns.
    const std::uint64_t carry = *n / 1'000'000'000u;
    // Compared by subtraction before adding, because the unsigned sum would wrap around silently.
    if (*s > std::numeric_limits<std::uint64_t>::max() - carry) {
      return std::unexpected(std::string("overflow deserializing Duration"));
    }
    return Duration{*s + carry, static_cast<std::uint32_t>(*n % 1'000'000'000u)};
  }
};

}  // namespace kivo_core::settings::json
