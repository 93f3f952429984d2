// The style record of the reusable components: every field optional, unset unless a builder
// names it, and merged field by field.
//
// Pure data, below the UI library so that the theme style builders can fill it; the components
// read it when they render.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <variant>

#include "ui/color/color.h"

namespace kivo_core::ui::style {

// The identity of a loaded font family, as the font system hands it out.
using FamilyId = std::uint64_t;

struct UnitPoint {
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(UnitPoint, UnitPoint) = default;
};

// The painter's fill: nothing, one colour, or a linear gradient between two points given in unit
// coordinates of the painted box. `None` is a value: set over another fill it removes it.
struct PaintFill {
  struct None {
    friend bool operator==(None, None) = default;
  };
  struct Solid {
    color::Color color;
    friend bool operator==(const Solid&, const Solid&) = default;
  };
  struct LinearGradient {
    color::Color start_color;
    color::Color end_color;
    UnitPoint start;
    UnitPoint end;
    friend bool operator==(const LinearGradient&, const LinearGradient&) = default;
  };
  std::variant<Solid, LinearGradient, None> value;
  static PaintFill none() { return {None{}}; }
  static PaintFill solid(color::Color c) { return {Solid{c}}; }
  friend bool operator==(const PaintFill&, const PaintFill&) = default;
};

// Points (scaled with the window when drawn), a percentage of the box's shorter side, or unset
// (drawn as 0).
struct CornerRadius {
  enum class Unit : std::uint8_t { points, percent, unset } unit = Unit::points;
  float value = 0.0f;
  static CornerRadius points(float v) { return {Unit::points, v}; }
  static CornerRadius percent(float v) { return {Unit::percent, v}; }
  static CornerRadius unset() { return {Unit::unset, 0.0f}; }
  friend bool operator==(CornerRadius, CornerRadius) = default;
};

using CornerRadii = std::array<CornerRadius, 4>;  // top left, top right, bottom left, bottom right

inline CornerRadii all_corners(CornerRadius radius) { return {radius, radius, radius, radius}; }

struct Lengths {
  float top = 0.0f;
  float bottom = 0.0f;
  float left = 0.0f;
  float right = 0.0f;
  static Lengths uniform(float v) { return {v, v, v, v}; }
  friend bool operator==(Lengths, Lengths) = default;
};

// The nine font weights, thinnest first; `normal` is what components use when none is set.
enum class Weight : std::uint8_t { thin, extra_light, light, normal, medium, semibold, bold, extra_bold, black };

struct UiComponentStyles {
  std::optional<FamilyId> font_family;
  std::optional<float> width;
  std::optional<float> height;
  std::optional<float> border_width;
  std::optional<float> font_size;
  std::optional<CornerRadii> corner_radius;
  std::optional<PaintFill> background;
  std::optional<PaintFill> foreground;  // an inner mark, such as a switch's knob
  std::optional<PaintFill> border_color;
  std::optional<Lengths> padding;
  std::optional<Lengths> margin;
  std::optional<color::Color> font_color;
  std::optional<Weight> font_weight;

  friend bool operator==(const UiComponentStyles&, const UiComponentStyles&) = default;

  // Each field of `override_styles` where it is set, else this record's.
  UiComponentStyles merge(const UiComponentStyles& override_styles) const;
};

}  // namespace kivo_core::ui::style
