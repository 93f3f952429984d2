/*
 * Draws a checkbox from its flags and the current mouse state. `build` renders the box and the
 * optional label inside a hoverable, and both take their look from `state_style`, so they change
 * together. `build` moves the label out, so a checkbox can be built only once.
 */
#include "ui_components/checkbox.h"

#include "elements/align.h"
#include "elements/container.h"
#include "elements/flex/flex.h"
#include "elements/rect.h"
#include "elements/stack/stack.h"
#include "ui_components/round_marks.h"
#include "ui_components/styles.h"

namespace kivoui::ui_components {

const UiComponentStyles& Checkbox::state_style(const elements::MouseState& state) const {
  const std::optional<UiComponentStyles>* chosen = nullptr;
  if (disabled) {
    // Disabled hides the checked style even without a style of its own: a checked, disabled box
    // then uses the default.
    chosen = &disabled_style;
  } else if (checked || state.pending_press) {
    chosen = &checked_style;
  }
  return chosen && *chosen ? **chosen : default_style;
}

elements::ElementPtr Checkbox::render_box(const elements::MouseState& state) const {
  const UiComponentStyles& style = state_style(state);
  const float d = style.font_size.value_or(0);
  const float b = style.border_width.value_or(0);
  // The mark keeps 1.5 px to the border on every side.
  elements::ElementPtr mark = checked ? check_icon.build() : std::make_unique<elements::rect::Rect>();
  // With font size 16 and border 1 the inside is 14 and the mark 11, leaving 1.5 on each side. An
  // unchecked box holds an empty rect of the same size, so checking it does not change the layout.
  auto inner = exactly(std::make_unique<elements::Align>(exactly(std::move(mark), Vec2{d - 2 * b - 3, d - 2 * b - 3})),
                       {d - 2 * b, d - 2 * b});
  elements::Container box(std::move(inner));
  box.with_corner_radii(scene_corners(style.corner_radius));
  if (style.border_width) box.with_border(scene::Border::all(b, scene_fill(style.border_color)));
  // An unchecked box is never filled.
  if (checked && style.background) box.with_background(scene_fill(*style.background));

  // The halo goes into the stack before the box so that it lies behind it.
  elements::Stack stack;
  if (state.is_mouse_over) {
    elements::OffsetPositioning centred;
    centred.x.anchor_point = centred.y.anchor_point = elements::AnchorPoint::Center;
    centred.x.child_alignment = centred.y.child_alignment = elements::ChildAlignment::Center;
    stack.positioned_child(round_mark(scene::Fill{faint_halo_color}, 2 * d), std::move(centred));
  }
  stack.child(box.finish());
  // Half the font size on every side makes a 16 px box take 32 x 32, the halo's full size.
  return elements::Container(stack.finish()).with_margin(elements::Edges::all(d / 2)).finish();
}

elements::Hoverable Checkbox::build() && {
  auto hoverable = elements::Button::build(mouse_state, [&](const elements::MouseState& state) -> elements::ElementPtr {
    auto box = render_box(state);
    if (!label) return box;
    auto text = std::move(*label);
    text.with_style(state_style(state));
    return elements::Flex::row()
        .cross_axis_alignment(elements::CrossAxisAlignment::Center)
        .child(std::move(box))
        .child(elements::Container(text.build()).with_margin({.left = 4}).finish())
        .finish();
  });
  hoverable.disabled(disabled);
  return hoverable;
}

}  // namespace kivoui::ui_components
