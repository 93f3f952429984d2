// The window-system singleton model: the platform windows by id and the window state.
#pragma once

#include <memory>
#include <unordered_map>

#include "platform/window.h"

namespace kivoui::platform {

class WindowManager {
 public:
  struct State {
    std::optional<WindowId> active_window;
    bool active_window_fullscreen = false;
    friend bool operator==(const State&, const State&) = default;
  };
  // Emitted when the state changed.
  struct Event {
    State old_state;
    State new_state;
  };

  explicit WindowManager(std::unique_ptr<WindowSystem> system) : system_(std::move(system)) {}

  std::expected<std::shared_ptr<PlatformWindow>, std::string> open_window(WindowId id, const WindowOptions& options,
                                                                         WindowCallbacks callbacks);
  PlatformWindow* window(WindowId id) const;
  // Forgets a closed window; the state change, if any, is returned for emitting.
  std::optional<Event> window_closed(WindowId id);
  // Refreshes the active window and its state; the change, if any, is returned for emitting.
  std::optional<Event> refresh_state();
  const State& state() const { return state_; }
  WindowSystem& system() { return *system_; }

 private:
  std::unique_ptr<WindowSystem> system_;
  std::unordered_map<WindowId, std::shared_ptr<PlatformWindow>> windows_;
  State state_;
};

}  // namespace kivoui::platform
