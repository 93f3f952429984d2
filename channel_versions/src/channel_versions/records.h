// The channel versions document the release server publishes (or a local file supplies): per
// release channel the latest version and its update policy, per-platform overrides, and the
// changelogs.
//
// JSON keys are the field names. Reading fails with a typed error, never a crash; a predicate
// other than {"target_os": "macos" | "linux" | "windows"} is rejected. Debug texts are the
// structure form: the record's name and its fields in order.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace channel_versions {

enum class TargetOS { MacOS = 0, Linux = 1, Windows = 2 };

std::string_view display_text(TargetOS os);  // "MacOS", "Linux", "Windows"

using UtcTime = std::chrono::sys_time<std::chrono::microseconds>;

struct VersionInfo {
  std::string version;
  std::optional<UtcTime> update_by;
  std::optional<std::string> soft_cutoff;
  std::optional<std::string> last_prominent_update;
  std::string debug_text() const;
};

// The only predicate form: the running system is this target.
struct VersionPredicate {
  TargetOS target_os;
  std::string debug_text() const;  // "TargetOS(Linux)"
};

struct VersionOverride {
  VersionPredicate predicate;
  VersionInfo version_info;
  std::string debug_text() const;
};

struct ChannelVersion {
  VersionInfo version_info;
  std::vector<VersionOverride> overrides;
  std::string debug_text() const;
};

struct Section {
  std::string title;
  std::vector<std::string> items;
};

struct MarkdownSection {
  std::string title;
  std::string markdown;
};

struct Changelog {
  std::string date;
  std::vector<Section> sections;
  std::vector<MarkdownSection> markdown_sections;
  std::optional<std::string> image_url;
};

struct ChannelChangelogs {
  Changelog dev;
  Changelog beta;
  Changelog canary;
  Changelog preview;
  Changelog stable;
};

struct ChannelVersions {
  ChannelVersion dev;
  ChannelVersion preview;
  ChannelVersion canary;
  ChannelVersion beta;
  ChannelVersion stable;
  ChannelChangelogs changelogs;

  // "dev: <debug>; preview: <debug>; canary: ...; beta: ...; stable: ...".
  std::string display_text() const;
};

struct ReadError {
  std::string message;
  const std::string& display_text() const { return message; }
};

std::expected<ChannelVersions, ReadError> read_channel_versions(std::string_view json_text);

// RFC 3339 UTC date-time text ("2026-03-14T09:30:00Z").
std::string format_utc(UtcTime time);

}  // namespace channel_versions
