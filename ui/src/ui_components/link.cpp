/*
 * Turns a link record into an element: the pointer state picks one style, the text is drawn in it,
 * and a click opens the URL and then runs the callback. Styling has to come first, since building
 * moves the URL and callback out of the record.
 */
#include "ui_components/link.h"

#include "elements/container.h"
#include "elements/text/text.h"
#include "presenter/contexts.h"
#include "fatal.h"
#include "ui_components/styles.h"

namespace kivoui::ui_components {

namespace {

constexpr float default_link_size = 14;

}  // namespace

// The two state styles start from the default when unset, and both are set afterwards, so a later
// direct change to `default_style` no longer shows while hovered or pressed.
Link& Link::with_style(const UiComponentStyles& style) {
  for (auto* state : {&hovered_style, &clicked_style}) *state = state->value_or(default_style).merge(style);
  default_style = default_style.merge(style);
  return *this;
}

// A press dragged off the link shows the default style, and an unset clicked style falls back to
// the default, not to the hovered one.
const UiComponentStyles& Link::state_style(const elements::MouseState& state) const {
  const std::optional<UiComponentStyles>* chosen = nullptr;
  if (state.is_hovered) chosen = state.pending_press ? &clicked_style : &hovered_style;
  return chosen && *chosen ? **chosen : default_style;
}

elements::ElementPtr Link::build() && {
  auto hoverable = elements::Button::build(mouse_state, [&](const elements::MouseState& state) -> elements::ElementPtr {
    const UiComponentStyles& style = state_style(state);
    if (!style.font_family) kivo::fatal("a link needs a font family");
    auto text_element = elements::Text(text, *style.font_family, style.font_size.value_or(default_link_size))
                            .with_color(style.font_color.value_or(Color::white()))
                            .with_line_height_ratio(1.2f)
                            .with_properties({fonts::Style::Normal, font_weight(style.font_weight)})
                            .soft_wrap(soft_wrap)
                            .finish();
    if (!style.border_width) return text_element;
    // The underline is the bottom border; without a colour it takes its room undrawn.
    scene::Border underline{scene_fill(style.border_color), *style.border_width, {}, false, false, true, false};
    return elements::Container(std::move(text_element)).with_border(std::move(underline)).finish();
  });
  // The handler owns the URL and callback, so it works after the link itself is gone.
  hoverable.with_cursor(CursorShape::PointingHand)
      .on_click([href = std::move(href), callback = std::move(callback)](elements::EventContext& ctx,
                                                                          const elements::AppContext&, Vec2) {
        if (href) ctx.open_url(*href);
        if (callback) callback(ctx);
      });
  return elements::Container(hoverable.finish()).finish();
}

}  // namespace kivoui::ui_components
