/*
 * Builds the element trees of the two modal bodies and registers the handlers behind their
 * buttons. A click dispatches a typed action holding a copy of the answer, and the handler for
 * that view type emits it as an event. Neither step changes pending_, so an answered request stays
 * listed until the owner removes it through pending(). The helpers at the top share out text, gaps
 * and buttons so that both bodies take their styling from the same appearance.
 */
#include "terminal/shared_session/share_modal_bodies.h"

#include "core/app_context.h"
#include "elements/container.h"
#include "elements/empty.h"
#include "elements/flex/flex.h"
#include "elements/size_elements.h"
#include "elements/text_button.h"
#include "ui_components/text.h"

namespace kivo::terminal::shared_session {
namespace {

namespace builder = kivo_core::ui::builder;
using kivoui::elements::ElementPtr;

// `alpha` fades the theme's foreground out of 255: 230 gives about 90% for names and headings, 153
// gives 60% for the explanation.
ElementPtr text(const builder::UiBuilder& appearance, std::string content, float size, std::uint8_t alpha) {
  return kivoui::ui_components::Text{std::move(content), appearance.ui_font_family, size,
                                     appearance.theme.foreground.with_alpha(alpha), 1.2f}
      .build();
}

ElementPtr space(float width, float height) {
  return std::make_unique<kivoui::elements::Spacer>(kivoui::Vec2{width, height});
}

// A themed button of the given size (a width of 0: as wide as its label) and label size.
template <class Action>
ElementPtr button(const builder::UiBuilder& appearance, builder::ButtonVariant variant, std::string label,
                  const kivoui::elements::MouseStateHandle& mouse, kivoui::Vec2 size, float label_size, Action action) {
  kivo_core::ui::style::UiComponentStyles sized;
  // A width of 0 leaves the style's width unset, so that the label decides it.
  if (size.x > 0) sized.width = size.x;
  sized.height = size.y;
  sized.font_size = label_size;
  const auto styles = builder::button_styles(appearance, variant, sized);
  kivoui::elements::TextButton face{styles.default_style, styles.hovered, styles.pressed, false, std::move(label),
                                    mouse, nullptr};
  // The action is captured by value because the click comes long after this function has returned.
  auto clickable = face.build()
                       .on_click([action](kivoui::presenter::EventContext& ctx, const kivoui::core::AppContext&,
                                          kivoui::Vec2) { ctx.dispatch_typed_action(action); })
                       .finish();
  // The pairs are minimum and maximum: {75, 32} pins the button to exactly that size, while {0,
  // 40} fixes the height at 40 and lets the width run from 0 upwards.
  const kivoui::elements::SizeConstraint box{{size.x, size.y}, {size.x > 0 ? size.x : kivoui::infinity, size.y}};
  return std::make_unique<kivoui::elements::ConstrainedBox>(std::move(clickable), box);
}

}  // namespace

ElementPtr ShareModalDeniedBody::render(const kivoui::core::AppContext&) const {
  auto column = kivoui::elements::Flex::column();
  // Built directly, not through text(), to use the appearance's own font size and line height at
  // the unfaded foreground.
  column.child(kivoui::ui_components::Text{std::string(kShareDeniedNotice), appearance_.ui_font_family,
                                           appearance_.ui_font_size, appearance_.theme.foreground,
                                           appearance_.line_height_ratio}
                   .build());
  column.child(space(0, 24));
  // The mouse handle belongs to the view, so it outlasts the element tree, which is rebuilt on
  // each render.
  column.child(button(appearance_, builder::ButtonVariant::Secondary, "View plans", button_mouse_, {0, 40}, 14,
                      ShareModalDeniedBodyAction{}));
  return column.finish();
}

// With no pending requests only the heading, the explanation and the gap below them are drawn.
ElementPtr SharerResponseBody::render(const kivoui::core::AppContext&) const {
  auto column = kivoui::elements::Flex::column();
  column.child(text(appearance_, "Edit Requests", 16, 230));
  // The sentence is broken by hand over two text elements; reword both together.
  column.child(text(appearance_, "This grants the ability to execute commands on your", 14, 153));
  column.child(text(appearance_, "behalf. Use with caution.", 14, 153));
  column.child(space(0, 24));
  std::size_t row_index = 0;
  // The map is ordered by request id, so rows follow that order and not the order of arrival.
  for (const auto& [request_id, request] : pending_) {
    auto who = kivoui::elements::Flex::row();
    who.child(text(appearance_, request.display_name.substr(0, 1), 14, 230));  // the avatar's initial
    who.child(space(8, 0));
    who.child(text(appearance_, request.display_name, 14, 230));
    auto row = kivoui::elements::Flex::row();
    // A fixed width of 220 lines the buttons up from row to row whatever the length of the name;
    // the height is left free.
    row.child(std::make_unique<kivoui::elements::ConstrainedBox>(
        who.finish(), kivoui::elements::SizeConstraint{{220, 0}, {220, kivoui::infinity}}));
    row.child(button(appearance_, builder::ButtonVariant::Outlined, "Deny", request.deny_mouse, {75, 32}, 12,
                     SharerResponseBodyAction{sharer_response::Deny{request.participant_id, request_id}}));
    // Approve also carries the role stored with the request, which Deny has no use for.
    row.child(button(appearance_, builder::ButtonVariant::Outlined, "Approve", request.approve_mouse, {75, 32}, 12,
                     SharerResponseBodyAction{sharer_response::Approve{request.participant_id, request_id, request.role}}));
    column.child(row.finish());
    // The gap goes between rows only: with three requests the counter reaches 1 and 2, adding a
    // gap each time, then 3, which adds none.
    if (++row_index < pending_.size()) column.child(space(0, 8));
  }
  return column.finish();
}

void register_share_modal_body_actions(kivoui::core::AppContext& app) {
  app.add_action<ShareModalDeniedBody, ShareModalDeniedBodyAction>(
      [](ShareModalDeniedBody&, const ShareModalDeniedBodyAction&, kivoui::core::ViewContext& cx) {
        cx.emit(ShareModalDeniedBodyEvent{});
      });
  // The action's choice already has the event's type, so it is emitted unchanged with the
  // participant and request ids the owner needs.
  app.add_action<SharerResponseBody, SharerResponseBodyAction>(
      [](SharerResponseBody&, const SharerResponseBodyAction& action, kivoui::core::ViewContext& cx) {
        cx.emit(SharerResponseBodyEvent(action.choice));
      });
}

}  // namespace kivo::terminal::shared_session
