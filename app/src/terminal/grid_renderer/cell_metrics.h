// The size of one terminal cell for a font: the advance of "m" wide, the font's line (ascent,
// descent and gap) times the line-height ratio tall, and where the baseline sits in it.
#pragma once

#include "fonts/cache.h"

namespace kivo::terminal::grid_renderer {

struct CellMetrics {
  float width = 0;
  float line_height = 0;
  // From the top of a cell to its glyphs' baseline.
  float baseline = 0;
  friend bool operator==(const CellMetrics&, const CellMetrics&) = default;
};

CellMetrics cell_metrics(kivoui::fonts::Cache& fonts, kivoui::fonts::FamilyId family, float font_size,
                         float line_height_ratio);

}  // namespace kivo::terminal::grid_renderer
