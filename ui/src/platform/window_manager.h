// The window-system singleton model: the platform windows by id and the window state.
//
// The platform layer is the only writer of the activation state (`set_active_window`,
// `set_stage`); views and models observe the model's `Event`s. UI thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "platform/window.h"

namespace kivoui::platform {

enum class ApplicationStage : std::uint8_t { Starting, Active, Inactive, Terminating };
std::string_view name(ApplicationStage stage);

class WindowManager {
 public:
  struct State {
    std::optional<WindowId> active_window;
    bool active_window_fullscreen = false;
    // Windows by last activation, most recent last; each at most once.
    std::deque<WindowId> activation_order;
    ApplicationStage stage = ApplicationStage::Starting;
    friend bool operator==(const State&, const State&) = default;
  };
  // Emitted when the state changed, and after every activation or stage record.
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
  // Records the application's active window: a window moves to the back of the activation order
  // and makes the application active; none makes it inactive. Returns the event to emit.
  Event set_active_window(std::optional<WindowId> window);
  Event set_stage(ApplicationStage stage);
  const State& state() const { return state_; }
  WindowSystem& system() { return *system_; }
  const WindowSystem& system() const { return *system_; }

 private:
  std::unique_ptr<WindowSystem> system_;
  std::unordered_map<WindowId, std::shared_ptr<PlatformWindow>> windows_;
  State state_;
};

}  // namespace kivoui::platform
