// The sticky command header: while the user reads the output of a block whose top is scrolled
// out of view, the block's prompt and command stay at the top of the list until the block's end
// pushes them away.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

#include "core/geometry.h"
#include "terminal/model/block/block.h"

namespace kivo::terminal::view {

// Kept by the view between frames; paint rewrites it, event dispatch reads it.
struct SnackbarHeaderState {
  // Where the header was painted, in window coordinates.
  std::optional<kivoui::Rect> header_rect;
  kivoui::Vec2 block_origin{};
  std::optional<std::size_t> block_index;
  // The pointer is over the header.
  bool highlight = false;
  // A block's top is scrolled out of view, but this pane shows no header.
  bool pending_at_top = false;

  void clear() {
    header_rect.reset();
    highlight = false;
    pending_at_top = false;
  }
};

struct StickyHeaderInput {
  const model::block::Block* block = nullptr;
  std::size_t block_index = 0;
  // The block's top and the element's, in window pixels.
  float block_top = 0;
  kivoui::Vec2 element_origin{};
  kivoui::Vec2 element_size{};
  float line_height = 0;
  // The global switch and the pane's own.
  bool enabled = true;
  bool pane_switch = true;
  // The viewport is pinned by the user rather than following output.
  bool scroll_fixed = false;
  std::chrono::steady_clock::time_point now{};
};

// Updates `state` for the first visible block; returns the header's rectangle while the header
// is stuck on that block.
std::optional<kivoui::Rect> place_sticky_header(const StickyHeaderInput& input, SnackbarHeaderState& state);

}  // namespace kivo::terminal::view
