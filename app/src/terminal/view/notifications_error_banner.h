// The banner a terminal view shows inline after a desktop notification it sent could not be
// delivered: why, in one line, "Set permissions" where permission was merely not granted yet,
// "Troubleshoot" and a close control. The view keeps the failure and the controls' hover states;
// this builds the banner's description for the inline-banner renderer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "elements/hoverable.h"
#include "terminal/view/inline_banner.h"

namespace kivo::terminal::view {

namespace notification_failure {
struct PermissionsDenied {
  bool operator==(const PermissionsDenied&) const = default;
};
struct PermissionsNotYetGranted {
  bool operator==(const PermissionsNotYetGranted&) const = default;
};
struct Other {
  std::string error_message;
  bool operator==(const Other&) const = default;
};
}  // namespace notification_failure
using NotificationFailure = std::variant<notification_failure::PermissionsDenied,
                                         notification_failure::PermissionsNotYetGranted, notification_failure::Other>;

// The view's banner while it is shown: the failure, when one was kept.
struct NotificationsErrorBannerState {
  std::optional<NotificationFailure> failure;
};

// Where "Troubleshoot" leads.
inline constexpr std::string_view notifications_troubleshooting_url =
    "https://docs.kivo.dev/help/known-issues#notifications";

// The banner's line; an `Other` failure's own message is never shown. None: no failure was kept.
std::string_view notifications_error_message(const std::optional<NotificationFailure>& failure);

// The hover states of the banner's controls; the view keeps them so hover survives re-renders.
struct NotificationsErrorBannerMouseStates {
  kivoui::elements::MouseStateHandle troubleshoot;
  kivoui::elements::MouseStateHandle close;
  kivoui::elements::MouseStateHandle set_permissions;
};

// `label_color`: the buttons' text colour.
inline_banner::InlineBanner notifications_error_banner_content(const std::optional<NotificationFailure>& failure,
                                                               const NotificationsErrorBannerMouseStates& mouse,
                                                               kivoui::Color label_color);

}  // namespace kivo::terminal::view
