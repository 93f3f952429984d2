// The 269 colours that turn a cell's named and indexed colours into real ones: the theme's 16
// terminal colours, the 6x6x6 cube, the grey ramp, then the named colours from Foreground on
// (foreground, background, cursor, the dim eight, bright and dim foreground).
#pragma once

#include <array>
#include <cstddef>

#include "model/grid/row.h"
#include "ui/color/color.h"
#include "ui/color/fill.h"
#include "ui/theme/kivo_theme.h"

namespace kivo::terminal::model::grid {

using Rgba = kivo_core::ui::color::Color;

// The theme's terminal colours, each eight in the order black, red, green, yellow, blue, magenta,
// cyan, white.
struct TerminalColors {
  std::array<Rgba, 8> normal{};
  std::array<Rgba, 8> bright{};
  friend bool operator==(const TerminalColors&, const TerminalColors&) = default;
};

class TerminalPalette {
 public:
  static constexpr std::size_t kSize = 269;

  TerminalPalette(const TerminalColors& colors, Rgba foreground, const kivo_core::ui::color::Fill& background);
  static TerminalPalette from_theme(const kivo_core::ui::theme::KivoTheme& theme, const TerminalColors& colors) {
    return TerminalPalette(colors, theme.foreground, theme.background);
  }

  Rgba operator[](std::size_t index) const { return entries_[index]; }
  const std::array<Rgba, kSize>& entries() const { return entries_; }
  // A cell colour as painted: RGB as it is, indexed and named through the table.
  Rgba resolve(const kivo_terminal::model::grid::Color& color) const;

 private:
  std::array<Rgba, kSize> entries_;
};

}  // namespace kivo::terminal::model::grid
