// An 8-bit RGBA colour (0 transparent, 255 opaque).
//
// As one 32-bit word it is red + green * 2^8 + blue * 2^16 + alpha * 2^24.
#pragma once

#include <cstdint>

namespace kivoui {

struct Color {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;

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
  friend constexpr bool operator==(Color, Color) = default;
};

}  // namespace kivoui
