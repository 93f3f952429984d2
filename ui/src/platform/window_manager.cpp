#include "platform/window_manager.h"

namespace kivoui::platform {

std::expected<std::shared_ptr<PlatformWindow>, std::string> WindowManager::open_window(WindowId id,
                                                                                      const WindowOptions& options,
                                                                                      WindowCallbacks callbacks) {
  auto window = system_->open_window(id, options, std::move(callbacks));
  if (window) windows_[id] = *window;
  return window;
}

PlatformWindow* WindowManager::window(WindowId id) const {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : it->second.get();
}

std::optional<WindowManager::Event> WindowManager::window_closed(WindowId id) {
  windows_.erase(id);
  system_->close_window(id);
  return refresh_state();
}

std::optional<WindowManager::Event> WindowManager::refresh_state() {
  State next;
  next.active_window = system_->active_window();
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

}  // namespace kivoui::platform
