// Which shell a new session starts with: the older program-word choice and the newer choice of
// one detected shell.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "settings/json_codec.h"

namespace kivo::settings {

// Stored as null, "bash", "fish", "zsh", "pwsh" or any other text (a path).
struct StartupShell {
  enum class Kind : std::uint8_t { Default, Bash, Fish, Zsh, PowerShell, Custom };
  Kind kind = Kind::Default;
  std::string custom;  // the program text of Custom

  static StartupShell from_text(std::optional<std::string> text);
  std::optional<std::string> text() const;
  friend bool operator==(const StartupShell&, const StartupShell&) = default;
};

// Stored as "SystemDefault" or {"Executable": path}, {"GitBash": path}, {"WSL": name}, {"Custom": path}.
struct NewSessionShell {
  enum class Kind : std::uint8_t { SystemDefault, Executable, GitBash, WSL, Custom };
  Kind kind = Kind::SystemDefault;
  std::string text;  // empty for SystemDefault
  friend bool operator==(const NewSessionShell&, const NewSessionShell&) = default;
};

}  // namespace kivo::settings

namespace kivo_core::settings::json {

template <>
struct Codec<kivo::settings::StartupShell> {
  using StartupShell = kivo::settings::StartupShell;
  static std::expected<std::string, std::string> encode(const StartupShell& v) {
    return Codec<std::optional<std::string>>::encode(v.text());
  }
  static std::expected<StartupShell, std::string> decode(const Json& j) {
    auto text = Codec<std::optional<std::string>>::decode(j);
    if (!text) return std::unexpected(text.error());
    return StartupShell::from_text(std::move(*text));
  }
};

template <>
struct Codec<kivo::settings::NewSessionShell> {
  using NewSessionShell = kivo::settings::NewSessionShell;
  static constexpr std::array<std::string_view, 5> names = {"SystemDefault", "Executable", "GitBash", "WSL", "Custom"};
  static std::expected<std::string, std::string> encode(const NewSessionShell& v) {
    if (v.kind == NewSessionShell::Kind::SystemDefault) return std::string("\"SystemDefault\"");
    auto text = quote(v.text);
    if (!text) return text;
    return "{\"" + std::string(names[static_cast<std::size_t>(v.kind)]) + "\":" + *text + "}";
  }
  static std::expected<NewSessionShell, std::string> decode(const Json& j) {
    if (auto unit = variant_name_of(j); unit && *unit == "SystemDefault") return NewSessionShell{};
    auto variant = data_variant_of(j);
    if (!variant) return std::unexpected("invalid type: " + type_of(j) + ", expected a shell variant with its text");
    for (std::size_t i = 1; i < names.size(); ++i) {
      if (variant->name != names[i]) continue;
      auto text = Codec<std::string>::decode(*variant->data);
      if (!text) return std::unexpected(text.error());
      return NewSessionShell{static_cast<NewSessionShell::Kind>(i), std::move(*text)};
    }
    return std::unexpected(unknown_variant(variant->name, names.data(), names.size()));
  }
};

}  // namespace kivo_core::settings::json
