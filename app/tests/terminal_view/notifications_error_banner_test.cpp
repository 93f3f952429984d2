// The inline banner that says a desktop notification could not be delivered.
#include <gtest/gtest.h>

#include "terminal/view/notifications_error_banner.h"
#include "view_session.h"

namespace kivo::terminal::view {
namespace {

using testing::AppContext;
using testing::ViewSession;
using Kind = action::NotificationsErrorBanner::Kind;

// Each row pairs a failure with the title and the button labels, in order, that it must produce.
// The content is built without a view or a window, so only the mapping is tested here; the close
// action must be present in every row.
TEST(NotificationsErrorBanner, TheFailureChoosesTheLineAndTheButtons) {
  const std::string no_permission = "Kivo tried to send you a notification for the last block but does not have permission.";
  struct Case {
    std::optional<NotificationFailure> failure;
    std::string line;
    std::vector<std::string> buttons;
  };
  const Case cases[] = {
      {std::nullopt, "Error sending notification", {"Troubleshoot"}},
      {notification_failure::PermissionsDenied{}, no_permission, {"Troubleshoot"}},
      {notification_failure::PermissionsNotYetGranted{}, no_permission, {"Set permissions", "Troubleshoot"}},
      // The service's own words are logged, never shown.
      {notification_failure::Other{"org.freedesktop.DBus.Error.ServiceUnknown"},
       "Kivo tried to send you a notification for the last block, but something went wrong.",
       {"Troubleshoot"}},
  };
  // One set of mouse states serves all the rows, since the content is only built and nothing is
  // hovered or pressed.
  const NotificationsErrorBannerMouseStates mouse;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const inline_banner::InlineBanner banner = notifications_error_banner_content(c.failure, mouse, kivoui::Color::white());
    EXPECT_EQ(banner.title, c.line);
    std::vector<std::string> labels;
    for (const auto& button : banner.buttons) labels.push_back(button.label);
    EXPECT_EQ(labels, c.buttons);
    EXPECT_TRUE(banner.close_action);
  }
}

TEST(TerminalViewNotifications, AFailedNotificationShowsTheBannerUntilItIsClosed) {
  ViewSession f;
  // The handler is made from the window and the view's id, and it receives the app context only
  // when called, so it can be kept until the notification service answers.
  const auto failed = TerminalView::notification_error_handler(f.window, f.view->id());
  f.t.update([&](AppContext& cx) { failed("no session bus: No such file or directory", cx); });
  // The view is read again on each call, so the checks after each dispatch see its current state.
  const auto shown = [&] {
    return f.read_view([](const TerminalView& v, const AppContext&) { return v.notifications_error_banner(); });
  };
  // The next check dereferences the result, so the test must stop here if no banner is up.
  ASSERT_TRUE(shown());
  // The plain error text becomes an Other failure that keeps the words unchanged, although the
  // banner's title leaves them out.
  EXPECT_EQ(shown()->failure,
            std::optional<NotificationFailure>(notification_failure::Other{"no session bus: No such file or directory"}));
  EXPECT_TRUE(f.t.update([&](AppContext& cx) { return cx.render_view(f.window, f.view->id()).has_value(); }));

  f.dispatch(TerminalAction(action::NotificationsErrorBanner{Kind::Troubleshoot}));
  // The test platform records the opened URL, which lets the check require exactly one.
  EXPECT_EQ(f.t.platform->opened_urls, std::vector<std::string>{std::string(notifications_troubleshooting_url)});
  EXPECT_TRUE(shown()) << "troubleshooting leaves the banner up";
  f.dispatch(TerminalAction(action::NotificationsErrorBanner{Kind::Close}));
  EXPECT_FALSE(shown());
  EXPECT_EQ(TerminalAction(action::NotificationsErrorBanner{Kind::Close}).debug(), "NotificationsErrorBanner(Close)");
}

// The handler is created while the view is alive and called after its window is gone. The order
// matters: the test's own view handle is released first, then the window closes, and only then
// does the error arrive.
TEST(TerminalViewNotifications, AnAnswerAfterTheWindowClosedIsDropped) {
  ViewSession f;
  const auto failed = TerminalView::notification_error_handler(f.window, f.view->id());
  f.view.reset();
  f.t.update([&](AppContext& cx) { cx.close_window(f.window); });
  // The desktop's service answers late: nothing of the view is reached, and nothing stops.
  f.t.update([&](AppContext& cx) { failed("timed out", cx); });
}

}  // namespace
}  // namespace kivo::terminal::view
