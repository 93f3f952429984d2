// The way into the UI thread from any thread: a queue of user events and one wake-up event.
//
// Contract: `post` may be called from any thread and never blocks on the UI thread; events from
// one thread are handled in the order they were posted. The queue is our own: SDL's queue refuses
// events past 65,535, so at most one SDL wake-up event is ever waiting in it, whatever the number
// of posted events. The ForegroundExecutor wakes the loop through `wake` the same way.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>

#include "windowing/native/custom_event.h"

namespace kivoui::windowing::native {

struct EventLoopClosed {
  static constexpr const char* display() { return "the event loop is closed"; }
};

class EventLoopProxy {
 public:
  // `wake_event_type` is the SDL event type registered for wake-ups.
  explicit EventLoopProxy(std::uint32_t wake_event_type);

  // Any thread. Fails only once the loop has ended; the event is then destroyed.
  std::expected<void, EventLoopClosed> post(CustomEvent event) const;
  // Any thread: makes sure the loop wakes up soon after.
  void wake() const;

  // UI thread, the loop only.
  std::deque<CustomEvent> take_events() const;
  // Called when the wake-up event arrives, before the queues are drained.
  void woken() const;
  void close() const;
  std::uint32_t wake_event_type() const { return shared_->wake_event_type; }

 private:
  struct Shared {
    std::uint32_t wake_event_type = 0;
    std::mutex mutex;
    std::deque<CustomEvent> events;
    bool closed = false;
    // Set while a wake-up event is on its way, so that a burst of posts sends one.
    std::atomic<bool> wake_pending{false};
  };
  std::shared_ptr<Shared> shared_;
};

}  // namespace kivoui::windowing::native
