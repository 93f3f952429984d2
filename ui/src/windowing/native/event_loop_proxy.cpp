/*
 * Posts go into a queue under a mutex, and a burst of them sends one SDL wake-up event. Copies of
 * a proxy share the queue and the flag. The loop calls `woken` before `take_events`, so a post
 * landing in between is drained or sends a new wake-up.
 */
#include "windowing/native/event_loop_proxy.h"

#include <SDL.h>

#include <utility>

namespace kivoui::windowing::native {

EventLoopProxy::EventLoopProxy(std::uint32_t wake_event_type) : shared_(std::make_shared<Shared>()) {
  shared_->wake_event_type = wake_event_type;
}

std::expected<void, EventLoopClosed> EventLoopProxy::post(CustomEvent event) const {
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->closed) return std::unexpected(EventLoopClosed{});
    shared_->events.push_back(std::move(event));
  }
  wake();
  return {};
}

void EventLoopProxy::wake() const {
  // acq_rel: the loop clears the flag before it drains, so a post that finds it set is drained.
  if (shared_->wake_pending.exchange(true, std::memory_order_acq_rel)) return;
  SDL_Event wake{};
  wake.type = shared_->wake_event_type;
  // A refused push clears the flag; left set, it would silence all later wake-ups.
  if (SDL_PushEvent(&wake) < 0) shared_->wake_pending.store(false, std::memory_order_release);
}

void EventLoopProxy::woken() const { shared_->wake_pending.store(false, std::memory_order_release); }

std::deque<CustomEvent> EventLoopProxy::take_events() const {
  std::lock_guard lock(shared_->mutex);
  return std::exchange(shared_->events, {});
}

void EventLoopProxy::close() const {
  // Declared before the lock, so the dropped events are destroyed after the mutex is released.
  std::deque<CustomEvent> dropped;
  std::lock_guard lock(shared_->mutex);
  shared_->closed = true;
  dropped.swap(shared_->events);
}

}  // namespace kivoui::windowing::native
