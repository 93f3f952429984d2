#include "ui/color/color.h"

#include <array>

namespace kivo_core::ui::color {

std::uint8_t to_channel(float value) {
  if (!(value >= 0.0f)) return 0;
  if (value > 255.0f) return 255;
  return static_cast<std::uint8_t>(value);
}

namespace {

// ceil(alpha / 255 * 100) / 100 in single precision for every alpha, computed once at compile
// time: blending is on the paint path of hundreds of call sites, and the two divisions and the
// ceil dominated its cost. The same float operations in the same order keep the results exact.
constexpr std::array<float, 256> overlay_weights = [] {
  std::array<float, 256> weights{};
  for (int alpha = 0; alpha < 256; ++alpha) {
    float percent = static_cast<float>(alpha) / 255.0f * 100.0f;
    int whole = static_cast<int>(percent);
    if (static_cast<float>(whole) < percent) ++whole;  // ceil of a non-negative value
    weights[alpha] = static_cast<float>(whole) / 100.0f;
  }
  return weights;
}();

}  // namespace

float overlay_weight(std::uint8_t alpha) { return overlay_weights[alpha]; }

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
