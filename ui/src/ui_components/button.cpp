/*
 * Turns a configured button into an element tree for one mouse state. The `with_` methods build up
 * a default style and optional state styles; `style_for` picks one of them, and `render` draws the
 * content with it, boxes the result and adds the tooltip when hovered. `build` wraps `render` in a
 * hoverable. Because state styles are merged when they are set, the order of the style calls
 * matters, and because rendering moves the content and tooltip out, a button is good for one
 * build.
 */
#include "ui_components/button.h"

#include "elements/align.h"
#include "elements/container.h"
#include "elements/empty.h"
#include "elements/image.h"
#include "elements/size_elements.h"
#include "elements/stack/stack.h"
#include "ui_components/styles.h"
#include "ui_components/text.h"

namespace kivoui::ui_components {

namespace {

constexpr float tooltip_gap = 4;

elements::ElementPtr label(std::string text, const UiComponentStyles& style) {
  auto t = Text::styled(std::move(text), style);
  t.line_height_ratio = 1.2f;
  return t.build();
}

// The style's font colour wins over the icon's own, so icon and label change together between
// states; without one the icon keeps its colour.
IconSpec coloured(IconSpec icon, const UiComponentStyles& style) {
  if (style.font_color) icon.color = *style.font_color;
  return icon;
}

}  // namespace

elements::ElementPtr IconSpec::build() const { return elements::Icon(svg_path, color).with_opacity(opacity).finish(); }

Button& Button::with_style(const UiComponentStyles& style) {
  // The old default is kept because `default_styles_` is overwritten first, while a state without
  // its own style must start from the old one. Once all four are set, `style_for` no longer falls
  // back for them, so later default changes reach them only through this method.
  const UiComponentStyles before = default_styles_;
  default_styles_ = before.merge(style);
  for (auto* state : {&hovered_styles_, &clicked_styles_, &disabled_styles_, &active_styles_})
    *state = state->value_or(before).merge(style);
  return *this;
}

Button& Button::with_hovered_styles(const UiComponentStyles& style) {
  hovered_styles_ = default_styles_.merge(style);
  return *this;
}
Button& Button::with_disabled_styles(const UiComponentStyles& style) {
  disabled_styles_ = default_styles_.merge(style);
  return *this;
}
Button& Button::with_active_styles(const UiComponentStyles& style) {
  active_styles_ = default_styles_.merge(style);
  return *this;
}

// The result refers to a member of this button, so it is valid only while the button lives and its
// styles stay unchanged.
const UiComponentStyles& Button::style_for(const elements::MouseState& state) const {
  auto or_default = [&](const std::optional<UiComponentStyles>& s) -> const UiComponentStyles& {
    return s ? *s : default_styles_;
  };
  if (disabled_) return or_default(disabled_styles_);
  // An active button without an active style looks pressed, and falls to the default only when
  // there is no clicked style either.
  if (active_) return active_styles_ ? *active_styles_ : or_default(clicked_styles_);
  // A press counts only while the pointer is over the button; dragging off it shows the default
  // style again.
  if (state.is_mouse_over) return state.pending_press ? or_default(clicked_styles_) : or_default(hovered_styles_);
  return default_styles_;
}

elements::ElementPtr Button::render(const elements::MouseState& state) && {
  const UiComponentStyles style = style_for(state);
  elements::ElementPtr content = std::visit(
      [&](auto& c) -> elements::ElementPtr {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, ButtonContent::Empty>) {
          return std::make_unique<elements::Empty>();
        } else if constexpr (std::is_same_v<C, ButtonContent::Text>) {
          return label(std::move(c.text), style);
        } else if constexpr (std::is_same_v<C, ButtonContent::CenteredText>) {
          return std::make_unique<elements::Align>(label(std::move(c.text), style));
        } else if constexpr (std::is_same_v<C, ButtonContent::Icon>) {
          return coloured(std::move(c.icon), style).build();
        } else if constexpr (std::is_same_v<C, ButtonContent::TextWithIcon>) {
          auto text = std::make_unique<elements::FlexItem>(
              elements::Container(label(std::move(c.text), style)).finish(), 1.0f, true);
          auto icon = std::make_unique<elements::ConstrainedBox>(coloured(std::move(c.icon), style).build(),
                                                                 elements::SizeConstraint::strict(c.icon_size));
          // The spacing below pads the left of whichever element ends up second, so the gap lies
          // between icon and text in both orders.
          elements::ElementPtr first = std::move(icon), second = std::move(text);
          if (c.icon_after_text) std::swap(first, second);
          return elements::Flex::row()
              .main_axis_size(c.main_axis_size)
              .main_axis_alignment(c.main_axis_alignment)
              .child(std::move(first))
              .child(elements::Container(std::move(second)).with_padding({.left = c.spacing}).finish())
              .finish();
        } else {
          return std::move(c.element);
        }
      },
      content_.value);
  elements::ElementPtr box = sized(decorated(std::move(content), style).finish(), style);
  TooltipBuilder tooltip = std::move(tooltip_);
  if (!state.is_hovered || !tooltip) return box;

  elements::OffsetPositioning place;
  place.x.anchor_point = elements::AnchorPoint::Center;
  place.x.child_alignment = elements::ChildAlignment::Center;
  place.x.bounds_reference = place.y.bounds_reference = elements::BoundsReference::AnchorBounds;
  place.x.bounds_mode = place.y.bounds_mode = 3;  // the window, for the origin only
  // Below, the tooltip's top meets the box's bottom; above, its bottom meets the box's top. For a
  // box from y 100 to 124 the tooltip starts at 128 or ends at 96, before the window bounds are
  // applied.
  place.y.offset = tooltip_below_ ? tooltip_gap : -tooltip_gap;
  place.y.anchor_point = tooltip_below_ ? elements::AnchorPoint::End : elements::AnchorPoint::Start;
  place.y.child_alignment = tooltip_below_ ? elements::ChildAlignment::Start : elements::ChildAlignment::End;
  elements::Stack stack;
  stack.child(std::move(box));
  stack.positioned_child(tooltip(), std::move(place));
  return stack.finish();
}

elements::Hoverable Button::build() && {
  // These are copied out first so that nothing is read from the button once `render` has consumed
  // it. The lambda refers to this button and moves from it, so it must run once, before this
  // method returns.
  const bool disabled = disabled_;
  const auto cursor = cursor_;
  auto mouse_state = mouse_state_;
  auto hoverable = elements::Button::build(std::move(mouse_state), [&](const elements::MouseState& state) {
    return std::move(*this).render(state);
  });
  hoverable.disabled(disabled);
  if (cursor) hoverable.with_cursor(*cursor);
  return hoverable;
}

}  // namespace kivoui::ui_components
