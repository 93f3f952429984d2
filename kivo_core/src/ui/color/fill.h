// A theme fill: one colour or a two-colour gradient, and its compositing.
//
// Pure functions, any thread. Compositing follows `Color::blend` colour by colour; gradients of
// different directions first reduce the base to its single opaque colour.
#pragma once

#include <expected>
#include <string>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "ui/color/color.h"

namespace kivo_core::ui::color {

struct Solid {
  Color color;
  friend bool operator==(const Solid&, const Solid&) = default;
};
struct VerticalGradient {
  Color top;
  Color bottom;
  friend bool operator==(const VerticalGradient&, const VerticalGradient&) = default;
};
struct HorizontalGradient {
  Color left;
  Color right;
  friend bool operator==(const HorizontalGradient&, const HorizontalGradient&) = default;
};

struct Fill {
  std::variant<Solid, VerticalGradient, HorizontalGradient> value;

  Fill(Solid solid) : value(solid) {}
  Fill(VerticalGradient gradient) : value(gradient) {}
  Fill(HorizontalGradient gradient) : value(gradient) {}
  static Fill solid(Color color) { return Solid{color}; }
  friend bool operator==(const Fill&, const Fill&) = default;

  // A solid gives its colour; a gradient the truncated mean of its two colours, opaque.
  Color to_color() const;
  // Both colours' alpha multiplied by `factor`; the variant stays.
  Fill scale_alpha(float factor) const;
  // `overlay` composited onto `base`.
  static Fill blend(const Fill& base, const Fill& overlay);

  // The untagged text form of theme files: a hex colour text, {"top", "bottom"} or
  // {"left", "right"}. Anything else fails with "data did not match any variant of untagged
  // enum Fill".
  static std::expected<Fill, std::string> from_json(const nlohmann::json& json);
};

// The overlay with its alphas scaled by 0.9, composited onto the base.
Fill overlay_90(const Fill& base, const Fill& overlay);

}  // namespace kivo_core::ui::color
