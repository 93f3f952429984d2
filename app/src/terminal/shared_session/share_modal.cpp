/*
 * Drives the share dialog shown over a pane group's panes. The handle body_ is the whole open
 * state: open() sets it, close() and on_body_event() clear it, and render() draws an empty element
 * while it is unset. Each opening builds a new body, fills its options from the pane's session and
 * subscribes to its events, which are passed on to the modal's owner as Shared or Closed.
 * register_type() has to run beforehand, since Escape and Enter reach the body through the
 * bindings made there.
 */
#include "terminal/shared_session/share_modal.h"

#include "appearance/terminal_font.h"
#include "elements/align.h"
#include "elements/container.h"
#include "elements/empty.h"
#include "elements/flex/flex.h"
#include "elements/size_elements.h"
#include "elements/text/text.h"
#include "log.h"
#include "presenter/presenter.h"
#include "settings/theme.h"
#include "themes/built_in_themes.h"
#include "core/app_context_impl.h"

namespace kivo::terminal::shared_session {
namespace {

namespace el = kivoui::elements;
using kivoui::core::AppContext;
using kivoui::core::ViewContext;

constexpr kivoui::Color scrim_colour{0, 0, 0, 96};
constexpr kivoui::Color frame_border{90, 90, 100, 255};

}  // namespace

// Every pane group makes one; the font is looked up when it first opens.
ShareSessionModal::ShareSessionModal(ViewContext&) {}

void ShareSessionModal::register_type(AppContext& app) {
  ShareSessionModalBody::register_type(app);
  using kivoui::keymap::ContextPredicate;
  using kivoui::keymap::FixedBinding;
  // Both bindings apply under an identifier spelled like the body's ui_name(), so the two strings
  // have to change together.
  app.keymap().add_fixed_bindings({
      FixedBinding::make("escape", std::make_shared<share_dialog_action::Cancel>(),
                         ContextPredicate::identifier("ShareSessionModalBody")),
      FixedBinding::make("enter", std::make_shared<share_dialog_action::Start>(),
                         ContextPredicate::identifier("ShareSessionModalBody")),
  });
}

// Assigning the new body over an open one drops the old dialog without emitting Closed for it.
void ShareSessionModal::open(const kivoui::core::ModelHandle<local_tty::TerminalManager>& pane,
                             std::optional<std::size_t> selected_block, std::uint64_t size_limit, ViewContext& cx) {
  // render() uses font_ only while a body exists, so setting it here is early enough.
  font_ = appearance::terminal_font_family(cx.app);
  // A fresh body each time: the options are the session's as it stands when the user asks.
  auto body = cx.app.add_view<ShareSessionModalBody>(cx.window_id(), [&](ViewContext& bcx) {
    ShareSessionModalBody made(dialog_appearance(bcx.app));
    refresh_share_options(made, bcx.app.read_model(pane), selected_block, size_limit, bcx);
    return made;
  });
  // The callback keeps the body's id, not its handle, and so does not hold a replaced body alive.
  cx.subscribe_to<ShareSessionModal, ShareSessionModalBodyEvent>(
      body.id(), [body = body.id()](ShareSessionModal& modal, const ShareSessionModalBodyEvent& event, ViewContext& mcx) {
        // A replaced body's late answer is not this dialog's.
        if (!modal.body_ || modal.body_->id() != body) return;
        modal.on_body_event(event, mcx);
      });
  // The body logs what it offers once the options are measured.
  body_ = std::move(body);
  // `body` has been moved from by now, so the id is read through body_.
  cx.focus(body_->id());
  cx.notify();
}

// The early return means a second call emits no second Closed.
void ShareSessionModal::close(ViewContext& cx) {
  if (!body_) return;
  body_.reset();
  cx.notify();
  cx.emit(ShareSessionModalEvent{share_modal_event::Closed{}});
}

// body_ is cleared before the emit, so an owner handling the event finds is_open() false and may
// open the dialog again.
void ShareSessionModal::on_body_event(const ShareSessionModalBodyEvent& event, ViewContext& cx) {
  body_.reset();
  cx.notify();
  if (const auto* share = std::get_if<share_dialog_event::Share>(&event)) {
    cx.emit(ShareSessionModalEvent{share_modal_event::Shared{share->scope}});
  } else {
    cx.emit(ShareSessionModalEvent{share_modal_event::Closed{}});
  }
}

// Focus that has landed on a specific view is left where it is.
void ShareSessionModal::on_focus(std::optional<kivoui::EntityId> focused, ViewContext& cx) {
  // The keys belong to the body's buttons.
  if (!focused && body_) cx.focus(body_->id());
}

el::ElementPtr ShareSessionModal::render(const AppContext& app) const {
  if (!body_) return std::make_unique<el::Empty>();
  auto column = el::Flex::column();
  column.cross_axis_alignment(el::CrossAxisAlignment::Stretch);
  auto heading = std::make_unique<el::Text>(std::string(kShareModalTitle), font_, 16);
  // These two colours stand in when no theme settings model is registered.
  kivoui::Color text_colour{235, 235, 235, 255};
  kivoui::Color background{40, 40, 48, 255};
  if (app.has_singleton_model<kivo::settings::theme::ThemeSettings>()) {
    const auto& current =
        themes::current_theme(app.read_model(app.get_singleton_model<kivo::settings::theme::ThemeSettings>())).theme;
    text_colour = current.foreground;
    background = current.background.to_color();
  }
  heading->with_color(text_colour);
  auto spaced = std::make_unique<el::Container>(std::move(heading));
  spaced->with_margin({0, 0, 12, 0});
  column.child(std::move(spaced));
  column.child(std::make_unique<kivoui::presenter::ChildView>(body_->id()));
  auto frame = std::make_unique<el::Container>(column.finish());
  frame->with_padding(el::Edges::all(16))
      .with_corner_radius(kivoui::scene::CornerRadius::points(6))
      .with_background(background)
      .with_border(kivoui::scene::Border::all(1, frame_border));
  // A strict size keeps the frame at 460 by 300 however many options the body lists.
  auto sized = std::make_unique<el::ConstrainedBox>(
      std::move(frame), el::SizeConstraint::strict({kShareModalWidth, kShareModalHeight}));
  // Over the whole tab: the panes under it wait for the answer.
  auto scrim = std::make_unique<el::Container>(std::make_unique<el::Align>(std::move(sized), kivoui::Vec2{0, 0}));
  scrim->with_background(scrim_colour);
  return scrim;
}

}  // namespace kivo::terminal::shared_session
