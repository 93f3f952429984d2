// The prompt the user built in the prompt editor, as it is saved: the built-in prompt, or an
// ordered list of context chips with a separator and a same-line switch.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "context_chips/prompt_separator.h"
#include "settings/json_codec.h"

namespace kivo::settings {

using context_chips::PromptSeparator;

// A chip kind; `Custom` carries its title. Stored as "Date" or {"Custom":{"title":"..."}}.
struct ContextChipKind {
  // The enumerator values index `names`, so both lists must keep the same order and length: `Date`
  // is 4, and `names[4]` is "Date".
  enum class Kind : std::uint8_t {
    WorkingDirectory, Username, Hostname, RemoteLogin, Date, Time12, Time24, VirtualEnvironment, CondaEnvironment,
    Custom, ShellGitBranch, GitDirtyFiles, KubernetesContext, SvnBranch, SvnDirtyItems, AgentModeHint,
  };
  // These strings are the stored form. Renaming one makes a prompt saved with the old name fail to
  // decode.
  static constexpr std::array<std::string_view, 16> names = {
      "WorkingDirectory",  "Username",       "Hostname",      "RemoteLogin", "Date",          "Time12",
      "Time24",            "VirtualEnvironment", "CondaEnvironment", "Custom", "ShellGitBranch", "GitDirtyFiles",
      "KubernetesContext", "SvnBranch",      "SvnDirtyItems", "AgentModeHint"};
  Kind kind = Kind::WorkingDirectory;
  std::string title;  // Custom only
  friend bool operator==(const ContextChipKind&, const ContextChipKind&) = default;
};

// A chip's options; none yet, stored as {}.
struct PromptChipConfig {
  // The defaulted comparison of `PromptChip` needs this operator; with no members, two configs
  // always compare equal.
  friend bool operator==(const PromptChipConfig&, const PromptChipConfig&) = default;
};

struct PromptChip {
  ContextChipKind chip;
  PromptChipConfig config;
  static constexpr auto json_members = std::tuple{kivo_core::settings::json::member("chip", &PromptChip::chip),
                                                  kivo_core::settings::json::member("config", &PromptChip::config)};
  friend bool operator==(const PromptChip&, const PromptChip&) = default;
};

struct PromptConfiguration {
  // Order counts: the same chips in another order make a different configuration under
  // `operator==`.
  std::vector<PromptChip> chips;
  bool same_line_prompt_enabled = false;
  PromptSeparator separator = PromptSeparator::None;
  static constexpr auto json_members = std::tuple{
      kivo_core::settings::json::member("chips", &PromptConfiguration::chips),
      kivo_core::settings::json::member("same_line_prompt_enabled", &PromptConfiguration::same_line_prompt_enabled),
      kivo_core::settings::json::member("separator", &PromptConfiguration::separator)};
  friend bool operator==(const PromptConfiguration&, const PromptConfiguration&) = default;
};

// Stored as "Default" or {"CustomChipSelection":{...}}.
struct PromptChipSelection {
  std::optional<PromptConfiguration> custom;  // absent: the built-in prompt
  // Tests presence, not content: a custom configuration with an empty chip list is still a custom
  // prompt.
  bool is_default() const { return !custom.has_value(); }
  friend bool operator==(const PromptChipSelection&, const PromptChipSelection&) = default;
};

}  // namespace kivo::settings

