/*
 * Wraps the block list in overlay scroll bars along the axes where its content outgrew the area of
 * the last layout. block_list_extent measures the content, block_list_overflow compares it with
 * that area, and wrap builds the element tree from the result. AreaProbe writes the area during
 * layout and wrap reads it at the next render, so the bars follow a change of size one render
 * later. Vertically the view owns the position and the bar sends it scroll actions; horizontally
 * the container owns the offset.
 */
#include "terminal/view/block_list_scrollbars.h"

#include <algorithm>
#include <cmath>

#include "elements/new_scrollable/dual_axis_scrollable.h"
#include "elements/new_scrollable/new_scrollable.h"
#include "elements/size_elements.h"
#include "features/feature_flag.h"
#include "presenter/contexts.h"
#include "terminal/view/terminal_action.h"

namespace kivo::terminal::view {

namespace {

using kivoui::Axis;
using kivoui::Vec2;
namespace elements = kivoui::elements;

// Content that overflows by less hides no whole row: no bar for it.
constexpr double overflow_tolerance_lines = 0.01;
// The gap between the list and the bar, and between the bar and the pane's edge.
constexpr float bar_padding = 2;

// The list as the container's vertical child. Its scroll data is the view's scroll position over
// the geometry its own layout found, and a drag of the thumb scrolls the view as the wheel does.
class ScrollingBlockList final : public elements::NewScrollableElement {
 public:
  ScrollingBlockList(std::unique_ptr<BlockListElement> list, ScrollPosition scroll,
                     std::shared_ptr<const TerminalFrameState> frame, float line_height)
      : list_(std::move(list)), scroll_(std::move(scroll)), frame_(std::move(frame)), line_height_(line_height) {}

  Vec2 layout(const elements::SizeConstraint& c, elements::LayoutContext& ctx, const elements::AppContext& app) override {
    return list_->layout(c, ctx, app);
  }
  void after_layout(elements::AfterLayoutContext& ctx, const elements::AppContext& app) override {
    list_->after_layout(ctx, app);
  }
  void paint(Vec2 origin, elements::PaintContext& ctx, const elements::AppContext& app) override {
    list_->paint(origin, ctx, app);
  }
  std::optional<Vec2> size() const override { return list_->size(); }
  std::optional<elements::ElementOrigin> origin() const override { return list_->origin(); }
  bool dispatch_event(const elements::Event& event, elements::EventContext& ctx, const elements::AppContext& app) override {
    return list_->dispatch_event(event, ctx, app);
  }

  // Lines become pixels here: at a line height of 20, a top of 30 lines in a total of 100 gives
  // 600 of 2000. The geometry is read at each call, not at construction, because the list's layout
  // fills it in later.
  std::optional<elements::ScrollData> scroll_data(Axis axis, const elements::AppContext&) const override {
    if (axis != Axis::vertical) return std::nullopt;
    const ScrollGeometry& geometry = frame_->geometry;
    const auto px = [&](double lines) { return static_cast<float>(lines * line_height_); };
    return elements::ScrollData{px(scroll_top(scroll_, geometry)), px(geometry.viewport_lines), px(geometry.total_lines)};
  }
  // The way back from pixels to lines: a delta of 50 at a line height of 20 scrolls by 2.5 lines.
  // Nothing moves until the view handles the action. A line height of zero is turned away before
  // the division.
  void scroll(float delta, Axis axis, elements::EventContext& ctx) override {
    if (axis != Axis::vertical || line_height_ <= 0) return;
    ctx.dispatch_typed_action(TerminalAction(action::Scroll{double{delta} / line_height_}));
  }
  // The list turns the wheel into lines itself; sideways the container scrolls.
  bool delegate_scroll_wheel(Axis axis) const override { return axis == Axis::horizontal; }

 private:
  std::unique_ptr<BlockListElement> list_;
  ScrollPosition scroll_;
  std::shared_ptr<const TerminalFrameState> frame_;
  float line_height_;
};

// Keeps the size the list's area is laid out in, which the next render measures the overflow by.
class AreaProbe final : public elements::SingleChild {
 public:
  AreaProbe(elements::ElementPtr child, std::shared_ptr<std::optional<Vec2>> area)
      : SingleChild(std::move(child)), area_(std::move(area)) {}
  Vec2 layout(const elements::SizeConstraint& c, elements::LayoutContext& ctx, const elements::AppContext& app) override {
    // An unbounded constraint is no area to compare with, so the last finite one stays. What is
    // kept is the room offered, not the size the child takes.
    if (std::isfinite(c.max.x) && std::isfinite(c.max.y)) *area_ = c.max;
    return child_->layout(c, ctx, app);
  }

