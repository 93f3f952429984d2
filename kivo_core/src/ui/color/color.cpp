#include "ui/color/color.h"

#include <cmath>

namespace kivo_core::ui::color {

std::uint8_t to_channel(float value) {
  if (!(value >= 0.0f)) return 0;
  if (value > 255.0f) return 255;
  return static_cast<std::uint8_t>(value);
}

float overlay_weight(std::uint8_t alpha) {
  return std::ceil(static_cast<float>(alpha) / 255.0f * 100.0f) / 100.0f;
}

Color mix_channels(Color base, Color overlay, float t) {
  auto mix = [t](std::uint8_t b, std::uint8_t o) {
    return to_channel(static_cast<float>(o) * t + static_cast<float>(b) * (1.0f - t));
  };
  return {mix(base.r, overlay.r), mix(base.g, overlay.g), mix(base.b, overlay.b), base.a};
}

Color Color::blend(Color base, Color overlay) {
  if (base.a == 0 || overlay.a == 255) return overlay;
  if (overlay.a == 0) return base;
  std::uint8_t alpha =
      base.a == 255 ? 255
                    : to_channel((static_cast<float>(base.a) + static_cast<float>(overlay.a)) * 0.5f);
  return mix_channels(base, overlay, overlay_weight(overlay.a)).with_alpha(alpha);
}

}  // namespace kivo_core::ui::color
