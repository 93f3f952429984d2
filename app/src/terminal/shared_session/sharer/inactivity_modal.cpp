/*
 * Draws the warning an idle sharer sees and turns the click on it into one event. The modal is a
 * frame around a child view, its body, which holds the seconds left and draws the text and both
 * buttons. A new time enters through set_remaining, is rounded to whole seconds and redraws the
 * body only when that number changes. A click goes the other way: the button dispatches a typed
 * action, the handler installed by register_actions hands it to handle_action, and that emits the
 * event for the owner.
 */
#include "terminal/shared_session/sharer/inactivity_modal.h"

#include "elements/align.h"
#include "elements/container.h"
#include "elements/empty.h"
#include "elements/flex/flex.h"
#include "elements/text_button.h"
#include "presenter/presenter.h"
#include "ui/appearance/appearance.h"
#include "ui/builder/ui_builder.h"
#include "ui_components/text.h"
#include "terminal/view/element_parts.h"

namespace kivo::terminal::shared_session::sharer {

namespace {

using element_parts::padded;

namespace builder = kivo_core::ui::builder;
namespace elements = kivoui::elements;
using elements::ElementPtr;
using Kind = SharerInactivityModalAction::Kind;

// Both answers are built here, so they differ only in label, mouse state and the kind their click
// carries. The mouse handle is a member of the body, which lets successive renders work on the
// same one.
ElementPtr answer_button(const builder::UiBuilder& ui, std::string label, const elements::MouseStateHandle& mouse,
                         Kind kind) {
  kivo_core::ui::style::UiComponentStyles size;
  size.width = 172.0f;
  size.height = 40.0f;
  size.font_size = 14.0f;
  const auto styles = builder::button_styles(ui, builder::ButtonVariant::Outlined, size);
  elements::TextButton face{styles.default_style, styles.hovered, styles.pressed, false, std::move(label), mouse, nullptr};
  return face.build()
      .on_click([kind](kivoui::presenter::EventContext& ctx, const kivoui::core::AppContext&, kivoui::Vec2) {
        ctx.dispatch_typed_action(SharerInactivityModalAction(kind));
      })
      .finish();
}

}  // namespace

// Minutes are not carried into hours: 3605 seconds give 3605 / 60 = 60 and 3605 % 60 = 5, shown as
// "60:05".
std::string inactivity_countdown_text(std::uint64_t remaining_seconds) {
  const std::uint64_t seconds = remaining_seconds % 60;
  return "Sharing will end in " + std::to_string(remaining_seconds / 60) + ":" + (seconds < 10 ? "0" : "") +
         std::to_string(seconds) + " due to inactivity.";
}

// The early return also keeps a negative time away from the unsigned cast, where -5 s would become
// a huge number. Above zero it rounds up, so 1.2 s shows as 2.
std::uint64_t shown_seconds(std::chrono::nanoseconds remaining) {
  if (remaining <= std::chrono::nanoseconds{0}) return 0;
  return static_cast<std::uint64_t>(std::chrono::ceil<std::chrono::seconds>(remaining).count());
}

ElementPtr SharerInactivityModalBody::render(const kivoui::core::AppContext& app) const {
  using kivo_core::ui::appearance::Appearance;
  // Font and colours come from the appearance model, so without it there is nothing to draw with.
  if (!app.has_singleton_model<Appearance>()) return std::make_unique<elements::Empty>();
  const builder::UiBuilder& ui = app.read_model(app.get_singleton_model<Appearance>()).ui_builder();
  const kivoui::Color text = builder::text_color(ui, ui.theme.background, 0.9f);

  auto column = elements::Flex::column();
  column.child(padded(kivoui::ui_components::Text{"Are you still there?", ui.ui_font_family, 16.0f, text, 1.2f,
                                                  kivoui::fonts::Weight::Bold}
                          .build(),
                      {0, 0, 8, 0}));
  column.child(padded(
      kivoui::ui_components::Text{inactivity_countdown_text(remaining_seconds_), ui.ui_font_family, 14.0f, text, 1.2f}.build(),
      {0, 0, 24, 0}));
  auto row = elements::Flex::row();
  row.child(padded(answer_button(ui, "Stop sharing", stop_mouse_state_, Kind::StopSharing), {0, 8, 0, 0}));
  row.child(answer_button(ui, "Continue sharing", continue_mouse_state_, Kind::ContinueSharing));
  column.child(row.finish());
  return column.finish();
}

// The body starts with zero seconds and would read "0:00", so call set_remaining before the
// warning is first drawn.
SharerInactivityModal::SharerInactivityModal(kivoui::core::ViewContext& cx)
    : body_(cx.app.add_view<SharerInactivityModalBody>(cx.window_id(),
                                                       [](kivoui::core::ViewContext&) { return SharerInactivityModalBody{}; })) {}

ElementPtr SharerInactivityModal::render(const kivoui::core::AppContext& app) const {
  using kivo_core::ui::appearance::Appearance;
  // The body is referred to by its id and supplies its content through its own render; this method
  // adds just the frame.
  elements::Container box(std::make_unique<kivoui::presenter::ChildView>(body_.id()));
  box.with_padding({24, 24, 24, 24}).with_corner_radius(kivoui::scene::CornerRadius::points(8));
  if (app.has_singleton_model<Appearance>()) {
    const builder::UiBuilder& ui = app.read_model(app.get_singleton_model<Appearance>()).ui_builder();
    box.with_background(ui.theme.background.to_color());
    box.with_border(kivoui::scene::Border::all(1.0f, builder::text_color(ui, ui.theme.background, 0.2f)));
  }
  // The warning sits in the middle of the pane, over a dimmed terminal.
  elements::Container backdrop(std::make_unique<elements::Align>(box.finish(), kivoui::Vec2{0, 0}));
  // An alpha of 128 out of 255 lets about half of the terminal show through.
  backdrop.with_background(kivoui::Color{0, 0, 0, 128});
  return backdrop.finish();
}

void SharerInactivityModal::set_remaining(std::chrono::nanoseconds remaining, kivoui::core::ViewContext& cx) {
  const std::uint64_t seconds = shown_seconds(remaining);
  cx.app.update_view(body_, [seconds](SharerInactivityModalBody& body, kivoui::core::ViewContext& bcx) {
    // Times that round to the same number, such as 4.2 s and 4.9 s (both 5), cause no redraw.
    if (body.remaining_seconds() == seconds) return;
    body.set_remaining_seconds(seconds);
    bcx.notify();
  });
}

void SharerInactivityModal::handle_action(const SharerInactivityModalAction& action, kivoui::core::ViewContext& cx) {
  if (answered_) return;
  // Set before the event is emitted, so an action arriving while the owner reacts already finds it
  // true. Nothing here resets it.
  answered_ = true;
  if (action.kind == Kind::StopSharing) {
    cx.emit(SharerInactivityModalEvent{inactivity_modal_event::StopSharing{}});
  } else {
    cx.emit(SharerInactivityModalEvent{inactivity_modal_event::ContinueSharing{}});
  }
}

// The action is registered for the modal although the buttons sit in the body. Without this
// registration a click has no handler that leads to handle_action.
void SharerInactivityModal::register_actions(kivoui::core::AppContext& app) {
  app.add_action<SharerInactivityModal, SharerInactivityModalAction>(
      [](SharerInactivityModal& modal, const SharerInactivityModalAction& action, kivoui::core::ViewContext& cx) {
        modal.handle_action(action, cx);
      });
}

}  // namespace kivo::terminal::shared_session::sharer
