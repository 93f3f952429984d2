/*
 * Measures a cell from the normal face of a family: the advance of "m" gives the width, the face's
 * vertical metrics give height and baseline, with shares of the font size as fallbacks.
 */
#include "terminal/grid_renderer/cell_metrics.h"

#include <algorithm>
#include <cmath>

namespace kivo::terminal::grid_renderer {

CellMetrics cell_metrics(kivoui::fonts::Cache& fonts, kivoui::fonts::FamilyId family, float font_size,
                         float line_height_ratio) {
  using namespace kivoui::fonts;
  const FontId font = fonts.select_font(family, Properties{Style::Normal, Weight::Normal});
  CellMetrics metrics;
  if (auto m = fonts.glyph_for_char(font, 'm', false)) {
    metrics.width = fonts.glyph_advance(m->first, font_size, m->second).value_or(0);
  }
  // A face without "m" (or without an advance for it) still gets square-ish cells.
  if (metrics.width <= 0) metrics.width = font_size * 0.6f;

  const Metrics face = fonts.metrics(font);
  const float units = face.units_per_em ? static_cast<float>(face.units_per_em) : 1.0f;
  float ascent = static_cast<float>(face.ascent) / units * font_size;
  // The absolute value lets a descent stored below zero count as a height.
  float descent = std::abs(static_cast<float>(face.descent)) / units * font_size;
  const float gap = std::max(0.0f, static_cast<float>(face.line_gap) / units * font_size);
  if (ascent + descent <= 0) {
    ascent = font_size * 0.8f;
    descent = font_size * 0.2f;
  }
  // With ascent 12, descent 4, no gap and ratio 1.5 the line is 24 tall and the baseline sits at 4
  // + 12 = 16.
  metrics.line_height = (ascent + descent + gap) * line_height_ratio;
  // The glyph box sits centred in the line.
  metrics.baseline = (metrics.line_height - (ascent + descent)) / 2 + ascent;
  return metrics;
}

}  // namespace kivo::terminal::grid_renderer
