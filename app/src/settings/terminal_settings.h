// How every terminal session behaves and looks: the audible bell, block spacing, the rows one
// block's grid may hold, the padding of the alternate screen and what programs may do with the
// clipboard.
#pragma once

#include <algorithm>
#include <cmath>

#include "settings/declare.h"

namespace kivo::terminal::settings {

using kivo::settings::Setting;
using kivo::settings::SettingsGroup;
using kivo::settings::SupportedPlatforms;
using kivo::settings::SyncToCloud;

enum class SpacingMode : std::uint8_t { Normal = 0, Compact = 1 };
constexpr std::array<std::string_view, 2> variant_names(SpacingMode) { return {"Normal", "Compact"}; }

// What a program may do with the clipboard through OSC 52. Copying is what editors and tmux use it
// for; reading would hand what the user copied to any program that asks, a remote one among them.
enum class ProgramClipboardAccess : std::uint8_t { CopyOnly = 0, CopyAndPaste = 1, Disabled = 2 };
constexpr std::array<std::string_view, 3> variant_names(ProgramClipboardAccess) {
  return {"CopyOnly", "CopyAndPaste", "Disabled"};
}

// `MatchBlocklist`, or `Custom` padding on every side, in pixels.
struct AltScreenPaddingMode {
  std::optional<float> uniform_padding = 0.0f;  // absent: MatchBlocklist
  static AltScreenPaddingMode match_blocklist() { return {std::nullopt}; }
  static AltScreenPaddingMode custom(float padding) { return {padding}; }
  friend bool operator==(const AltScreenPaddingMode&, const AltScreenPaddingMode&) = default;
};

// The range the features page offers; a value from the cloud or a hand-edited file is held to it.
inline constexpr std::uint64_t min_grid_rows = 100, max_grid_rows = 10'000'000;

struct UseAudibleBell : Setting<bool> {
  static constexpr std::string_view type_name = "UseAudibleBell", storage_key = "UseAudibleBell";
  static constexpr SupportedPlatforms platforms = SupportedPlatforms::desktop();
  static bool default_value() { return false; }
};
struct Spacing : Setting<SpacingMode> {
  static constexpr std::string_view type_name = "Spacing", storage_key = "Spacing";
  static SpacingMode default_value() { return SpacingMode::Normal; }
};
struct MaximumGridSize : Setting<std::uint64_t> {
  static constexpr std::string_view type_name = "MaximumGridSize", storage_key = "MaximumGridSize";
  static std::uint64_t default_value() { return 10'000; }
  static std::uint64_t bounded(std::uint64_t rows) { return std::clamp(rows, min_grid_rows, max_grid_rows); }
};
struct AltScreenPadding : Setting<AltScreenPaddingMode> {
  static constexpr std::string_view type_name = "AltScreenPadding", storage_key = "AltScreenPadding";
  static AltScreenPaddingMode default_value() { return AltScreenPaddingMode::custom(0.0f); }
  // The page takes only paddings of at least 0; a negative or non-finite one lays out nothing sane.
  static AltScreenPaddingMode bounded(AltScreenPaddingMode mode) {
    if (mode.uniform_padding && !(std::isfinite(*mode.uniform_padding) && *mode.uniform_padding >= 0.0f)) {
      mode.uniform_padding = 0.0f;
    }
    return mode;
  }
};

struct ProgramClipboard : Setting<ProgramClipboardAccess> {
  static constexpr std::string_view type_name = "ProgramClipboard", storage_key = "ProgramClipboard";
  // Who may read the clipboard is this machine's to say, not a synced profile's.
  static constexpr SyncToCloud sync = SyncToCloud::never();
  static ProgramClipboardAccess default_value() { return ProgramClipboardAccess::CopyOnly; }
};

struct TerminalSettings
    : SettingsGroup<TerminalSettings, UseAudibleBell, Spacing, MaximumGridSize, AltScreenPadding, ProgramClipboard> {
  static constexpr std::string_view log_target = "kivo::terminal::settings";
  using SettingsGroup::SettingsGroup;
};

}  // namespace kivo::terminal::settings

namespace kivo_core::settings::json {

template <>
struct Codec<kivo::terminal::settings::AltScreenPaddingMode> {
  using Mode = kivo::terminal::settings::AltScreenPaddingMode;
  static std::expected<std::string, std::string> encode(const Mode& m) {
    if (!m.uniform_padding) return std::string("\"MatchBlocklist\"");
    return "{\"Custom\":{\"uniform_padding\":" + format_float(*m.uniform_padding, true) + "}}";
  }
  static std::expected<Mode, std::string> decode(const Json& j) {
    if (auto unit = variant_name_of(j); unit && *unit == "MatchBlocklist") return Mode::match_blocklist();
    auto variant = data_variant_of(j);
    if (!variant || variant->name != "Custom") {
      return std::unexpected("invalid value: " + type_of(j) + ", expected `MatchBlocklist` or `Custom`");
    }
    const Json& data = *variant->data;
    const Json* padding = nullptr;
    if (data.is_object()) {
      auto found = data.find("uniform_padding");
      if (found == data.end()) return std::unexpected(std::string("missing field `uniform_padding`"));
      padding = &*found;
    } else if (data.is_array() && data.size() == 1) {
      padding = &data[0];
    } else {
      return std::unexpected("invalid type: " + type_of(data) + ", expected struct variant AltScreenPaddingMode::Custom");
    }
    auto value = Codec<float>::decode(*padding);
    if (!value) return std::unexpected(value.error());
    return Mode::custom(*value);
  }
};

}  // namespace kivo_core::settings::json
