#include "channel_versions/version.h"

#include <charconv>
#include <optional>

namespace channel_versions {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct TagParts {
  std::string_view major, date_stamp, build;
};

// The first match of the tag pattern v(\d+)\.(.+)\.(.+)_(\d+), searched anywhere, with its
// greedy groups: the date stamp runs to the last "." that still leaves a channel word before
// the last "_" followed by digits, and no group crosses a line end. Matched by hand: linear, and
// safe on long texts where a backtracking engine would recurse deeply.
std::optional<TagParts> match_tag(std::string_view text) {
  for (std::size_t start = 0; start < text.size(); ++start) {
    if (text[start] != 'v') continue;
    std::size_t digits_end = start + 1;
    while (digits_end < text.size() && is_digit(text[digits_end])) ++digits_end;
    if (digits_end == start + 1 || digits_end >= text.size() || text[digits_end] != '.') continue;
    std::string_view rest = text.substr(digits_end + 1);
    std::string_view line = rest.substr(0, rest.find('\n'));
    // The last "_" followed by a digit, leaving room for a date stamp, "." and a channel word.
    std::size_t underscore = std::string_view::npos;
    for (std::size_t j = line.size(); j-- > 3;) {
      if (line[j] == '_' && j + 1 < line.size() && is_digit(line[j + 1])) {
        underscore = j;
        break;
      }
    }
    if (underscore == std::string_view::npos) continue;
    std::size_t dot = line.rfind('.', underscore - 2);
    if (dot == std::string_view::npos || dot == 0) continue;
    std::size_t build_end = underscore + 1;
    while (build_end < line.size() && is_digit(line[build_end])) ++build_end;
    return TagParts{text.substr(start + 1, digits_end - start - 1), line.substr(0, dot),
                    line.substr(underscore + 1, build_end - underscore - 1)};
  }
  return std::nullopt;
}

std::optional<std::uint64_t> decimal(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// One number of the date stamp: one to `max_digits` ASCII digits.
std::optional<unsigned> field(std::string_view& text, std::size_t max_digits) {
  std::size_t n = 0;
  while (n < text.size() && n < max_digits && is_digit(text[n])) ++n;
  if (n == 0) return std::nullopt;
  auto value = decimal(text.substr(0, n));
  text.remove_prefix(n);
  if (!value || *value > 1'000'000) return std::nullopt;
  return static_cast<unsigned>(*value);
}

bool separator(std::string_view& text) {
  if (!text.starts_with('.')) return false;
  text.remove_prefix(1);
  return true;
}

// "%Y.%m.%d.%H.%M": the whole text, a real calendar date and a time of day.
std::optional<std::chrono::local_time<std::chrono::minutes>> date_stamp(std::string_view text) {
  using namespace std::chrono;
  auto year_value = field(text, 9);
  if (!year_value || !separator(text)) return std::nullopt;
  auto month_value = field(text, 2);
  if (!month_value || !separator(text)) return std::nullopt;
  auto day_value = field(text, 2);
  if (!day_value || !separator(text)) return std::nullopt;
  auto hour_value = field(text, 2);
  if (!hour_value || !separator(text)) return std::nullopt;
  auto minute_value = field(text, 2);
  if (!minute_value || !text.empty()) return std::nullopt;
  if (*year_value > 32767 || *hour_value > 23 || *minute_value > 59) return std::nullopt;
  year_month_day date{year(static_cast<int>(*year_value)), month(*month_value), day(*day_value)};
  if (!date.ok()) return std::nullopt;
  return local_days(date) + hours(*hour_value) + minutes(*minute_value);
}

std::optional<Version> parse_text(std::string_view text) {
  auto tag = match_tag(text);
  if (!tag) return std::nullopt;
  auto major = decimal(tag->major);
  auto timestamp = date_stamp(tag->date_stamp);
  auto build = decimal(tag->build);
  if (!major || !timestamp || !build) return std::nullopt;
  return Version{*major, *timestamp, *build};
}

}  // namespace

VersionCache& VersionCache::global() {
  static VersionCache cache;
  return cache;
}

std::expected<std::reference_wrapper<const Version>, ParseVersionError> VersionCache::parse(
    std::string_view key, std::string_view text) {
  std::lock_guard lock(mutex_);
  if (auto found = versions_.find(key); found != versions_.end()) return std::cref(*found->second);
  auto parsed = parse_text(text);
  if (!parsed) return std::unexpected(ParseVersionError{});
  auto [it, inserted] = versions_.emplace(std::string(key), std::make_unique<const Version>(*parsed));
  return std::cref(*it->second);
}

std::expected<std::reference_wrapper<const Version>, ParseVersionError> parse_version(
    VersionCache& cache, std::string_view key, std::string_view text) {
  return cache.parse(key, text);
}

}  // namespace channel_versions
