/*
 * Keeps the open platform windows in a map by id, next to one State that describes activation, and
 * reports changes as before-and-after pairs. Each mutator takes a copy of the state, edits it and
 * hands an Event back to its caller; nothing is emitted here. window_closed and refresh_state
 * return none when old and new state compare equal, while set_active_window and set_stage return
 * an event even if nothing changed.
 */
#include "platform/window_manager.h"

#include <algorithm>

namespace kivoui::platform {

std::string_view name(ApplicationStage stage) {
  switch (stage) {
    case ApplicationStage::Starting: return "Starting";
    case ApplicationStage::Active: return "Active";
    case ApplicationStage::Inactive: return "Inactive";
    case ApplicationStage::Terminating: return "Terminating";
  }
  return "Starting";
}

std::expected<std::shared_ptr<PlatformWindow>, std::string> WindowManager::open_window(WindowId id,
                                                                                      const WindowOptions& options,
                                                                                      WindowCallbacks callbacks) {
  auto window = system_->open_window(id, options, std::move(callbacks));
  // A failed open leaves the map as it was and passes the error on to the caller.
  if (window) windows_[id] = *window;
  return window;
}

PlatformWindow* WindowManager::window(WindowId id) const {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : it->second.get();
}

// The window leaves the map before the refresh, so even if the system still reports its id as
// active, the lookup finds no window and fullscreen comes out false. The result of refresh_state
// is dropped, because comparing with the earlier copy also catches a shortened activation order.
std::optional<WindowManager::Event> WindowManager::window_closed(WindowId id) {
  State before = state_;
  std::erase(state_.activation_order, id);
  windows_.erase(id);
  system_->close_window(id);
  refresh_state();
  if (state_ == before) return std::nullopt;
  return Event{before, state_};
}

std::optional<WindowManager::Event> WindowManager::refresh_state() {
  State next = state_;
  next.active_window = system_->active_window();
  next.active_window_fullscreen = false;
  if (next.active_window) {
    if (PlatformWindow* w = window(*next.active_window)) {
      next.active_window_fullscreen = w->fullscreen_state() != FullscreenState::Normal;
    }
  }
  if (next == state_) return std::nullopt;
  Event change{state_, next};
  state_ = next;
  return change;
}

WindowManager::Event WindowManager::set_active_window(std::optional<WindowId> window) {
  State before = state_;
  state_.active_window = window;
  if (window) {
    // Erasing first keeps the id from appearing twice: activating 1 turns {1, 2, 3} into {2, 3,
    // 1}.
    std::erase(state_.activation_order, *window);
    state_.activation_order.push_back(*window);
    state_.stage = ApplicationStage::Active;
  } else {
    state_.stage = ApplicationStage::Inactive;
  }
  return Event{before, state_};
}

WindowManager::Event WindowManager::set_stage(ApplicationStage stage) {
  State before = state_;
  state_.stage = stage;
  return Event{before, state_};
}

}  // namespace kivoui::platform
