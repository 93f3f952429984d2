#include "accessibility/announcements.h"

#include <deque>
#include <mutex>

#include "log.h"

namespace kivoui::accessibility {

namespace {

// Enough for a test to read what one step announced; older ones are dropped.
constexpr std::size_t kept = 64;

struct Record {
  std::mutex lock;
  std::deque<Announcement> announcements;
};

Record& record() {
  static Record r;
  return r;
}

}  // namespace

void announce(WindowId window, AccessibilityContent content) {
  kivo::log::get("kivoui::accessibility")
      ->debug("Announcement for window {}: role {}, {} bytes", window.value, content.role, content.text.size());
  Record& r = record();
  std::lock_guard guard(r.lock);
  r.announcements.push_back({window, std::move(content)});
  if (r.announcements.size() > kept) r.announcements.pop_front();
}

std::vector<Announcement> take_announcements() {
  Record& r = record();
  std::lock_guard guard(r.lock);
  std::vector<Announcement> out(std::make_move_iterator(r.announcements.begin()),
                                std::make_move_iterator(r.announcements.end()));
  r.announcements.clear();
  return out;
}

}  // namespace kivoui::accessibility
