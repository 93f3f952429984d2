/*
 * Draws the two bodies of the role change modal and connects their buttons to the modal's logic. A
 * click dispatches a typed action, the handler registered for that body and action passes the
 * shared state to a role_change_modal function, and the event that comes back, if there is one, is
 * emitted from the body. The register function has to run before clicks can have an effect. The
 * checkbox is the exception: it changes the body itself and asks for a redraw.
 */
#include "terminal/shared_session/role_change_bodies.h"

#include "core/app_context.h"
#include "elements/container.h"
#include "elements/flex/flex.h"
#include "elements/text_button.h"
#include "ui_components/text.h"

namespace kivo::terminal::shared_session {

namespace {

namespace builder = kivo_core::ui::builder;
using kivoui::elements::ElementPtr;

ElementPtr line(const builder::UiBuilder& appearance, std::string text) {
  return kivoui::ui_components::Text{std::move(text), appearance.ui_font_family, appearance.ui_font_size,
                                     appearance.theme.foreground, appearance.line_height_ratio}
      .build();
}

ElementPtr title(const builder::UiBuilder& appearance, std::string text) {
  return kivoui::ui_components::Text{std::move(text), appearance.ui_font_family, appearance.larger_ui_font_size,
                                     appearance.theme.foreground, appearance.line_height_ratio}
      .build();
}

// Works for every action type because the action is a template parameter, copied into the click
// handler; the handler thus stays usable after render has returned and its temporaries are gone.
template <class Action>
ElementPtr button(const builder::UiBuilder& appearance, builder::ButtonVariant variant, std::string label,
                  const kivoui::elements::MouseStateHandle& mouse, Action action) {
  const auto styles = builder::button_styles(appearance, variant);
  kivoui::elements::TextButton face{styles.default_style, styles.hovered, styles.pressed, false, std::move(label),
                                    mouse, nullptr};
  // The mouse handle belongs to the view rather than to this element, so each render hands the
  // same handle to the freshly built button.
  return face.build()
      .on_click([action](kivoui::presenter::EventContext& ctx, const kivoui::core::AppContext&, kivoui::Vec2) {
        ctx.dispatch_typed_action(action);
      })
      .finish();
}

ElementPtr padded(ElementPtr child, kivoui::elements::Edges padding) {
  kivoui::elements::Container box(std::move(child));
  box.with_padding(padding);
  return box.finish();
}

ElementPtr button_row(ElementPtr first, ElementPtr second) {
  auto row = kivoui::elements::Flex::row();
  row.child(std::move(first));
  // A null second element is left out together with its padding, so the row can also hold a single
  // button.
  if (second) row.child(padded(std::move(second), {0, 8, 0, 0}));
  return row.finish();
}

}  // namespace

ElementPtr SharerGrantBody::render(const kivoui::core::AppContext&) const {
  auto column = kivoui::elements::Flex::column();
  column.child(line(appearance_, "This grants the ability to execute commands on your"));
  column.child(line(appearance_, "behalf. Use with caution."));
  // The checkbox is an ordinary text button whose label carries the mark, so a toggle becomes
  // visible only when the body is rendered again.
  const std::string box = dont_show_again_ ? "[x] " : "[ ] ";
  column.child(padded(button(appearance_, builder::ButtonVariant::TextOnly, box + "Don't show again.", checkbox_mouse_,
                             ToggleDontShowAgain{}),
                      {12, 0, 12, 0}));
  // Both buttons send the same action type: an empty choice means cancel, while a role means
  // grant. A single handler therefore covers both.
  column.child(button_row(
      button(appearance_, builder::ButtonVariant::Secondary, "Cancel", cancel_mouse_, ChooseGrant{std::nullopt}),
      button(appearance_, builder::ButtonVariant::Accent, "Make Editor", grant_mouse_, ChooseGrant{Role::Editor})));
  return column.finish();
}

ElementPtr ViewerRequestBody::render(const kivoui::core::AppContext&) const {
  auto column = kivoui::elements::Flex::column();
  column.child(title(appearance_, role_change_modal::viewer_title(state_->requested_role)));
  column.child(padded(line(appearance_, role_change_modal::viewer_waiting_line(state_->sharer_name)), {8, 0, 12, 0}));
  column.child(button(appearance_, builder::ButtonVariant::Secondary, "Cancel request", cancel_mouse_,
                      CancelRoleRequest{}));
  return column.finish();
}

void register_role_change_actions(kivoui::core::AppContext& app) {
  app.add_action<ViewerRequestBody, CancelRoleRequest>(
      [](ViewerRequestBody& body, const CancelRoleRequest&, kivoui::core::ViewContext& cx) {
        // An empty answer means the state did not allow an event, and then the click has no
        // further effect in the body.
        if (auto event = role_change_modal::cancel_request(body.state())) cx.emit(std::move(*event));
      });
  app.add_action<SharerGrantBody, ChooseGrant>(
      [](SharerGrantBody& body, const ChooseGrant& action, kivoui::core::ViewContext& cx) {
        if (auto event = role_change_modal::grant_role(body.state(), action.choice)) cx.emit(std::move(*event));
      });
  app.add_action<SharerGrantBody, ToggleDontShowAgain>(
      [](SharerGrantBody& body, const ToggleDontShowAgain&, kivoui::core::ViewContext& cx) {
        body.toggle_dont_show_again();
        // Without this the flag would change but the label would keep its old mark. No event goes
        // out; the flag is read through dont_show_again().
        cx.notify();
      });
}

}  // namespace kivo::terminal::shared_session
