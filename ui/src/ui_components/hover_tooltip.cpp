/*
 * Wraps a child in a stack and a hoverable, adding a tooltip to the stack while the shared mouse
 * state says hovered. The two placements are split into a horizontal and a vertical edge each,
 * which are then mapped to the anchor point on the child and the alignment of the tooltip for each
 * axis.
 */
#include "ui_components/hover_tooltip.h"

#include <utility>

#include "elements/stack/stack.h"
#include "ui_components/tooltip.h"

namespace kivoui::ui_components {

namespace {

enum class Edge : std::uint8_t { start, center, end };

// The first of the pair is horizontal, the second vertical: `EndStart` is the top right corner.
// The return after the switch covers values outside the enumerators.
std::pair<Edge, Edge> edges_of(TooltipPlacement p) {
  switch (p) {
    case TooltipPlacement::StartStart: return {Edge::start, Edge::start};
    case TooltipPlacement::CenterStart: return {Edge::center, Edge::start};
    case TooltipPlacement::EndStart: return {Edge::end, Edge::start};
    case TooltipPlacement::EndEnd: return {Edge::end, Edge::end};
    case TooltipPlacement::StartCenter: return {Edge::start, Edge::center};
    case TooltipPlacement::CenterCenter: return {Edge::center, Edge::center};
    case TooltipPlacement::EndCenter: return {Edge::end, Edge::center};
  }
  return {Edge::start, Edge::start};
}

elements::AnchorPoint anchor_point(Edge e) {
  return e == Edge::start ? elements::AnchorPoint::Start
         : e == Edge::end ? elements::AnchorPoint::End
                          : elements::AnchorPoint::Center;
}

elements::ChildAlignment child_alignment(Edge e) {
  return e == Edge::start ? elements::ChildAlignment::Start
         : e == Edge::end ? elements::ChildAlignment::End
                          : elements::ChildAlignment::Center;
}

}  // namespace

elements::ElementPtr with_hover_tooltip(const kivo_core::ui::builder::UiBuilder& builder,
                                        elements::MouseStateHandle hover_state, elements::ElementPtr child,
                                        std::string tooltip_text,
                                        const std::optional<kivo_core::ui::style::UiComponentStyles>& override_style,
                                        TooltipPlacement anchor, TooltipPlacement tooltip_point, Vec2 offset) {
  elements::Stack stack;
  stack.child(std::move(child));
  // The state is read while the tree is built, so a change of hover shows only when this function
  // runs again. The same handle goes to the hoverable below, which ties the tooltip to this
  // child's hover.
  if (hover_state.get().is_hovered) {
    auto style = kivo_core::ui::builder::tooltip_box_style(builder);
    if (override_style) style = style.merge(*override_style);
    const auto [anchor_x, anchor_y] = edges_of(anchor);
    const auto [tooltip_x, tooltip_y] = edges_of(tooltip_point);
    // With anchor `EndCenter`, tooltip point `StartCenter` and offset {8, 0}, the middle of the
    // tooltip's left side sits 8 to the right of the middle of the child's right side.
    elements::OffsetPositioning positioning;
    positioning.x.offset = offset.x;
    positioning.x.anchor_point = anchor_point(anchor_x);
    positioning.x.child_alignment = child_alignment(tooltip_x);
    positioning.y.offset = offset.y;
    positioning.y.anchor_point = anchor_point(anchor_y);
    positioning.y.child_alignment = child_alignment(tooltip_y);
    stack.positioned_child(Tooltip::build(style, std::move(tooltip_text)), std::move(positioning));
  }
  return elements::Hoverable(stack.finish(), std::move(hover_state)).finish();
}

}  // namespace kivoui::ui_components
