/*
 * Draws each option as a clickable cell, a ring with a label or whatever the option's own builder
 * returns, and writes clicks to a selection shared with the owner. Construction first settles that
 * shared selection against the new options, then building reads it for each option. A click
 * changes the shared state, not the elements already built, so the new choice shows in a group
 * built later.
 */
#include "ui_components/radio_buttons.h"

#include "elements/container.h"
#include "elements/flex/flex.h"
#include "elements/rect.h"
#include "elements/stack/stack.h"
#include "elements/text/text.h"
#include "fatal.h"
#include "ui_components/round_marks.h"
#include "ui_components/styles.h"

namespace kivoui::ui_components {

namespace {

constexpr float default_circle_size = 20;
constexpr float default_spacing = 2;
constexpr float circle_border_width = 1.5f;
constexpr float label_gap = 8;
constexpr float default_label_size = 14;

// A radius of 50% on each corner turns the square into a circle. An unset border adds none, which
// is how the inner dot is drawn.
elements::ElementPtr circle(float diameter, scene::Fill background, scene::Fill border) {
  auto rect = std::make_unique<elements::rect::Rect>();
  rect->with_background(std::move(background));
  if (!std::holds_alternative<std::monostate>(border)) rect->with_border(scene::Border::all(circle_border_width, border));
  for (std::size_t corner = 0; corner < 4; ++corner) rect->with_corner(corner, scene::CornerRadius::percentage(50));
  return exactly(std::move(rect), {diameter, diameter});
}

elements::OffsetPositioning centred() {
  elements::OffsetPositioning at;
  at.x.anchor_point = at.y.anchor_point = elements::AnchorPoint::Center;
  at.x.child_alignment = at.y.child_alignment = elements::ChildAlignment::Center;
  return at;
}

}  // namespace

RadioButtons::RadioButtons(std::vector<elements::MouseStateHandle> mouse_states, std::vector<RadioOption> options,
                           RadioButtonsState state, std::optional<std::size_t> default_selection,
                           UiComponentStyles default_styles, UiComponentStyles selected_styles,
                           UiComponentStyles disabled_styles, bool vertical)
    : default_styles_(std::move(default_styles)),
      selected_styles_(std::move(selected_styles)),
      disabled_styles_(std::move(disabled_styles)),
      mouse_states_(std::move(mouse_states)),
      state_(std::move(state)),
      vertical_(vertical),
      options_(std::move(options)) {
  // Read before `set` replaces the default, so this sees the default stored by an earlier group. A
  // fresh state with default 1 shows nothing here and ends with no current selection; the next
  // group finds 1 displayed and, if option 1 is enabled, makes it current.
  const auto shown = state_.get().displayed();
  const bool valid = shown && *shown < options_.size() && !options_[*shown].disabled;
  state_.set({valid ? shown : std::nullopt, default_selection});
}

RadioButtons& RadioButtons::with_style(const UiComponentStyles& style) {
  default_styles_ = default_styles_.merge(style);
  return *this;
}

elements::ElementPtr RadioButtons::build() && {
  auto group = vertical_ ? elements::Flex::column() : elements::Flex::row();
  for (std::size_t i = 0; i < options_.size(); ++i) group.child(render_option(i, options_[i]));
  return group.finish();
}

elements::ElementPtr RadioButtons::render_option(std::size_t i, RadioOption& option) {
  const bool selected = state_.get().displayed() == i;
  // The first option sits flush with the group's leading edge.
  auto leading_zero = [&](elements::Edges e) {
    if (i == 0) (vertical_ ? e.top : e.left) = 0;
    return e;
  };
  // In a column the first option loses its top spacing, in a row its left; with the default 2, the
  // other three sides keep 2.
  const auto padding =
      leading_zero(default_styles_.padding ? container_edges(default_styles_.padding) : elements::Edges::all(default_spacing));
  const auto margin =
      leading_zero(default_styles_.margin ? container_edges(default_styles_.margin) : elements::Edges::all(default_spacing));

  // Mouse states are matched to options by index, so there must be at least one per option.
  if (i >= mouse_states_.size()) kivo::fatal("a radio option has no mouse state");
  const bool disabled = option.disabled;
  elements::Hoverable hoverable = elements::Button::build(mouse_states_[i], [&](const elements::MouseState& mouse) {
    elements::ElementPtr content;
    if (auto* builder = std::get_if<RadioOption::Builder>(&option.label)) {
      // A custom builder gets the raw hover even when disabled; the built-in circle below gets
      // none.
      content = (*builder)(selected, disabled, mouse.is_hovered);
    } else {
      content = elements::Flex::row()
                    .child(render_circle(selected, disabled, !disabled && mouse.is_hovered))
                    .child(elements::Container(render_label(std::get<std::string>(option.label), disabled))
                               .with_margin({.left = label_gap})
                               .finish())
                    .finish();
    }
    return elements::Container(std::move(content)).with_padding(padding).finish();
  });
  if (!disabled) {
    // The handler shares the state and callback with the group, so it can outlive the group.
    // Whether it clears or selects is fixed at build time. The state is written, and its lock
    // released, before the callback runs, so the callback may read the new selection.
    hoverable.with_cursor(CursorShape::PointingHand)
        .on_click([state = state_, on_change = on_change_, deselect = deselectable_ && selected, i](
                      elements::EventContext&, const elements::AppContext&, Vec2) {
          const std::optional<std::size_t> next = deselect ? std::nullopt : std::optional(i);
          state.set_current(next);
          if (on_change) (*on_change)(next);
        });
  }
  return elements::Container(hoverable.finish()).with_margin(margin).finish();
}

elements::ElementPtr RadioButtons::render_circle(bool selected, bool disabled, bool hovered) const {
  const float d = circle_size_.value_or(default_circle_size);
  // Selected wins over disabled, so a disabled selected option keeps the selected border.
  const auto& border_style = selected ? selected_styles_ : disabled ? disabled_styles_ : default_styles_;
  elements::ElementPtr ring = circle(d, scene_fill(default_styles_.background), scene_fill(border_style.border_color));
  if (selected) {
    elements::Stack stack;
    stack.child(std::move(ring));
    // The dot is half as wide as the ring: 10 in the default 20.
    stack.positioned_child(circle(d / 2, scene_fill(selected_styles_.background), {}), centred());
    ring = stack.finish();
  }
  if (hovered) {
    // At font size 14 the halo is 24.5 across, wider than the default ring of 20; added first, it
    // lies behind.
    const float h = 1.75f * default_styles_.font_size.value_or(0);
    elements::Stack stack;
    stack.positioned_child(round_mark(scene::Fill{faint_halo_color}, h), centred());
    stack.child(std::move(ring));
    ring = stack.finish();
  }
  if (circle_top_offset_) ring = elements::Container(std::move(ring)).with_margin({.top = *circle_top_offset_}).finish();
  return ring;
}

// Only the colour follows the disabled style; family, size and weight come from the default one.
elements::ElementPtr RadioButtons::render_label(const std::string& text, bool disabled) const {
  if (!default_styles_.font_family) kivo::fatal("No font family");
  const auto& colour_style = disabled ? disabled_styles_ : default_styles_;
  return elements::Text(text, *default_styles_.font_family, default_styles_.font_size.value_or(default_label_size))
      .with_color(colour_style.font_color.value_or(Color::white()))
      .with_properties({fonts::Style::Normal, font_weight(default_styles_.font_weight)})
      .finish();
}

}  // namespace kivoui::ui_components
