/*
 * Turns JSON text into a ChannelVersions value and renders those records as debug text.
 * read_channel_versions parses the text, then hands nodes down through the read_* functions, which
 * build their records from small checked accessors. A node of the wrong shape throws Invalid, so
 * the readers need no error returns, and the entry point turns the exception into a ReadError. The
 * debug functions work bottom up, with larger records joining the texts of the ones they hold.
 */
#include "channel_versions/records.h"

#include <charconv>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace channel_versions {
namespace {

using nlohmann::json;

// Carries a message from a reader up to read_channel_versions. The type is local to this file, so
// another entry point that uses the readers must catch it itself.
struct Invalid {
  std::string message;
};

[[noreturn]] void reject(std::string message) { throw Invalid{std::move(message)}; }

// Returns a reference into the parsed document, valid only while that document lives. A null value
// counts as present here and is left for the next check to reject.
const json& member(const json& object, const char* key) {
  if (!object.is_object()) reject(fmt::format("expected an object holding \"{}\"", key));
  auto found = object.find(key);
  if (found == object.end()) reject(fmt::format("missing field `{}`", key));
  return *found;
}

std::string text(const json& value, const char* what) {
  if (!value.is_string()) reject(fmt::format("`{}` must be a string", what));
  return value.get<std::string>();
}

// An absent key and an explicit null both give nullopt, but a value of another type, such as 7, is
// still rejected.
std::optional<std::string> optional_text(const json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::nullopt;
  return text(*found, key);
}

// Unlike optional_text, this rejects an explicit null even when the list is not required. If
// `read` throws for one item, the whole list is abandoned.
template <typename T, typename F>
std::vector<T> list(const json& object, const char* key, F read, bool required = true) {
  auto found = object.find(key);
  if (found == object.end()) {
    if (required) reject(fmt::format("missing field `{}`", key));
    return {};
  }
  if (!found->is_array()) reject(fmt::format("`{}` must be a list", key));
  std::vector<T> out;
  for (const auto& item : *found) out.push_back(read(item));
  return out;
}

// "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)".
std::optional<UtcTime> parse_utc(std::string_view s) {
  using namespace std::chrono;
  // Reads exactly `n` characters at `at`. The end check refuses a field where conversion stops
  // early, such as "3:", and the length check lets callers probe past the end of a short text.
  auto number = [&](std::size_t at, std::size_t n) -> std::optional<int> {
    if (at + n > s.size()) return std::nullopt;
    int value = 0;
    auto [end, error] = std::from_chars(s.data() + at, s.data() + at + n, value);
    if (error != std::errc() || end != s.data() + at + n) return std::nullopt;
    return value;
  };
  auto y = number(0, 4), mo = number(5, 2), d = number(8, 2), h = number(11, 2), mi = number(14, 2),
       sec = number(17, 2);
  // The numbers are tested first: once `sec` has a value the text holds at least 19 characters, so
  // the separator indexes are in range.
  if (!y || !mo || !d || !h || !mi || !sec || s[4] != '-' || s[7] != '-' ||
      (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || s[13] != ':' || s[16] != ':') {
    return std::nullopt;
  }
  year_month_day date{year(*y), month(static_cast<unsigned>(*mo)), day(static_cast<unsigned>(*d))};
  // date.ok() refuses days such as February 30. Second 60 is let through for leap seconds, and the
  // final sum carries it into the next minute.
  if (!date.ok() || *h > 23 || *mi > 59 || *sec > 60) return std::nullopt;
  std::size_t at = 19;
  microseconds fraction{0};
  if (at < s.size() && s[at] == '.') {
    std::size_t digits = 0;
    long long scaled = 0;
    while (at + 1 + digits < s.size() && s[at + 1 + digits] >= '0' && s[at + 1 + digits] <= '9') {
      // Digits past the sixth are counted but dropped, so precision beyond microseconds is
      // truncated. ".5" becomes 5 and is padded to 500000; ".1234567" becomes 123456.
      if (digits < 6) scaled = scaled * 10 + (s[at + 1 + digits] - '0');
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    for (std::size_t k = digits; k < 6; ++k) scaled *= 10;
    fraction = microseconds(scaled);
    at += 1 + digits;
  }
  minutes offset{0};
  if (at < s.size() && (s[at] == 'Z' || s[at] == 'z')) {
    ++at;
  } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
    auto oh = number(at + 1, 2), om = number(at + 4, 2);
    // For "+01:00" the hours start at at + 1, the colon is at at + 3 and the minutes start at at +
    // 4.
    if (!oh || !om || at + 3 >= s.size() || s[at + 3] != ':') return std::nullopt;
    offset = hours(*oh) + minutes(*om);
    if (s[at] == '-') offset = -offset;
    at += 6;
  } else {
    return std::nullopt;
  }
  if (at != s.size()) return std::nullopt;
  // A positive offset means local time is ahead of UTC, so it is subtracted: 10:30 with +01:00
  // gives 09:30 UTC.
  return sys_days(date) + hours(*h) + minutes(*mi) + seconds(*sec) + fraction - offset;
}

VersionInfo read_version_info(const json& object) {
  VersionInfo info;
  info.version = text(member(object, "version"), "version");
  if (auto update_by = optional_text(object, "update_by")) {
    // Only this field is parsed as a time. The two optional fields below stay plain text, with no
    // check of their format.
    info.update_by = parse_utc(*update_by);
    if (!info.update_by) reject("`update_by` is not a UTC date-time");
  }
  info.soft_cutoff = optional_text(object, "soft_cutoff");
  info.last_prominent_update = optional_text(object, "last_prominent_update");
  return info;
}

VersionPredicate read_predicate(const json& object) {
  // Requiring exactly one key refuses extra fields, and it also keeps object.at below from
  // throwing a library exception, which the Invalid handler would not catch.
  if (!object.is_object() || object.size() != 1 || !object.contains("target_os")) {
    reject("unknown variant of predicate, expected `target_os`");
  }
  const auto& target = object.at("target_os");
  // Comparing a JSON value of another type with a string is simply false, so a number or null
  // falls through to the rejection.
  if (target == "macos") return {TargetOS::MacOS};
  if (target == "linux") return {TargetOS::Linux};
  if (target == "windows") return {TargetOS::Windows};
  reject("unknown variant of target_os, expected one of `macos`, `linux`, `windows`");
}

ChannelVersion read_channel_version(const json& object) {
  ChannelVersion channel;
  channel.version_info = read_version_info(member(object, "version_info"));
  channel.overrides = list<VersionOverride>(
      object, "overrides",
      [](const json& item) {
        return VersionOverride{read_predicate(member(item, "predicate")),
                               read_version_info(member(item, "version_info"))};
      },
      /*required=*/false);
  return channel;
}

Changelog read_changelog(const json& object) {
  Changelog changelog;
  changelog.date = text(member(object, "date"), "date");
  // Both lists must be present here, unlike `overrides`, though either may be empty.
  changelog.sections = list<Section>(object, "sections", [](const json& item) {
    return Section{text(member(item, "title"), "title"),
                   list<std::string>(item, "items", [](const json& t) { return text(t, "items"); })};
  });
  changelog.markdown_sections = list<MarkdownSection>(object, "markdown_sections", [](const json& item) {
    return MarkdownSection{text(member(item, "title"), "title"), text(member(item, "markdown"), "markdown")};
  });
  changelog.image_url = optional_text(object, "image_url");
  return changelog;
}

// Borrows JSON escaping for quotes, backslashes and control characters. dump throws on invalid
// UTF-8, so a record filled by hand must hold valid text.
std::string quoted(const std::string& value) { return json(value).dump(); }

template <typename T>
std::string optional_debug(const std::optional<T>& value) {
  if (!value) return "None";
  // The branch is chosen at compile time because format_utc does not accept a string. Strings are
  // quoted, times are not.
  if constexpr (std::is_same_v<T, std::string>) return "Some(" + quoted(*value) + ")";
  else return "Some(" + format_utc(*value) + ")";
}

}  // namespace

std::string_view display_text(TargetOS os) {
  switch (os) {
    case TargetOS::MacOS: return "MacOS";
    case TargetOS::Linux: return "Linux";
    case TargetOS::Windows: return "Windows";
  }
  // Reached only by a value outside the enumerators, for example one made by a cast.
  return "";
}

std::string format_utc(UtcTime time) {
  using namespace std::chrono;
  // floor rounds towards the past, so a time before 1970 still gets the right day and a time of
  // day that is not negative.
  auto day_point = floor<days>(time);
  year_month_day date(day_point);
  hh_mm_ss clock(time - day_point);
  // A whole second prints no fraction; otherwise six digits are kept, so 5000 microseconds print
  // as ".005000".
  auto fraction = clock.subseconds().count();
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}Z", int(date.year()), unsigned(date.month()),
                     unsigned(date.day()), clock.hours().count(), clock.minutes().count(),
                     clock.seconds().count(), fraction ? fmt::format(".{:06}", fraction) : "");
}

