// The desktop notification of a finished long command: when the view sends one, and its text
// (a title of at most 40 characters and a body of at most 120).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "settings/notifications.h"

namespace kivo::terminal::view {

struct NotificationText {
  std::string title;
  std::string body;
  bool operator==(const NotificationText&) const = default;
};

// How a block ended: after `duration`, finished (true) or failed.
struct BlockEnding {
  std::chrono::nanoseconds duration{0};
  bool finished = true;
};

// `ending` none: the command waits for a password. `output` is the latest output line shown.
NotificationText block_notification_text(std::optional<BlockEnding> ending, std::string_view command,
                                         std::string_view output);

// Whether a block that ran `ran` is announced: notifications are on, long-command notifications
// too, it ran at least the threshold, and its window is not the one in front.
bool should_notify_finished_block(const ::kivo::settings::NotificationsSettings& settings,
                                  std::chrono::nanoseconds ran, bool window_active);

}  // namespace kivo::terminal::view
