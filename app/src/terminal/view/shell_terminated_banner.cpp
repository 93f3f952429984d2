/*
 * Derives the banner's title, description and buttons from the termination reason, and draws them
 * in inverted theme colours. The reason is fixed at construction, so each render gets the same
 * buttons in the same order, and the hover states can be matched to them by index. A click
 * dispatches the button's action as a typed action, which the registered handler passes to the
 * banner to open a link or fill the clipboard.
 */
#include "terminal/view/shell_terminated_banner.h"

#include <algorithm>

#include "elements/container.h"
#include "elements/empty.h"
#include "elements/flex/flex.h"
#include "elements/image.h"
#include "elements/size_elements.h"
#include "elements/text/text.h"
#include "presenter/contexts.h"
#include "ui/appearance/appearance.h"
#include "ui/theme/theme_colors.h"
#include "ui_components/text.h"

namespace kivo::terminal::view {

namespace {

namespace elements = kivoui::elements;
using elements::ElementPtr;
using kivoui::Color;
namespace action = shell_terminated_banner_action;

// Replaces the alpha whatever it was before; it does not scale it.
Color with_alpha(Color c, std::uint8_t alpha) {
  c.a = alpha;
  return c;
}

// `top` composed over an opaque `base`.
Color over(Color base, Color top) {
  const float a = static_cast<float>(top.a) / 255.0f;
  const auto mix = [&](std::uint8_t b, std::uint8_t t) {
    // Adding 0.5 makes the truncating cast round to the nearest value. With a top alpha of 127, a
    // base channel of 255 and a top channel of 0, the sum is 128.5 and the result 128.
    return static_cast<std::uint8_t>(std::clamp(static_cast<float>(t) * a + static_cast<float>(b) * (1 - a) + 0.5f, 0.0f, 255.0f));
  };
  return {mix(base.r, top.r), mix(base.g, top.g), mix(base.b, top.b), 255};
}

}  // namespace

std::string shell_terminated_title(const ShellTerminationReason& reason) {
  return std::holds_alternative<shell_termination::PtySpawnError>(reason) ? "Shell process could not start!"
                                                                          : "Shell process exited prematurely!";
}

std::string shell_terminated_description(const ShellTerminationReason& reason) {
  if (const auto* error = std::get_if<shell_termination::PtySpawnError>(&reason)) return error->message;
  // The spawn error has returned above, so this is the one alternative left. A third reason added
  // to the variant would make `std::get` throw here until it gets a branch of its own.
  const auto& exited = std::get<shell_termination::ExitedPrematurely>(reason);
  return "Something went wrong while starting " + (exited.shell.empty() ? std::string("shell") : exited.shell) +
         " and Kivoifying it, causing the process to terminate. Kivoify script output is displayed here, which may "
         "point at a cause.";
}

// The count depends on the kind of reason: three buttons for a spawn error, two for an early exit.
// The constructor sizes the hover states from this list, so it must not come to depend on anything
// that changes later.
std::vector<ShellTerminatedBannerButton> shell_terminated_buttons(const ShellTerminationReason& reason) {
  std::vector<ShellTerminatedBannerButton> buttons;
  if (const auto* error = std::get_if<shell_termination::PtySpawnError>(&reason)) {
    buttons.push_back({"Copy error", false, action::CopyPtySpawnError{error->message}});
  }
  buttons.push_back({"File issue", false, action::OpenUrl{std::string(new_issue_url)}});
  buttons.push_back({"More info", true, action::OpenUrl{std::string(troubleshooting_url)}});
  return buttons;
}

// `mouse_states_` is sized from the member `reason_`, because the parameter has been moved from by
// then. This needs `reason_` to stay declared before `mouse_states_`, since members are
// initialised in declaration order.
ShellTerminatedBanner::ShellTerminatedBanner(ShellTerminationReason reason, Color red,
                                             kivo_core::ui::builder::UiBuilder fallback)
    : reason_(std::move(reason)),
      red_(red),
      fallback_(std::move(fallback)),
      mouse_states_(shell_terminated_buttons(reason_).size()) {}

ElementPtr ShellTerminatedBanner::render(const kivoui::core::AppContext& app) const {
  using kivo_core::ui::appearance::Appearance;
  // Looked up anew in each render, so a banner first drawn with the fallback takes up the
  // appearance model once there is one.
  const kivo_core::ui::builder::UiBuilder& ui = app.has_singleton_model<Appearance>()
                                                    ? app.read_model(app.get_singleton_model<Appearance>()).ui_builder()
                                                    : fallback_;
  const auto& theme = ui.theme;
  const auto family = ui.ui_font_family;
  // Inverted colours: the text takes the theme's background, the surface its foreground.
  const Color text = theme.background.to_color();
  // At alpha 127 the red covers about half of the foreground. The result is opaque, so nothing
  // behind the banner shows through.
  const Color surface = over(theme.foreground, with_alpha(red_, 127));

  auto texts = elements::Flex::column();
  texts.child(kivoui::ui_components::Text{shell_terminated_title(reason_), family, 14, text, 1.2f}.build());
  kivoui::ui_components::Text description{shell_terminated_description(reason_), family, 12,
                                          kivo_core::ui::theme::foreground_overlay_10(theme), 1.2f};
  // Lets the long description break over several lines when the buttons leave it little width.
  description.soft_wrap = true;
  texts.child(description.build());

  auto row = elements::Flex::row();
  row.cross_axis_alignment(elements::CrossAxisAlignment::Center);
  elements::Container icon(std::make_unique<elements::ConstrainedBox>(
      elements::Icon("bundled/svg/warning.svg", text).finish(), elements::SizeConstraint::strict({16, 16})));
  // Insets run top, left, bottom, right, so this puts 8 between the icon and the texts.
  icon.with_margin({0, 0, 0, 8});
  row.child(icon.finish());
  // The texts take the width that the icon and the buttons leave, which pushes the buttons to the
  // right end of the row.
  row.child(std::make_unique<elements::FlexItem>(texts.finish(), 1.0f));
  auto buttons = shell_terminated_buttons(reason_);
  // Both sizes come from the same reason and agree; the second bound keeps the index within the
  // hover states even if they came to differ.
  for (std::size_t i = 0; i < buttons.size() && i < mouse_states_.size(); ++i) {
    auto& button = buttons[i];
    const bool hovered = mouse_states_[i].with([](const elements::MouseState& s) { return s.is_mouse_over; });
    elements::Container face(kivoui::ui_components::Text{button.label, family, 12, with_alpha(text, 153), 1.2f}.build());
    face.with_padding({4, 8, 4, 8}).with_corner_radius(kivoui::scene::CornerRadius::points(4));
    // Hover wins over filled: a hovered button gets alpha 77 (about 30%), a filled one at rest 51
    // (20%), and a plain one at rest no background at all.
    if (button.filled || hovered) face.with_background(with_alpha(text, hovered ? 77 : 51));
    // The element gets the same handle that was read for `hovered` above, so a change of hover
    // shows in the face at the next render.
    elements::Hoverable clickable(face.finish(), mouse_states_[i]);
    // The action is moved into the closure because `buttons` is gone by the time of a click. Each
    // click dispatches a copy, so the button keeps working after the first one.
    clickable.with_cursor(kivoui::CursorShape::PointingHand)
        .on_click([a = std::move(button.action)](kivoui::presenter::EventContext& ctx, const kivoui::core::AppContext&,
                                                 kivoui::Vec2) { ctx.dispatch_typed_action(ShellTerminatedBannerAction(a)); });
    elements::Container spaced(clickable.finish());
    spaced.with_margin({0, 8, 0, 0});
    row.child(spaced.finish());
  }
  elements::Container box(row.finish());
  box.with_padding({12, 12, 12, 12}).with_background(surface);
  return box.finish();
}

std::string ShellTerminatedBannerAction::debug() const {
  return std::holds_alternative<action::OpenUrl>(value) ? "OpenUrl" : "CopyPtySpawnError";
}

// Carries out the action alone; the banner's own state stays as it was, so clicking a button does
// not dismiss it.
void ShellTerminatedBanner::handle_action(const ShellTerminatedBannerAction& a, kivoui::core::ViewContext& cx) {
  if (const auto* open = std::get_if<action::OpenUrl>(&a.value)) {
    cx.app.platform().open_url(open->url);
  } else if (const auto* copy = std::get_if<action::CopyPtySpawnError>(&a.value)) {
    cx.app.platform().clipboard().write({copy->text, std::nullopt, std::nullopt});
  }
}

// Connects the action type that the buttons dispatch to `handle_action`. It is static and takes
// the application, so it needs no banner to exist.
void ShellTerminatedBanner::register_actions(kivoui::core::AppContext& app) {
  app.add_action<ShellTerminatedBanner, ShellTerminatedBannerAction>(
      [](ShellTerminatedBanner& banner, const ShellTerminatedBannerAction& a, kivoui::core::ViewContext& cx) {
        banner.handle_action(a, cx);
      });
}

}  // namespace kivo::terminal::view
