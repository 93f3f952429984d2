/*
 * Wraps a button's or surface's content in a hoverable whose tint depends on the mouse state at
 * render time. Both helpers read the flags, style the content to match, and then give the same
 * state to the hoverable that wraps it. The button can also carry a tooltip, placed above or below
 * its content.
 */
#include "terminal/view/hover_elements.h"

#include "elements/stack/stack.h"
#include "ui/theme/theme_colors.h"
#include "ui_components/tooltip.h"

namespace kivo::terminal::view {
namespace {

using namespace kivoui::elements;
namespace theme = kivo_core::ui::theme;

constexpr float kHoverCornerRadius = 5;
constexpr float kTooltipGap = 5;

// A pending press counts too, so the tint does not depend on the pointer staying over the element
// while the button is held.
bool is_active(const MouseState& s) { return s.is_hovered || s.pending_press.has_value(); }

// The tooltip's edge meets the content's opposite edge, `kTooltipGap` away from it.
OffsetPositioning tooltip_position(TooltipSide side) {
  OffsetPositioning p;
  p.x.anchor_point = AnchorPoint::Center;
  p.x.child_alignment = ChildAlignment::Center;
  if (side == TooltipSide::Below) {
    // Below, the tooltip's start edge sits 5 past the content's end: content ending at y = 40 puts
    // it at 45. The other branch mirrors this with a negative offset.
    p.y.offset = kTooltipGap;
    p.y.anchor_point = AnchorPoint::End;
    p.y.child_alignment = ChildAlignment::Start;
  } else {
    p.y.offset = -kTooltipGap;
    p.y.anchor_point = AnchorPoint::Start;
    p.y.child_alignment = ChildAlignment::End;
  }
  return p;
}

}  // namespace

ElementPtr render_hover_button(MouseStateHandle state, Container content, std::optional<std::string> tooltip,
                               TooltipSide side, const kivo_core::ui::builder::UiBuilder& appearance) {
  // One copy of the flags serves both tests below, so the tint and the tooltip are decided from
  // the same moment.
  const MouseState flags = state.get();
  if (is_active(flags)) {
    content.with_corner_radius(kivoui::scene::CornerRadius::points(kHoverCornerRadius))
        .with_background(theme::foreground_overlay_10(appearance.theme));
  }
  Stack stack;
  stack.child(content.finish());
  // Asks for a real hover, not just a pending press, so a press held with the pointer elsewhere
  // shows the tint without the tooltip.
  if (tooltip && flags.is_hovered) {
    stack.positioned_child(
        kivoui::ui_components::Tooltip::build(kivo_core::ui::builder::tooltip_box_style(appearance), std::move(*tooltip)),
        tooltip_position(side));
  }
  // The state is moved only here, after its last read.
  return std::make_unique<Hoverable>(stack.finish(), std::move(state));
}

ElementPtr render_hover_surface(MouseStateHandle state, Container content, const theme::KivoTheme& theme) {
  const bool active = is_active(state.get());
  content.with_background(active ? theme::foreground_overlay_10(theme) : theme::foreground_overlay_5(theme));
  return std::make_unique<Hoverable>(content.finish(), std::move(state));
}

}  // namespace kivo::terminal::view
