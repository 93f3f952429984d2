// The colours of one painted cell: its text colour (inverse, dim, highlights, text alpha and the
// minimum-contrast rule) and its background colour (find-match highlights, and the terminal's
// default background left undrawn).
//
// Colours are the core's 8-bit RGBA; palette indexes run over the 269 entries of
// `TerminalPalette` (0-255 indexed, 256 foreground, 257 background, 258 cursor, 259-266 the dim
// eight, 267 bright foreground, 268 dim foreground). Pure functions but for the contrast cache.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>

#include "model/grid/row.h"
#include "ui/color/color.h"

namespace kivo::terminal::grid_renderer {

using Rgba = kivo_core::ui::color::Color;
using Cell = kivo_terminal::model::grid::Cell;

inline constexpr std::size_t palette_size = 269;
using Palette = std::array<Rgba, palette_size>;
// Per-session replacements of palette entries; a present entry wins.
using ColorOverrides = std::array<std::optional<Rgba>, palette_size>;

enum class MinimumContrast : std::uint8_t { Never = 0, OnlyNamedColors = 1, Always = 2 };

// What the cell walk found about a cell, before its colours are chosen.
struct Highlight {
  enum class Find : std::uint8_t { Focused = 0, Match = 1, None = 2 };
  enum class Secret : std::uint8_t { Other = 0, Hovered = 1, None = 2 };
  bool in_link = false;
  bool in_filter_match = false;
  bool marked_text = false;
  Find find = Find::None;
  Secret secret = Secret::None;
  bool secret_hidden = false;
};

inline constexpr Rgba filter_match_text{0x76, 0xA7, 0xFA, 0xFF};
inline constexpr Rgba link_color{0x67, 0xAB, 0xFA, 0xFF};
inline constexpr Rgba find_match_text{0x00, 0x00, 0x00, 0xFF};
inline constexpr Rgba find_match_background{0xFF, 0xFE, 0x3D, 0xFF};
inline constexpr Rgba focused_match_background{0xEE, 0x92, 0x3B, 0xFF};

struct PaletteView {
  const Palette& palette;
  const ColorOverrides& overrides;
  Rgba operator[](std::size_t index) const { return overrides[index].value_or(palette[index]); }
};

// Text colours adjusted for contrast within one paint: a memo of the last pair and a map of the
// others, so a row of one colour costs one compare per cell.
class ContrastCache {
 public:
  Rgba adjusted(Rgba text, Rgba background);

 private:
  std::unordered_map<std::uint64_t, Rgba> adjusted_;
  std::optional<std::pair<std::uint64_t, Rgba>> last_;
};

Rgba cell_foreground(const Highlight& highlight, const Cell& cell, PaletteView palette);
Rgba cell_background(const Highlight& highlight, const Cell& cell, PaletteView palette);

struct CellColors {
  Rgba text;
  Rgba background;
};

// `cursor` is the cursor colour when the cell is under a block cursor: the text must stay
// readable against it.
CellColors cell_colors(const Cell& cell, PaletteView palette, const Highlight& highlight, std::uint8_t text_alpha,
                       MinimumContrast contrast, ContrastCache& cache, std::optional<Rgba> cursor);

}  // namespace kivo::terminal::grid_renderer
