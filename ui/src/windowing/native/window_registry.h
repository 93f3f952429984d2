// The framework's way to native windows: opens them (through the event loop), finds them, knows
// the active one, shows, hides, moves, titles and closes them, and answers display questions.
//
// `open_window` answers a pending window at once and posts OpenWindow; the event loop creates the
// SDL window. `close_window` is the framework forgetting a closed window: its SDL window goes
// with it and the event loop learns of it through `take_destroyed`. `request_close` asks the
// event loop to close a window as a user would. UI thread only.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/window.h"
#include "windowing/native/event_loop_proxy.h"
#include "windowing/native/native_window.h"

namespace kivoui::windowing::native {

class NativeWindowRegistry : public platform::WindowSystem {
 public:
  explicit NativeWindowRegistry(EventLoopProxy proxy) : proxy_(std::move(proxy)) {}

  // ---- WindowSystem ----
  std::expected<std::shared_ptr<platform::PlatformWindow>, std::string> open_window(
      WindowId id, const platform::WindowOptions& options, platform::WindowCallbacks callbacks) override;
  void close_window(WindowId id) override;
  // The first created window that has keyboard focus and is visible.
  std::optional<WindowId> active_window() const override;
  void set_cursor(WindowId window, CursorShape shape) override;

  std::shared_ptr<NativeWindow> window(WindowId id) const;
  std::shared_ptr<NativeWindow> window_for_native(std::uint32_t native_id) const;
  virtual bool is_app_active() const { return active_window().has_value(); }
  // Shows every window, `front` last so that it ends in front; answers whether any was shown and
  // the one shown last.
  std::pair<bool, std::optional<WindowId>> show_all_windows(std::optional<WindowId> front);
  virtual void show_window(WindowId id);
  void hide_all_windows();
  virtual void hide_window(WindowId id);
  void set_window_bounds(WindowId id, const Rect& logical);
  void set_window_title(WindowId id, const std::string& title);
  virtual void request_close(WindowId id, TerminationMode mode);
  virtual void update_ime_position();
  // The display of the active window, else the one under the pointer (a global hot key fires
  // while another program has the focus); the first display when neither is known.
  struct ActiveDisplay {
    std::size_t index = 0;
    Rect bounds;
  };
  ActiveDisplay active_display() const;
  Rect active_display_bounds() const { return active_display().bounds; }
  virtual std::size_t display_count() const;
  enum class Display : std::uint8_t { primary, other };
  std::optional<Rect> display_bounds(Display which, std::size_t index) const;
  bool windows_are_tiled() const { return false; }

  // The desktop's scale, for new windows and display queries.
  float scale() const { return scale_; }
  void set_scale(float scale) { scale_ = scale; }
  std::vector<std::shared_ptr<NativeWindow>> windows() const;
  // Native ids of SDL windows destroyed since the last call.
  std::vector<std::uint32_t> take_destroyed() { return std::exchange(destroyed_, {}); }

 private:
  EventLoopProxy proxy_;
  // In opening order, which is the order `active_window` visits.
  std::vector<std::pair<WindowId, std::shared_ptr<NativeWindow>>> windows_;
  std::vector<std::uint32_t> destroyed_;
  float scale_ = 1.0f;
};

// The registry of integration runs: the active window is the one last opened or shown, by its
// own record rather than the desktop's focus, so that a test driver sees a fixed order.
class OrderedWindowRegistry : public NativeWindowRegistry {
 public:
  using NativeWindowRegistry::NativeWindowRegistry;

  std::expected<std::shared_ptr<platform::PlatformWindow>, std::string> open_window(
      WindowId id, const platform::WindowOptions& options, platform::WindowCallbacks callbacks) override;
  std::optional<WindowId> active_window() const override;
  bool is_app_active() const override { return true; }
  void show_window(WindowId id) override;
  void hide_window(WindowId id) override;
  void request_close(WindowId id, TerminationMode mode) override;
  void update_ime_position() override {}
  std::size_t display_count() const override { return 1; }

 private:
  mutable std::mutex mutex_;
  // Most recently activated last.
  std::vector<WindowId> activation_;
};

}  // namespace kivoui::windowing::native
