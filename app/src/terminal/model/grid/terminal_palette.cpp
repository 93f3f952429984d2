/*
 * Builds a fixed table of colours once in the constructor and afterwards answers lookups from it
 * without recomputing. The theme's colours go in first, because the dim entries are derived from
 * them; the cube and the grey ramp depend only on their index. Resolving a cell colour either
 * passes its own RGB through or turns its number into a slot of this table.
 */
#include "terminal/model/grid/terminal_palette.h"

#include <algorithm>

namespace kivo::terminal::model::grid {

namespace {

// The eight dim colours fill slots 259 to 266, between the cursor and the bright foreground; the
// dim foreground takes the last slot, kSize - 1.
constexpr std::size_t kForeground = 256;
constexpr std::size_t kBackground = 257;
constexpr std::size_t kCursor = 258;
constexpr std::size_t kDimBlack = 259;
constexpr std::size_t kBrightForeground = 267;
constexpr std::size_t kDimForeground = 268;

// The fraction is cut off, not rounded: 255 gives 168.
std::uint8_t dim_channel(std::uint8_t value) {
  const float scaled = static_cast<float>(value) * 0.66f;
  return static_cast<std::uint8_t>(std::clamp(scaled, 0.0f, 255.0f));
}

Rgba dim(Rgba c) { return {dim_channel(c.r), dim_channel(c.g), dim_channel(c.b), c.a}; }

// Levels 0 to 5 give 0, 95, 135, 175, 215 and 255; the first step is wider than the others.
std::uint8_t cube_level(std::size_t level) { return level == 0 ? 0 : static_cast<std::uint8_t>(55 + 40 * level); }

}  // namespace

TerminalPalette::TerminalPalette(const TerminalColors& colors, Rgba foreground,
                                 const kivo_core::ui::color::Fill& background) {
  entries_.fill(Rgba::black());
  for (std::size_t i = 0; i < 8; ++i) {
    // Alpha is forced to opaque here, while the foreground and background below keep their own.
    entries_[i] = colors.normal[i].with_alpha(255);
    entries_[8 + i] = colors.bright[i].with_alpha(255);
  }
  entries_[kForeground] = foreground;
  entries_[kBackground] = background.to_color();
  entries_[kCursor] = Rgba::black();
  entries_[kBrightForeground] = foreground;
  entries_[kDimForeground] = dim(foreground);
  // Reads the normal eight back from the table, so it must run after the loop that stores them.
  for (std::size_t i = 0; i < 8; ++i) entries_[kDimBlack + i] = dim(entries_[i]);
  for (std::size_t r = 0; r < 6; ++r) {
    for (std::size_t g = 0; g < 6; ++g) {
      for (std::size_t b = 0; b < 6; ++b) {
        // For example r 5, g 2, b 0 lands in slot 16 + 180 + 12 = 208 and holds (255, 135, 0).
        entries_[16 + 36 * r + 6 * g + b] = Rgba{cube_level(r), cube_level(g), cube_level(b), 255};
      }
    }
  }
  for (std::size_t i = 0; i < 24; ++i) {
    const auto v = static_cast<std::uint8_t>(8 + 10 * i);
    entries_[232 + i] = Rgba{v, v, v, 255};
  }
}

Rgba TerminalPalette::resolve(const kivo_terminal::model::grid::Color& color) const {
  using Tag = kivo_terminal::model::grid::Color::Tag;
  switch (color.tag) {
    case Tag::Rgb: return Rgba{color.b0, color.b1, color.b2, color.b3};
    case Tag::Indexed: return entries_[color.b0];
    case Tag::Named: {
      const std::size_t n = color.b0;
      // Named numbers skip the cube and the ramp: 0 to 15 are slots as they stand, 16 becomes 256,
      // 19 becomes 259, and anything past 28 is held at the last slot, 268.
      return entries_[n < 16 ? n : std::min(kSize - 1, kForeground + (n - 16))];
    }
  }
  return entries_[kForeground];
}

}  // namespace kivo::terminal::model::grid
