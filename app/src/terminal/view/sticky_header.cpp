/*
 * Turns one block's geometry into a rectangle for its pinned prompt and command, or into nothing.
 * Refusals come first, then the height, then the position. Each path also rewrites the caller's
 * state, so the stored rectangle is set exactly when one is returned.
 */
#include "terminal/view/sticky_header.h"

#include <algorithm>
#include <cmath>

#include "terminal/long_running.h"

namespace kivo::terminal::view {

using model::block::BlockState;

std::optional<kivoui::Rect> place_sticky_header(const StickyHeaderInput& in, SnackbarHeaderState& state) {
  const auto none = [&]() -> std::optional<kivoui::Rect> {
    // Clearing leaves block_origin and block_index at their earlier values.
    state.clear();
    return std::nullopt;
  };
  // The negated comparison also refuses a NaN line height; the division by L below relies on it.
  if (in.block == nullptr || !in.enabled || !(in.line_height > 0)) return none();
  const model::block::Block& block = *in.block;
  if (block.state() == BlockState::Static) return none();
  const float L = in.line_height;
  const float E = in.element_size.y;
  const bool running = block.state() == BlockState::BeforeExecution || block.state() == BlockState::Executing;
  // A running command whose output fits needs no header, unless the user holds the view still.
  if (running && is_long_running(block, in.now) && !in.scroll_fixed && block.output_height() - E / L <= 0.01) {
    return none();
  }
  // The header holds the block's whole prompt and command, down to where the output begins.
  float header = static_cast<float>(block.section_offset({model::block::BlockSection::Kind::PaddingMiddle})) * L;
  const float banner = static_cast<float>(block.banner_height()) * L + 28;
  // std::max would hand back a NaN first argument, hence the separate test.
  header = std::isnan(header) ? banner : std::max(header, banner);
  if (header > 0.5f * E) return none();
  const float element_top = in.element_origin.y;
  if (in.block_top + 1 >= element_top) {
    state.clear();
    state.block_origin = {in.element_origin.x, in.block_top};
    return std::nullopt;
  }
  const float block_end = in.block_top + static_cast<float>(block.height_in_lines()) * L;
  const float y_end = block_end - header;
  // With the element's top at 100 and a header of 60, a block ending at 130 gives y = 70, so 30
  // pixels slide out above.
  const float y = std::min(y_end, element_top);
  const kivoui::Rect rect = kivoui::Rect::from_origin_size({in.element_origin.x, y}, {in.element_size.x, header});
  state.header_rect = rect;
  state.block_origin = {in.element_origin.x, in.block_top};
  state.block_index = in.block_index;
  // The block's origin and index stay recorded although the rectangle is withdrawn.
  if (!in.pane_switch) {
    state.header_rect.reset();
    state.highlight = false;
    state.pending_at_top = true;
    return std::nullopt;
  }
  state.pending_at_top = false;
  return rect;
}

}  // namespace kivo::terminal::view