namespace kivo_core::settings::json {

template <>
struct Codec<kivo::settings::ContextChipKind> {
  using Chip = kivo::settings::ContextChipKind;
  static std::expected<std::string, std::string> encode(const Chip& c) {
    // Kinds without data are written as a bare string, and a `title` left on one of them is
    // dropped. The names need no escaping, so they skip `quote`.
    if (c.kind != Chip::Kind::Custom) return "\"" + std::string(Chip::names[static_cast<std::size_t>(c.kind)]) + "\"";
    // The title is free text and may hold quotes or backslashes, so it has to be quoted; a failure
    // there becomes the result of the whole encode.
    auto title = quote(c.title);
    if (!title) return title;
    return "{\"Custom\":{\"title\":" + *title + "}}";
  }
  // Tries the bare string first and then the form with data. An unknown bare name fails at once,
  // with the list of known names in the error.
  static std::expected<Chip, std::string> decode(const Json& j) {
    if (auto unit = variant_name_of(j)) {
      for (std::size_t i = 0; i < Chip::names.size(); ++i) {
        // `Custom` is left out because it would otherwise be accepted without its title.
        if (*unit == Chip::names[i] && static_cast<Chip::Kind>(i) != Chip::Kind::Custom) {
          return Chip{static_cast<Chip::Kind>(i), {}};
        }
      }
      // A bare "Custom" is a known name that lacks its data, so it is left to the checks below
      // instead of being reported as unknown.
      if (*unit != "Custom") return std::unexpected(unknown_variant(*unit, Chip::names.data(), Chip::names.size()));
    }
    auto variant = data_variant_of(j);
    if (!variant || variant->name != "Custom") return std::unexpected("invalid type: " + type_of(j) + ", expected a chip kind");
    const Json& data = *variant->data;
    const Json* title = nullptr;
    if (data.is_object() && data.contains("title")) title = &data["title"];
    // The data may also be a one-element array holding the title, so {"Custom":["A"]} and
    // {"Custom":{"title":"A"}} both give the title "A". An array of any other length counts as a
    // missing title.
    if (data.is_array() && data.size() == 1) title = &data[0];
    if (!title) return std::unexpected(std::string("missing field `title`"));
    auto text = Codec<std::string>::decode(*title);
    if (!text) return std::unexpected(text.error());
    return Chip{Chip::Kind::Custom, std::move(*text)};
  }
};

template <>
struct Codec<kivo::settings::PromptChipConfig> {
  using Config = kivo::settings::PromptChipConfig;
  static std::expected<std::string, std::string> encode(const Config&) { return std::string("{}"); }
  static std::expected<Config, std::string> decode(const Json& j) {
    // Members of the object are not looked at, so a config with unknown options still loads; they
    // are lost at the next save, since `encode` writes {}. An empty array is accepted as well.
    if (j.is_object() || (j.is_array() && j.empty())) return Config{};
    return std::unexpected("invalid type: " + type_of(j) + ", expected struct PromptChipConfig");
  }
};

template <>
struct Codec<kivo::settings::PromptChipSelection> {
  using Selection = kivo::settings::PromptChipSelection;
  using Configuration = kivo::settings::PromptConfiguration;
  static std::expected<std::string, std::string> encode(const Selection& s) {
    if (s.is_default()) return std::string("\"Default\"");
    // An error from the configuration is returned as it is, so no partly written prompt comes out.
    auto inner = Codec<Configuration>::encode(*s.custom);
    if (!inner) return inner;
    return "{\"CustomChipSelection\":" + *inner + "}";
  }
  static std::expected<Selection, std::string> decode(const Json& j) {
    // Only the exact word "Default" gives the built-in prompt; any other bare name goes on to the
    // check for `CustomChipSelection`.
    if (auto unit = variant_name_of(j); unit && *unit == "Default") return Selection{};
    auto variant = data_variant_of(j);
    if (!variant || variant->name != "CustomChipSelection") {
      return std::unexpected("invalid value: " + type_of(j) + ", expected `Default` or `CustomChipSelection`");
    }
    auto configuration = Codec<Configuration>::decode(*variant->data);
    if (!configuration) return std::unexpected(configuration.error());
    // Filling `custom` is what makes the selection count as non-default, even if the decoded
    // configuration equals a fresh `PromptConfiguration`.
    return Selection{std::move(*configuration)};
  }
};

}  // namespace kivo_core::settings::json
