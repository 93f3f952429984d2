// The dedicated hotkey window's size and place, by the screen edge it is pinned to.
//
// `QuakeModeSettings` is a value of the keys settings group; this module holds the part of it that
// sizing reads and the three operations on it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "keymap/keystroke.h"
#include "settings/json_codec.h"

namespace kivo::settings {

enum class PinPosition : std::uint8_t { Top = 0, Bottom = 1, Left = 2, Right = 3 };
constexpr std::array<std::string_view, 4> variant_names(PinPosition) { return {"Top", "Bottom", "Left", "Right"}; }

// Percentages of the screen area's width and height.
struct SizePercentages {
  std::uint8_t width = 0;
  std::uint8_t height = 0;
  static constexpr auto json_members = std::tuple{kivo_core::settings::json::member("width", &SizePercentages::width),
                                                  kivo_core::settings::json::member("height", &SizePercentages::height)};
  friend bool operator==(const SizePercentages&, const SizePercentages&) = default;
};

// The screen the window is pinned to: the primary one, or an external display by its identity
// (a hash of the connector name and EDID, stable across restarts and reordering).
struct PinScreen {
  std::optional<std::uint64_t> external;  // absent: Primary
  friend bool operator==(const PinScreen&, const PinScreen&) = default;
};

struct QuakeModeSettings {
  std::optional<kivoui::keymap::Keystroke> keybinding;
  PinPosition active_pin_position = PinPosition::Top;
  std::map<PinPosition, SizePercentages> pin_position_to_size_percentages;  // may lack entries
  std::optional<PinScreen> pin_screen;  // absent: the platform's default screen
  bool hide_window_when_unfocused = true;
  friend bool operator==(const QuakeModeSettings&, const QuakeModeSettings&) = default;

  // No hotkey, pinned to the top with every edge's default size, hidden when unfocused.
  static QuakeModeSettings default_value();
  // Gives the active edge the width and the height given; an edge without its own size takes the
  // default for the part not given.
  void set_active_size(std::optional<std::uint8_t> width, std::optional<std::uint8_t> height);
};

// Left, top, right and bottom edges.
struct ScreenRect {
  float left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// The size the active pin position has: its own entry, else the built-in default.
SizePercentages size_for_active_pin_position(const QuakeModeSettings& settings);
bool differs_from_default(const QuakeModeSettings& settings);
// The window on `screen`: its share of the screen (at most all of it), against the pinned edge and
// centred along it.
ScreenRect quake_window_rect(const QuakeModeSettings& settings, ScreenRect screen);

}  // namespace kivo::settings

namespace kivo_core::settings::json {

// {"ctrl":false,"alt":false,"shift":false,"cmd":false,"meta":false,"key":"`"}; also the array of the
// six values in that order.
template <>
struct Codec<kivoui::keymap::Keystroke> {
  using Keystroke = kivoui::keymap::Keystroke;
  static std::expected<std::string, std::string> encode(const Keystroke& k);
  static std::expected<Keystroke, std::string> decode(const Json& j);
};

// "Primary" or {"External": identity}.
template <>
struct Codec<kivo::settings::PinScreen> {
  static std::expected<std::string, std::string> encode(const kivo::settings::PinScreen& s);
  static std::expected<kivo::settings::PinScreen, std::string> decode(const Json& j);
};

// Members in any order, "keybinding" and "pin_screen" optional; also the array of the five values.
template <>
struct Codec<kivo::settings::QuakeModeSettings> {
  static std::expected<std::string, std::string> encode(const kivo::settings::QuakeModeSettings& s);
  static std::expected<kivo::settings::QuakeModeSettings, std::string> decode(const Json& j);
};

}  // namespace kivo_core::settings::json
