// The dedicated hotkey window's size and place, by the screen edge it is pinned to.
//
// `QuakeModeSettings` is a value of the keys settings group; this module holds the part of it that
// sizing reads and the three operations on it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string_view>

namespace kivo::settings {

enum class PinPosition : std::uint8_t { Top = 0, Bottom = 1, Left = 2, Right = 3 };
constexpr std::array<std::string_view, 4> variant_names(PinPosition) { return {"Top", "Bottom", "Left", "Right"}; }

// Percentages of the screen area's width and height.
struct SizePercentages {
  std::uint8_t width = 0;
  std::uint8_t height = 0;
  friend bool operator==(const SizePercentages&, const SizePercentages&) = default;
};

struct QuakeModeSettings {
  PinPosition active_pin_position = PinPosition::Top;
  std::map<PinPosition, SizePercentages> pin_position_to_size_percentages;  // may lack entries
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
