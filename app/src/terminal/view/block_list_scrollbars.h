// The scroll bars around the block list. The vertical bar shows and moves the view's own scroll
// position: the list scrolls itself, the bar only reads where it stands and asks the view to
// scroll. Only a viewer of someone else's shared session, whose blocks keep the sharer's width,
// gets a horizontal bar; that offset is the container's.
#pragma once

#include <memory>
#include <optional>

#include "core/color.h"
#include "elements/scroll/scroll_state.h"
#include "terminal/view/block_list_element.h"

namespace kivo::terminal::view {

// How large the list's content is, read from the model at render time.
struct BlockListExtent {
  double content_lines = 0;
  float line_height = 0;
  // The width the widest block needs, padding included; set only where the blocks may be
  // scrolled sideways.
  std::optional<float> content_width;
};

// The caller holds the model's lock.
BlockListExtent block_list_extent(const model::TerminalModel& model, const model::blocks::BlockList& list,
                                  const grid_renderer::RenderParams& params);

struct BlockListOverflow {
  bool vertical = false;
  bool horizontal = false;
  bool operator==(const BlockListOverflow&) const = default;
};

// Against the area the list was laid out in last; before the first layout nothing overflows.
BlockListOverflow block_list_overflow(const BlockListExtent& extent, std::optional<kivoui::Vec2> area);

// What the bars keep between frames: their hover and drag states, the sideways offset and the
// area the list was last laid out in. UI thread only.
class BlockListScrollbars {
 public:
  // The list wrapped in the bars its overflow needs; `scroll` and `frame` are the list's own.
  kivoui::elements::ElementPtr wrap(std::unique_ptr<BlockListElement> list, const BlockListExtent& extent,
                                    ScrollPosition scroll, std::shared_ptr<const TerminalFrameState> frame,
                                    kivoui::Color foreground) const;

 private:
  kivoui::elements::ScrollbarState vertical_;
  kivoui::elements::ScrollbarState horizontal_;
  kivoui::elements::ClippedScrollState horizontal_offset_;
  std::shared_ptr<std::optional<kivoui::Vec2>> area_ = std::make_shared<std::optional<kivoui::Vec2>>();
};

}  // namespace kivo::terminal::view
