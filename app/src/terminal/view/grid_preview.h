// A self-contained copy of one block grid with what painting it needs outside a terminal: the
// appearance's theme and text settings, the palette, the cell size and the size in pixels
// (prompt previews of the settings pages and the prompt editor).
#pragma once

#include <array>
#include <optional>

#include "terminal/model/block/block_grid.h"
#include "terminal/model/grid/terminal_palette.h"
#include "ui/appearance/appearance.h"

namespace kivo::terminal::view {

struct PreviewTextStyle {
  kivo_core::ui::theme::KivoTheme theme;
  kivo_core::ui::appearance::Fonts fonts;
  float line_height_ratio = 1;
};

struct CellSize {
  float width = 0;
  float height = 0;
};

struct GridPreview {
  // Colour overrides the painter may set per palette group; all absent in a new preview.
  using ColorOverride = std::array<std::optional<model::grid::Rgba>, 4>;

  model::block::BlockGrid grid;
  PreviewTextStyle style;
  model::grid::TerminalPalette palette;
  std::array<ColorOverride, 67> overrides{};
  CellSize cell;
  float width_px = 0;
  float height_px = 0;

  static GridPreview create(const model::block::BlockGrid& grid,
                            const kivo_core::ui::appearance::Appearance& appearance,
                            const model::grid::TerminalColors& colors, CellSize cell);
};

// Rows a preview shows: the filter's displayed rows, else the grid's content lines.
std::uint64_t preview_rows(const model::block::BlockGrid& grid);

}  // namespace kivo::terminal::view
