/*
 * Nests the button from the inside out: label or empty placeholder, size constraint, styled box, a
 * stack that may carry the tooltip, and the hover wrapper, which receives the same mouse state
 * that the build read at its start.
 */
#include "elements/text_button.h"

#include "elements/empty.h"
#include "elements/size_elements.h"
#include "elements/stack/stack.h"
#include "ui_components/styled_box.h"
#include "ui_components/text.h"

namespace kivoui::elements {

namespace {

constexpr float tooltip_offset = 10;

}  // namespace

kivo_core::ui::style::UiComponentStyles TextButton::effective_style(bool mouse_over) const {
  auto style = base_style;
  if (active && active_style) style = style.merge(*active_style);
  if (mouse_over && hovered_style) style = style.merge(*hovered_style);
  return style;
}

Hoverable TextButton::build() {
  const MouseState state = mouse_state.get();
  auto style = effective_style(state.is_mouse_over);

  ElementPtr content;
  if (label) {
    auto text = ui_components::Text::styled(*label, style);
    text.line_height_ratio = 1.2f;
    content = text.build();
  } else {
    content = std::make_unique<Empty>();
  }
  SizeConstraint fixed = SizeConstraint::unbounded();
  // Equal minimum and maximum force an exact size on that axis, while an unset axis stays
  // unbounded. A width of 80 with no height gives min.x = max.x = 80 and leaves y free.
  if (style.width) fixed.min.x = fixed.max.x = *style.width;
  if (style.height) fixed.min.y = fixed.max.y = *style.height;
  content = std::make_unique<ConstrainedBox>(std::move(content), fixed);
  // The size fixes the content, not the box around it.
  auto box_style = style;
  box_style.width.reset();
  box_style.height.reset();

  Stack stack;
  stack.child(ui_components::styled_box(std::move(content), box_style));
  if (state.is_hovered && tooltip) {
    OffsetPositioning below;
    below.y.offset = tooltip_offset;
    below.y.anchor_point = AnchorPoint::End;
    // The tooltip is handed over here, so one button object can show it in a single build.
    stack.overlay_child(std::move(tooltip), std::move(below));
  }
  return Hoverable(stack.finish(), mouse_state);
}

}  // namespace kivoui::elements
