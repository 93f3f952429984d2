// What the terminal view's elements tell a scroll container around them.
#pragma once

#include <optional>

#include "core/geometry.h"
#include "elements/scroll/scroll_state.h"

namespace kivo::terminal::view {

// The block list's scroll data in pixels: none before a line height, a size and a viewport are
// known. A list within 0.01 lines of the visible height reports its total as the visible part,
// so the container shows no scroll range for it.
std::optional<kivoui::elements::ScrollData> block_list_scroll_data(std::optional<float> line_height,
                                                                   double total_lines,
                                                                   std::optional<kivoui::Vec2> size,
                                                                   std::optional<double> scroll_top_lines);

}  // namespace kivo::terminal::view
