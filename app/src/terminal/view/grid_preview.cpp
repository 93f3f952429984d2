/*
 * Builds a preview by copying the grid and the appearance values it is painted with, then sizing
 * it from its column and row counts.
 */
#include "terminal/view/grid_preview.h"

namespace kivo::terminal::view {

using model::block::BlockGrid;
namespace grid = model::grid;

std::uint64_t preview_rows(const BlockGrid& grid) {
  // An active output filter decides the count, so a preview's height follows the rows it displays.
  if (const grid::DisplayedOutput* shown = grid.grid().displayed_output()) return shown->displayed_row_count();
  return grid.content_lines();
}

GridPreview GridPreview::create(const BlockGrid& grid, const kivo_core::ui::appearance::Appearance& appearance,
                                const grid::TerminalColors& colors, CellSize cell) {
  const kivo_core::ui::theme::KivoTheme& theme = appearance.theme();
  // The members are held by value, so the preview keeps no reference to the arguments. A grid of
  // 80 columns and 3 rows with 8 by 16 cells measures 640 by 48.
  return GridPreview{
      .grid = grid,
      .style = PreviewTextStyle{theme, appearance.fonts(), appearance.line_height_ratio()},
      .palette = grid::TerminalPalette::from_theme(theme, colors),
      .overrides = {},
      .cell = cell,
      .width_px = static_cast<float>(grid.grid().columns()) * cell.width,
      .height_px = static_cast<float>(preview_rows(grid)) * cell.height,
  };
}

}  // namespace kivo::terminal::view
