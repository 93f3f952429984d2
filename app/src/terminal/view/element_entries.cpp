/*
 * Converts the block list's scroll state from lines to the pixel values a scroll container takes,
 * multiplying lines by the line height.
 */
#include "terminal/view/element_entries.h"

#include <cmath>

namespace kivo::terminal::view {

std::optional<kivoui::elements::ScrollData> block_list_scroll_data(std::optional<float> line_height,
                                                                   double total_lines,
                                                                   std::optional<kivoui::Vec2> size,
                                                                   std::optional<double> scroll_top_lines) {
  // Testing for not greater than zero also refuses a NaN height, which a plain "<= 0" would let
  // through to the divisions below.
  if (!line_height || !(*line_height > 0) || !size || !scroll_top_lines) return std::nullopt;
  const float h = *line_height;
  const float total = static_cast<float>(total_lines) * h;
  float visible = size->y;
  // Compared in lines, so the tolerance does not depend on the font: at h = 20, 400 px against
  // 20.005 lines differs by 0.005.
  if (std::abs(visible / h - total / h) < 0.01f) visible = total;
  return kivoui::elements::ScrollData{static_cast<float>(*scroll_top_lines) * h, visible, total};
}

}  // namespace kivo::terminal::view
