// Release version tags ("v0.2026.03.14.09.30.stable_03") parsed into comparable versions.
//
// The pattern is searched anywhere in the text; the date stamp is everything between the first
// "." after the major number and the last "." before the channel word, read as
// year.month.day.hour.minute. Parsed versions are cached for the whole process under their key:
// the same text always gives the same stored value. Thread-safe: one mutex guards the cache for
// the whole parse.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace channel_versions {

struct Version {
  std::uint64_t major = 0;
  std::chrono::local_time<std::chrono::minutes> timestamp;  // no zone, minute precision
  std::uint64_t build = 0;

  // By major, then timestamp, then build.
  friend auto operator<=>(const Version&, const Version&) = default;
};

struct ParseVersionError {
  std::string_view display_text() const { return "Can't parse string into Version"; }
};

class VersionCache {
 public:
  static VersionCache& global();

  // The stored version of `key`, parsing `text` on first use; failures are not cached.
  std::expected<std::reference_wrapper<const Version>, ParseVersionError> parse(std::string_view key,
                                                                               std::string_view text);

 private:
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<const Version>, std::less<>> versions_;
};

// Callers pass the same text as key and as version text.
std::expected<std::reference_wrapper<const Version>, ParseVersionError> parse_version(
    VersionCache& cache, std::string_view key, std::string_view text);

}  // namespace channel_versions
