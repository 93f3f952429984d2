/*
 * Draws one frame of the toggle from its stored styles and mouse states. build() takes a snapshot
 * of the outer mouse state, state_style() picks a style from it, and that style's height sets the
 * size of track, knob and halo. The parts are stacked back to front, set beside the label if there
 * is one, and wrapped in the hoverable tied to the outer mouse state.
 */
#include "ui_components/switch.h"

#include "elements/container.h"
#include "elements/empty.h"
#include "elements/flex/flex.h"
#include "elements/rect.h"
#include "elements/stack/stack.h"
#include "ui_components/round_marks.h"
#include "ui_components/styles.h"

namespace kivoui::ui_components {

namespace {

constexpr float default_track_height = 18;
constexpr Color default_track_color{170, 170, 170, 255};

}  // namespace

Switch& Switch::with_style(const UiComponentStyles& style) {
  // A state without a style starts from a copy of the base, so later direct changes to base_style
  // no longer reach it.
  for (auto* state : {&hovered_style, &checked_style, &disabled_style}) *state = state->value_or(base_style).merge(style);
  base_style = base_style.merge(style);
  return *this;
}

const UiComponentStyles& Switch::state_style(const elements::MouseState& outer) const {
  const std::optional<UiComponentStyles>* chosen = nullptr;
  if (disabled) {
    chosen = &disabled_style;
  } else if (checked) {
    chosen = &checked_style;
  } else if (outer.is_mouse_over) {
    chosen = &hovered_style;
  }
  // Only the first matching state counts: a disabled, checked switch without a disabled style gets
  // the base, not checked_style.
  return chosen && *chosen ? **chosen : base_style;
}

elements::Hoverable Switch::build() && {
  const elements::MouseState outer = outer_mouse_state.get();
  const UiComponentStyles& style = state_style(outer);
  const float h = style.height.value_or(default_track_height);

  auto track = elements::Container(exactly(std::make_unique<elements::Empty>(), {2 * h, h}))
                   .with_corner_radius(scene::CornerRadius::percentage(50))
                   .with_background(style.background ? scene_fill(*style.background) : scene::Fill{default_track_color})
                   .finish();

  auto knob = round_mark(style.foreground ? scene_fill(*style.foreground) : scene::Fill{Color::white()}, h, true);
  elements::Stack knob_stack;
  if (hover_halo_size && !disabled && knob_mouse_state.get().is_mouse_over) {
    elements::OffsetPositioning at;
    // Half the extra size on each axis centres the halo: with h 18 and a halo size of 12 it is 30
    // wide and starts 6 before the knob.
    at.x.offset = at.y.offset = -*hover_halo_size / 2;
    knob_stack.positioned_child(round_mark(scene::Fill{halo_color}, h + *hover_halo_size), std::move(at));
  }
  knob_stack.child(std::move(knob));
  auto knob_hoverable = elements::Hoverable(knob_stack.finish(), knob_mouse_state).finish();

  elements::OffsetPositioning knob_place;
  // Anchor and alignment change together so that the knob stays inside the track: at h 18 it
  // covers 0 to 18 when off and 18 to 36 when on.
  const auto end = checked ? elements::AnchorPoint::End : elements::AnchorPoint::Start;
  knob_place.x.anchor_point = end;
  knob_place.x.child_alignment = checked ? elements::ChildAlignment::End : elements::ChildAlignment::Start;
  elements::Stack switch_stack;
  switch_stack.child(std::move(track));
  switch_stack.positioned_child(std::move(knob_hoverable), std::move(knob_place));

  elements::ElementPtr content = switch_stack.finish();
  if (label) {
    const float f = base_style.font_size.value_or(0);
    // Moves the track down to centre it on the label's font size: (18 - 12) / 2 = 3. A font as
    // tall as the track or taller gives 0, never a negative padding.
    const float top = f < h ? (h - f) / 2 : 0;
    auto text = std::move(*label);
    text.with_style(base_style);
    content = elements::Flex::row()
                  .cross_axis_alignment(elements::CrossAxisAlignment::Start)
                  .child(text.build())
                  .child(elements::Container(std::move(content)).with_padding({.top = top}).finish())
                  .finish();
  }
  elements::Hoverable hoverable(std::move(content), outer_mouse_state);
  if (!disabled) hoverable.with_cursor(CursorShape::PointingHand);
  return hoverable;
}

}  // namespace kivoui::ui_components
