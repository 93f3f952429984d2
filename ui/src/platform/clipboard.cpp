/*
 * Renders clipboard and notification contents as one-line debug text, with absent optionals as
 * None, and supplies the default clipboard for platforms that do not override it.
 */
#include "platform/clipboard.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "platform/window.h"
#include "text/debug_quote.h"

namespace kivoui::platform {

using kivo::text::debug_quoted;

std::string ClipboardContent::debug() const {
  std::string path_text = "None";
  if (paths) {
    std::vector<std::string> items;
    // Each path is quoted before joining, so a comma inside a path differs from a separator; an
    // empty list gives Some([]), not None.
    for (const auto& p : *paths) items.push_back(debug_quoted(p));
    path_text = fmt::format("Some([{}])", fmt::join(items, ", "));
  }
  return fmt::format("ClipboardContent {{ plain_text: {}, paths: {}, html: {} }}", debug_quoted(plain_text), path_text,
                     html ? "Some(" + debug_quoted(*html) + ")" : std::string("None"));
}

std::string NotificationInfo::debug() const {
  const UserNotification& n = notification_content;
  return fmt::format("NotificationInfo {{ notification_content: UserNotification {{ title: {}, body: {}, data: {} }} }}",
                     debug_quoted(n.title), debug_quoted(n.body),
                     n.data ? "Some(" + debug_quoted(*n.data) + ")" : std::string("None"));
}

Clipboard& PlatformServices::clipboard() {
  // One static instance, shared by all services objects that keep this default.
  static InMemoryClipboard clipboard;
  return clipboard;
}

}  // namespace kivoui::platform