 private:
  std::shared_ptr<std::optional<Vec2>> area_;
};

kivoui::Color scaled_alpha(kivoui::Color color, float factor) {
  return color.with_alpha(kivo_core::ui::color::to_channel(static_cast<float>(color.a) * factor));
}

}  // namespace

BlockListExtent block_list_extent(const model::TerminalModel& model, const model::blocks::BlockList& list,
                                  const grid_renderer::RenderParams& params) {
  BlockListExtent extent;
  extent.content_lines = std::max(0.0, list.heights().tree().summary().height);
  extent.line_height = params.cell.line_height;
  // Without a content width block_list_overflow reports no horizontal overflow, so this return
  // keeps the horizontal bar from all but active viewers.
  if (!kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::ViewingSharedSessions) ||
      !model::is_active_viewer(model.shared_session_status())) {
    return extent;
  }
  std::optional<std::uint64_t> max_columns;
  for (const auto& block : list.blocks()) {
    // A block with no height takes no room on screen, so its columns must not widen the content.
    if (block.height_in_lines() <= 0) continue;
    max_columns = std::max(max_columns.value_or(0), block.output_grid().grid().columns());
  }
  if (max_columns) {
    // The offset counts once for each side: with an offset of 10, cells 8 wide and 120 columns the
    // content needs 980.
    extent.content_width = 2 * params.horizontal_offset + params.cell.width * static_cast<float>(*max_columns);
  }
  return extent;
}

BlockListOverflow block_list_overflow(const BlockListExtent& extent, std::optional<Vec2> area) {
  BlockListOverflow overflow;
  if (!area) return overflow;
  if (extent.line_height > 0) {
    // In lines, as the content is: an area 600 high at a line height of 20 shows 30 lines, so
    // 30.005 lines of content get no bar and 30.5 do.
    const double viewport_lines = double{area->y} / extent.line_height;
    overflow.vertical = extent.content_lines - viewport_lines >= overflow_tolerance_lines;
  }
  // True only with a width set, which lets wrap dereference it in its horizontal-only branch. A
  // width equal to the area's is no overflow.
  overflow.horizontal = extent.content_width && *extent.content_width > area->x;
  return overflow;
}

elements::ElementPtr BlockListScrollbars::wrap(std::unique_ptr<BlockListElement> list, const BlockListExtent& extent,
                                               ScrollPosition scroll, std::shared_ptr<const TerminalFrameState> frame,
                                               kivoui::Color foreground) const {
  // The area is from the last layout, so the first wrap, with none yet, adds no bars.
  const BlockListOverflow overflow = block_list_overflow(extent, *area_);
  const kivoui::Color thumb = scaled_alpha(foreground, 0.4f);
  const kivoui::Color thumb_active = scaled_alpha(foreground, 0.9f);
  elements::ElementPtr wrapped;
  // The bars lie over the content: taking their room would change the grid's size, and so the
  // shell's, the moment output first overflows.
  if (overflow.vertical && overflow.horizontal) {
    // The container shifts the list sideways by its own offset, while the vertical axis is manual:
    // ScrollingBlockList supplies the position and receives the drags.
    auto sideways = elements::ScrollAxis::clipped(horizontal_offset_, horizontal_, extent.content_width);
    auto upright = elements::ScrollAxis::manual(vertical_);
    for (auto* axis : {&sideways, &upright}) {
      axis->look.padding_start = axis->look.padding_end = bar_padding;
      axis->look.overlay = true;
    }
    auto child = std::make_unique<ScrollingBlockList>(std::move(list), std::move(scroll), std::move(frame), extent.line_height);
    wrapped = elements::DualAxisScrollable(std::move(child), std::move(sideways), std::move(upright))
                  .with_fills(thumb, thumb_active, {})
                  .finish();
  } else if (overflow.vertical) {
    auto child = std::make_unique<ScrollingBlockList>(std::move(list), std::move(scroll), std::move(frame), extent.line_height);
    wrapped = elements::NewScrollable(Axis::vertical, elements::SingleAxisConfig(std::move(child), vertical_))
                  .with_padding(bar_padding, bar_padding)
                  .overlay_scrollbar()
                  .with_fills(thumb, thumb_active, {})
                  .finish();
  } else if (overflow.horizontal) {
    // The list takes all the width it is offered: the box gives it exactly what its blocks need.
    const float width = *extent.content_width;
    // Minimum and maximum width are equal, which forces that width; the height stays free. No
    // ScrollingBlockList is needed, since nothing scrolls vertically.
    auto box = std::make_unique<elements::ConstrainedBox>(
        std::move(list), elements::SizeConstraint{{width, 0}, {width, kivoui::infinity}});
    wrapped = elements::NewScrollable(Axis::horizontal,
                                      elements::SingleAxisConfig(std::move(box), horizontal_offset_, horizontal_))
                  .with_padding(bar_padding, bar_padding)
                  .overlay_scrollbar()
                  .with_fills(thumb, thumb_active, {})
                  .finish();
  } else {
    wrapped = std::move(list);
  }
  // Outermost in all four cases, the bare list included: it has to see the room of the pane, not
  // of the scrolled content, and without it no later render could find an overflow.
  return std::make_unique<AreaProbe>(std::move(wrapped), area_);
}

}  // namespace kivo::terminal::view
