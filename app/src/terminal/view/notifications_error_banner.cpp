/*
 * Builds the description of the banner shown after a failed notification, choosing its text and
 * buttons from the kind of failure and turning each control into a dispatched terminal action.
 */
#include "terminal/view/notifications_error_banner.h"

#include <utility>

#include "terminal/view/terminal_action.h"

namespace kivo::terminal::view {

namespace {

using Kind = action::NotificationsErrorBanner::Kind;

inline_banner::BannerAction dispatch(Kind kind) {
  // Captures the kind by value, because the click comes long after dispatch has returned.
  return [kind](kivoui::presenter::EventContext& ctx) {
    ctx.dispatch_typed_action(TerminalAction(action::NotificationsErrorBanner{kind}));
  };
}

}  // namespace

std::string_view notifications_error_message(const std::optional<NotificationFailure>& failure) {
  if (!failure) return "Error sending notification";
  if (std::holds_alternative<notification_failure::Other>(*failure)) {
    return "Kivo tried to send you a notification for the last block, but something went wrong.";
  }
  // Reached by both permission failures, and by any alternative later added to the variant without
  // its own test.
  return "Kivo tried to send you a notification for the last block but does not have permission.";
}

inline_banner::InlineBanner notifications_error_banner_content(const std::optional<NotificationFailure>& failure,
                                                               const NotificationsErrorBannerMouseStates& mouse,
                                                               kivoui::Color label_color) {
  inline_banner::InlineBanner banner;
  banner.title = std::string(notifications_error_message(failure));
  // The failure may be absent, so it is tested before being dereferenced. A denied permission gets
  // no such button.
  if (failure && std::holds_alternative<notification_failure::PermissionsNotYetGranted>(*failure)) {
    banner.buttons.push_back(
        {"Set permissions", std::nullopt, dispatch(Kind::SetPermissions), mouse.set_permissions, label_color, 0});
  }
  // Added in every case, after "Set permissions" where that is present.
  banner.buttons.push_back({"Troubleshoot", std::nullopt, dispatch(Kind::Troubleshoot), mouse.troubleshoot, label_color, 0});
  banner.close_action = dispatch(Kind::Close);
  banner.close_mouse_state = mouse.close;
  return banner;
}

}  // namespace kivo::terminal::view