std::string VersionInfo::debug_text() const {
  return fmt::format("VersionInfo {{ version: {}, update_by: {}, soft_cutoff: {}, last_prominent_update: {} }}",
                     quoted(version), optional_debug(update_by), optional_debug(soft_cutoff),
                     optional_debug(last_prominent_update));
}

std::string VersionPredicate::debug_text() const {
  return fmt::format("TargetOS({})", display_text(target_os));
}

std::string VersionOverride::debug_text() const {
  return fmt::format("VersionOverride {{ predicate: {}, version_info: {} }}", predicate.debug_text(),
                     version_info.debug_text());
}

std::string ChannelVersion::debug_text() const {
  std::string overrides_text;
  for (const auto& o : overrides) {
    if (!overrides_text.empty()) overrides_text += ", ";
    overrides_text += o.debug_text();
  }
  return fmt::format("ChannelVersion {{ version_info: {}, overrides: [{}] }}", version_info.debug_text(),
                     overrides_text);
}

// The changelogs are left out of this text.
std::string ChannelVersions::display_text() const {
  return fmt::format("dev: {}; preview: {}; canary: {}; beta: {}; stable: {}", dev.debug_text(),
                     preview.debug_text(), canary.debug_text(), beta.debug_text(), stable.debug_text());
}

std::expected<ChannelVersions, ReadError> read_channel_versions(std::string_view json_text) {
  auto document = json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return std::unexpected(ReadError{"channel versions are not valid JSON"});
  try {
    ChannelVersions versions;
    versions.dev = read_channel_version(member(document, "dev"));
    versions.preview = read_channel_version(member(document, "preview"));
    versions.canary = read_channel_version(member(document, "canary"));
    versions.beta = read_channel_version(member(document, "beta"));
    versions.stable = read_channel_version(member(document, "stable"));
    const auto& changelogs = member(document, "changelogs");
    // The values fill ChannelChangelogs by position, in an order that differs from
    // ChannelVersions. All five have the same type, so a swapped pair would still compile.
    versions.changelogs = {read_changelog(member(changelogs, "dev")), read_changelog(member(changelogs, "beta")),
                           read_changelog(member(changelogs, "canary")),
                           read_changelog(member(changelogs, "preview")),
                           read_changelog(member(changelogs, "stable"))};
    return versions;
  } catch (const Invalid& invalid) {
    return std::unexpected(ReadError{invalid.message});
  }
}

}  // namespace channel_versions
