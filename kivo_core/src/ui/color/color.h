// The 8-bit RGBA colour every themed surface is drawn with, and its compositing.
//
// Arithmetic is single-precision floating point on 8-bit channels; every result channel is
// clamped to 0..255 (not-a-number to 0) and then truncated, never rounded to nearest. Overlay
// opacities are rounded up to a whole percent before mixing. Pure functions, any thread.
#pragma once

#include <cstdint>

namespace kivo_core::ui::color {

// A float turned back into a channel: below 0 and NaN give 0, above 255 gives 255, else the
// fraction is dropped.
std::uint8_t to_channel(float value);

struct Color {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;  // 0 transparent, 255 opaque

  // As one word: red + green * 2^8 + blue * 2^16 + alpha * 2^24.
  static constexpr Color from_u32(std::uint32_t word) {
    return {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
            static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
  }
  constexpr std::uint32_t to_u32() const {
    return std::uint32_t{r} | std::uint32_t{g} << 8 | std::uint32_t{b} << 16 | std::uint32_t{a} << 24;
  }
  static constexpr Color black() { return {0, 0, 0, 255}; }
  static constexpr Color white() { return {255, 255, 255, 255}; }
  static constexpr Color transparent() { return {0, 0, 0, 0}; }
  constexpr Color with_alpha(std::uint8_t alpha) const { return {r, g, b, alpha}; }
  friend constexpr bool operator==(Color, Color) = default;

  // `overlay` composited onto `base`. A transparent base or an opaque overlay gives the overlay
  // unchanged; a transparent overlay gives the base. Onto an opaque base the result is opaque,
  // else its alpha is the truncated mean of both.
  static Color blend(Color base, Color overlay);
};

// The red, green and blue of `overlay` mixed onto `base` with weight `t` (alpha not touched).
Color mix_channels(Color base, Color overlay, float t);

// The overlay's opacity rounded up to a whole percent: alpha 128 gives 0.51, 25 gives 0.10.
float overlay_weight(std::uint8_t alpha);

}  // namespace kivo_core::ui::color
