/*
 * Builds and compares the command rules that say what an agent may run, and converts these and
 * other AI settings to and from their stored JSON. Rules from the built-in lists enter through
 * from_pattern, stored ones through the codec; both end in from_source, which compiles the regex,
 * so a rule it returns has a valid one. The widening checks compare current settings with incoming
 * ones and report whether the agent would gain freedom.
 */
#include "settings/ai.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include <fmt/format.h>

#include "fatal.h"

namespace kivo::settings::ai {

namespace {

std::shared_ptr<const re2::RE2> compile(const std::string& source, std::string& error) {
  re2::RE2::Options options;
  // RE2 logs a bad pattern by default; here the message goes back to the caller through error
  // instead.
  options.set_log_errors(false);
  auto regex = std::make_shared<const re2::RE2>(source, options);
  if (!regex->ok()) {
    error = regex->error();
    return nullptr;
  }
  return regex;
}

// An empty second string means the word plus optional_args_regex; otherwise the second string is
// the whole pattern. So "find .*" becomes "^find .*$", which needs the space and does not match a
// bare "find".
CommandRules build_defaults(std::initializer_list<std::pair<std::string_view, std::string_view>> entries) {
  CommandRules rules;
  rules.reserve(entries.size());
  for (const auto& [word, fixed] : entries) {
    const std::string pattern = fixed.empty() ? std::string(word) + std::string(optional_args_regex) : std::string(fixed);
    auto rule = AgentModeCommandExecutionPredicate::from_pattern(pattern);
    if (!rule) kivo::fatal(fmt::format("Can parse default {} rule into regex", word));
    rules.push_back(std::move(*rule));
  }
  return rules;
}

// By the whole source: a stored rule without its anchors shares its pattern with the anchored
// one but matches far more commands.
bool has_source(const CommandRules& rules, const std::string& source) {
  return std::any_of(rules.begin(), rules.end(), [&](const auto& rule) { return rule.source() == source; });
}

// How much each mode lets the agent read without asking.
int reach(AgentModeCodingPermissionsType mode) {
  switch (mode) {
    case AgentModeCodingPermissionsType::AlwaysAskBeforeReading: return 0;
    case AgentModeCodingPermissionsType::AllowReadingSpecificFiles: return 1;
    case AgentModeCodingPermissionsType::AlwaysAllowReading: return 2;
  }
  // A value outside the enumerators ranks as the widest, so an incoming one counts as widening
  // unless the current mode already ranks 2.
  return 2;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::chrono::sys_days to_days(int year, unsigned month, unsigned day) {
  // The date must exist: chrono would roll a day past the month's end, such as February 30, into
  // March. parse_rfc3339 checks date.ok() first.
  return std::chrono::sys_days(std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day));
}

// Reads exactly count ASCII digits, with no sign or spaces. On failure out may hold a partial
// number, so use it only after true.
bool read_digits(std::string_view text, std::size_t at, std::size_t count, int& out) {
  if (at + count > text.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

std::expected<AgentModeCommandExecutionPredicate, std::string> AgentModeCommandExecutionPredicate::from_pattern(
    std::string_view pattern) {
  // The pattern "ls" becomes "^ls$", which matches "ls" but not "ls -l". The anchors matter
  // because matches() searches anywhere in the command.
  return from_source("^" + std::string(pattern) + "$");
}

// Keeps the source exactly as given and adds no anchors; a regex that does not compile comes back
// as RE2's error text.
std::expected<AgentModeCommandExecutionPredicate, std::string> AgentModeCommandExecutionPredicate::from_source(
    std::string source) {
  std::string error;
  auto regex = compile(source, error);
  if (!regex) return std::unexpected(std::move(error));
  return AgentModeCommandExecutionPredicate(std::move(source), std::move(regex));
}

// The view points into source_, so it must not outlive the rule. "^ls$" gives "ls", and "^$" gives
// an empty pattern.
std::string_view AgentModeCommandExecutionPredicate::pattern() const {
  // A stored source without both anchors is its own pattern.
  if (source_.size() >= 2 && source_.front() == '^' && source_.back() == '$') {
    return std::string_view(source_).substr(1, source_.size() - 2);
  }
  return source_;
}

bool AgentModeCommandExecutionPredicate::matches(std::string_view command) const {
  // An unanchored source matches inside words too: "rm" would match "format", while "^rm$" would
  // not.
  return re2::RE2::PartialMatch(command, *regex_);
}

// Compares patterns, not sources, so removing "^ls$" also drops an unanchored "ls" and any
// duplicates. Pass a rule that is not an element of rules, since erasing moves elements while the
// comparison still reads it.
void remove_predicate(CommandRules& rules, const AgentModeCommandExecutionPredicate& rule) {
  std::erase_if(rules, [&](const auto& r) { return r.pattern() == rule.pattern(); });
}

const CommandRules& default_command_allowlist() {
  // Built on the first call, which the language makes thread-safe, and then shared by reference
  // for the rest of the program.
  static const CommandRules rules =
      build_defaults({{"cat", ""}, {"echo", ""}, {"find", "find .*"}, {"grep", ""}, {"ls", ""}, {"which", "which .*"}});
  return rules;
}

const CommandRules& default_command_denylist() {
  static const CommandRules rules = build_defaults({{"bash", ""},
                                                    {"fish", ""},
                                                    {"pwsh", ""},
                                                    {"sh", ""},
                                                    {"zsh", ""},
                                                    {"curl", ""},
                                                    {"eval", ""},
                                                    {"source", ""},
                                                    {"rm", ""},
                                                    {"wget", ""}});
  return rules;
}

// True when incoming has a rule that current lacks: going from {ls} to {ls, cat} widens, the
// reverse does not. Only source text is compared, so a rewritten rule counts as new even if it
// matches less.
bool allowlist_widens(const CommandRules& current, const CommandRules& incoming) {
  return std::any_of(incoming.begin(), incoming.end(),
                     [&](const auto& rule) { return !has_source(current, rule.source()); });
}

// The mirror of allowlist_widens: losing a denied rule gives freedom, so going from {rm, curl} to
// {rm} widens and adding a rule does not.
bool denylist_widens(const CommandRules& current, const CommandRules& incoming) {
  return std::any_of(current.begin(), current.end(),
                     [&](const auto& rule) { return !has_source(incoming, rule.source()); });
}

bool coding_permissions_widen(AgentModeCodingPermissionsType current, AgentModeCodingPermissionsType incoming) {
  return reach(incoming) > reach(current);
}

std::string to_rfc3339(const UtcDateTime& value) {
  using namespace std::chrono;
  // floor, not a truncating cast, keeps the time of day non-negative before 1970: one second
  // before the epoch gives 1969-12-31 and 23:59:59.
  const auto day = floor<days>(value.time);
  const year_month_day date(day);
  const hh_mm_ss<nanoseconds> clock(value.time - day);
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                clock.hours().count(), clock.minutes().count(), clock.seconds().count());
  const auto nanos = clock.subseconds().count();
  // The fraction takes the shortest of 3, 6 or 9 digits that loses nothing: 500,000,000 ns prints
  // ".500", 250,000 ns ".000250", and zero prints no fraction.
  if (nanos != 0) {
    if (nanos % 1'000'000 == 0) {
      out += fmt::format(".{:03}", nanos / 1'000'000);
    } else if (nanos % 1'000 == 0) {
      out += fmt::format(".{:06}", nanos / 1'000);
    } else {
      out += fmt::format(".{:09}", nanos);
    }
  }
  return out + "Z";
}

std::expected<UtcDateTime, std::string> parse_rfc3339(std::string_view text) {
  using namespace std::chrono;
  const auto bad = [&] { return std::unexpected("input is not an RFC 3339 date and time: " + std::string(text)); };
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The size test must come before the direct indexing, which short-circuiting then protects.
  // Twenty is the shortest valid input: 19 characters up to the seconds, plus "Z".
  if (!read_digits(text, 0, 4, year) || text.size() < 20 || text[4] != '-' || !read_digits(text, 5, 2, month) ||
      text[7] != '-' || !read_digits(text, 8, 2, day) || (text[10] != 'T' && text[10] != 't') ||
      !read_digits(text, 11, 2, hour) || text[13] != ':' || !read_digits(text, 14, 2, minute) || text[16] != ':' ||
      !read_digits(text, 17, 2, second)) {
    return bad();
  }
  const year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                            std::chrono::day(static_cast<unsigned>(day))};
  // date.ok() rejects days that the month lacks, such as February 30. A leap second written as 60
  // is refused too.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return bad();
  std::size_t at = 19;
  std::int64_t nanos = 0;
  if (at < text.size() && text[at] == '.') {
    ++at;
    int digits = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      // Digits after the ninth are consumed but dropped, so the fraction is truncated to
      // nanoseconds and cannot overflow.
      if (digits < 9) nanos = nanos * 10 + (text[at] - '0');
      ++digits;
      ++at;
    }
    if (digits == 0) return bad();
    // Scales to nanoseconds: ".5" leaves nanos at 5 after one digit, and eight multiplications
    // make it 500,000,000.
    for (int i = digits; i < 9; ++i) nanos *= 10;
  }
  seconds offset{0};
  const std::string_view zone = text.substr(at);
  // Nothing to do here: the offset is already zero.
  if (zone == "Z" || zone == "z") {
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
    int oh = 0, om = 0;
    if (!read_digits(zone, 1, 2, oh) || !read_digits(zone, 4, 2, om) || oh > 23 || om > 59) return bad();
    offset = hours(oh) + minutes(om);
    if (zone[0] == '-') offset = -offset;
  } else {
    return bad();
  }
  UtcDateTime out;
  // Local time minus its offset is UTC, so 12:00+02:00 becomes 10:00. The original offset is not
  // kept.
  out.time = sys_time<nanoseconds>(to_days(year, static_cast<unsigned>(month), static_cast<unsigned>(day))) +
             hours(hour) + minutes(minute) + seconds(second) + nanoseconds(nanos) - offset;
  return out;
}

}  // namespace kivo::settings::ai

namespace kivo_core::settings::json {

using kivo::settings::ai::AgentModeCommandExecutionPredicate;

std::expected<std::string, std::string> Codec<AgentModeCommandExecutionPredicate>::encode(
    const AgentModeCommandExecutionPredicate& v) {
  // Writes the source with its anchors, not pattern(), so decoding restores the same rule, for
  // example {"AnchoredRegex":"^ls$"}.
  auto source = quote(v.source());
  if (!source) return source;
  return "{\"AnchoredRegex\":" + *source + "}";
}

std::expected<AgentModeCommandExecutionPredicate, std::string> Codec<AgentModeCommandExecutionPredicate>::decode(
    const Json& j) {
  static constexpr std::string_view names[] = {"AnchoredRegex"};
  auto variant = data_variant_of(j);
  if (!variant) return std::unexpected(variant.error());
  if (variant->name != names[0]) return std::unexpected(unknown_variant(variant->name, names, 1));
  auto source = Codec<std::string>::decode(*variant->data);
  if (!source) return std::unexpected(source.error());
  // from_source, because the stored text already carries its anchors. from_pattern would turn
  // "^ls$" into "^^ls$$", and the widening checks would then see a different rule.
  return AgentModeCommandExecutionPredicate::from_source(std::move(*source));
}

std::expected<std::string, std::string> Codec<kivo::settings::ai::UtcDateTime>::encode(
    const kivo::settings::ai::UtcDateTime& v) {
  // No escaping is needed: the text holds only digits, signs, colons, a dot, "T" and "Z".
  return "\"" + kivo::settings::ai::to_rfc3339(v) + "\"";
}

std::expected<kivo::settings::ai::UtcDateTime, std::string> Codec<kivo::settings::ai::UtcDateTime>::decode(
    const Json& j) {
  if (!j.is_string()) return std::unexpected("invalid type: " + type_of(j) + ", expected an RFC 3339 date and time");
  return kivo::settings::ai::parse_rfc3339(j.get<std::string>());
}

std::expected<std::string, std::string> Codec<kivo::settings::ai::BannerState>::encode(
    const kivo::settings::ai::BannerState& v) {
  return std::string(v.dismissed ? "{\"dismissed\":true}" : "{\"dismissed\":false}");
}

std::expected<kivo::settings::ai::BannerState, std::string> Codec<kivo::settings::ai::BannerState>::decode(
    const Json& j) {
  kivo::settings::ai::BannerState out;
  // Points into j, and stays null when an object lacks the key; out then keeps its default. Other
  // keys are ignored, while the array form must have exactly one element.
  const Json* dismissed = nullptr;
  if (j.is_object()) {
    if (auto it = j.find("dismissed"); it != j.end()) dismissed = &*it;
  } else if (j.is_array()) {
    if (j.size() != 1) {
      return std::unexpected("invalid length " + std::to_string(j.size()) + ", expected struct BannerState with 1 element");
    }
    dismissed = &j[0];
  } else {
    return std::unexpected("invalid type: " + type_of(j) + ", expected struct BannerState");
  }
  if (dismissed) {
    auto value = Codec<bool>::decode(*dismissed);
    if (!value) return std::unexpected(value.error());
    out.dismissed = *value;
  }
  return out;
}

std::expected<std::string, std::string> Codec<std::filesystem::path>::encode(const std::filesystem::path& v) {
  auto text = quote(v.native());
  // Replaces whatever error quote gave with one that names the path as the cause.
  if (!text) return std::unexpected(std::string("path contains invalid UTF-8 characters"));
  return text;
}

std::expected<std::filesystem::path, std::string> Codec<std::filesystem::path>::decode(const Json& j) {
  auto text = Codec<std::string>::decode(j);
  if (!text) return std::unexpected(text.error());
  return std::filesystem::path(std::move(*text));
}

}  // namespace kivo_core::settings::json
