// Screen-reader announcements. No assistive-technology provider runs on this platform, so they
// are recorded (the latest few, for tests to read) and logged at debug level without their text,
// which may hold a block's whole output.
#pragma once

#include <vector>

#include "accessibility/content.h"
#include "core/ids.h"

namespace kivoui::accessibility {

struct Announcement {
  WindowId window;
  AccessibilityContent content;
};

void announce(WindowId window, AccessibilityContent content);
// The recorded announcements, oldest first; taking them empties the record.
std::vector<Announcement> take_announcements();

}  // namespace kivoui::accessibility
