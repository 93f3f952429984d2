/*
 * Finds the block crossing the viewport's bottom edge and draws the button that jumps to its end.
 * Positions are compared in lines, as the viewport and the block list keep them, and turned into
 * pixels only for the returned visible height. The two render functions build fresh elements from
 * the current mouse state on each call, so hover and press effects appear when they are called
 * again.
 */
#include "terminal/view/overhanging_block.h"

#include <algorithm>
#include <cmath>

#include "elements/container.h"
#include "elements/image.h"
#include "elements/size_elements.h"
#include "elements/stack/stack.h"
#include "themes/built_in_themes.h"
#include "ui/theme/theme_colors.h"
#include "ui_components/tooltip.h"

namespace kivo::terminal::view {

std::optional<OverhangingBlock> overhanging_block(const ViewportState& viewport, const model::blocks::BlockList& list,
                                                  const OverhangLayout& layout) {
  const float h = layout.line_height;
  // Written as a negation so that NaN is refused along with zero and negatives; h is a divisor
  // below.
  if (!(h > 0)) return std::nullopt;
  const bool waterfall = layout.mode == settings::input_mode::InputMode::Waterfall;
  if (waterfall) {
    double lines = list.heights().tree().summary().height;
    // The active gap is blank space, not content. With 40 lines, a gap of 10, scroll top 5 and 20
    // pixels a line, content is 500 pixels; an area of 700 less an input of 150 leaves 550, so
    // nothing overhangs.
    if (const auto& gap = list.heights().active_gap()) lines -= gap->height;
    const double content = (lines - viewport.scroll_top()) * h;
    if (content < double{layout.block_area_height} - layout.input_height) return std::nullopt;
  }
  const double bottom = viewport.scroll_top() + double{layout.visible_height} / h;

  // The item under the bottom edge; in waterfall mode a gap there gives way to what follows it.
  std::optional<std::size_t> index;
  // Set only once a gap at the edge has been skipped; the next item is then taken without the edge
  // test, though it starts below the edge.
  bool found = false;
  for (const auto& item : viewport.visible_items()) {
    // Half-open range: an edge exactly between two items belongs to the lower one.
    const bool at_edge = item.top_lines <= bottom && bottom < item.top_lines + item.height_lines;
    if (!found && !at_edge) continue;
    if (!found && waterfall && std::holds_alternative<visible_item::Gap>(item.kind)) {
      found = true;
      continue;
    }
    if (const auto* block = std::get_if<visible_item::Block>(&item.kind)) index = block->block_index;
    break;
  }
  if (!index) return std::nullopt;

  const double top = viewport.block_top(*index);
  const auto& blocks = list.blocks();
  // An index past the list counts as a block without height.
  const double height = *index < blocks.size() ? blocks[*index].height_in_lines() : 0.0;
  constexpr double epsilon = 2.220446049250313e-16;
  std::optional<std::size_t> last;
  for (std::size_t i = blocks.size(); i-- > 0;) {
    // Zero-height blocks at the end are passed over, so the last block that takes up space still
    // counts as last.
    if (!(blocks[i].height_in_lines() < epsilon)) {
      last = i;
      break;
    }
  }
  const double overhang = top + height - bottom;
  if (!(overhang > 0.01) && !std::isnan(overhang)) return std::nullopt;
  // With top 12, height 30, bottom 30 and 20 pixels a line, the overhang is 12 lines and 360
  // pixels show. A block reached past a gap can start below the edge, hence the clamp to zero.
  return OverhangingBlock{*index, static_cast<float>(h * std::max(0.0, bottom - top)), last == index};
}

std::string_view jump_to_bottom_tooltip(settings::input_mode::InputMode mode, bool is_last_block, bool long_running) {
  if (mode == settings::input_mode::InputMode::PinnedToTop && is_last_block && long_running) {
    return "Lock scrolling at bottom of block";
  }
  return "Jump to the bottom of this block";
}

namespace {

using namespace kivoui::elements;
namespace theme = kivo_core::ui::theme;
using kivo_core::ui::color::Color;

// Scales alpha only and drops the fraction: 255 at a share of 0.6 gives 153.
Color with_alpha_share(Color c, float share) {
  c.a = static_cast<std::uint8_t>(std::clamp(std::trunc(c.a * share), 0.0f, 255.0f));
  return c;
}

}  // namespace

std::unique_ptr<Hoverable> render_jump_to_bottom_button(MouseStateHandle state, const JumpButtonLook& look) {
  // The look's appearance pointer must be set, as it is dereferenced here without a test.
  const auto& appearance = *look.appearance;
  // Read before the handle is moved into the Hoverable at the end.
  const MouseState flags = state.get();
  const auto overlay = theme::foreground_overlay_10(appearance.theme);
  // The icon colour is chosen against the overlay even when the overlay is not painted, so it
  // stays the same on hover.
  const Color icon_color =
      with_alpha_share(theme::main_text_color(appearance.theme, kivo_core::ui::color::Fill::solid(overlay)), 0.6f);
  Container box(std::make_unique<ConstrainedBox>(Icon(std::string(kJumpButtonIcon), icon_color).finish(),
                                                 SizeConstraint::strict({kJumpButtonIconSize, kJumpButtonIconSize})));
  box.with_padding(Edges::all(kJumpButtonPadding))
      .with_corner_radius(kivoui::scene::CornerRadius::points(kJumpButtonCornerRadius));
  if (flags.is_hovered || flags.pending_press) box.with_background(overlay);
  Stack stack;
  stack.child(box.finish());
  if (flags.is_hovered) {
    OffsetPositioning above;
    above.x.anchor_point = AnchorPoint::Center;
    above.x.child_alignment = ChildAlignment::Center;
    // The tooltip's lower edge is aligned to the button's top, then shifted by this negative
    // offset to leave a space.
    above.y.offset = kJumpButtonTooltipOffset;
    above.y.anchor_point = AnchorPoint::Start;
    above.y.child_alignment = ChildAlignment::End;
    stack.positioned_child(
        kivoui::ui_components::Tooltip::build(kivo_core::ui::builder::tooltip_box_style(appearance),
                                              std::string(jump_to_bottom_tooltip(look.mode, look.is_last_block,
                                                                                 look.long_running))),
        above);
  }
  return std::make_unique<Hoverable>(stack.finish(), std::move(state));
}

ElementPtr render_shortcut_overflow_button(MouseStateHandle state, const kivo_core::ui::color::Fill& icon_fill,
                                           const kivo_core::ui::color::Fill& hover_fill) {
  const MouseState flags = state.get();
  Container box(Icon(std::string(kShortcutOverflowIcon), icon_fill.to_color()).finish());
  // Padding is applied whether hovered or not, so the button keeps its size when the round
  // background appears.
  box.with_padding(Edges::all(6.0f));
  if (flags.is_hovered || flags.pending_press) {
    box.with_background(themes::scene_fill(hover_fill)).with_corner_radius(kivoui::scene::CornerRadius::percentage(50));
  }
  return std::make_unique<Hoverable>(box.finish(), std::move(state));
}

}  // namespace kivo::terminal::view
