// The interface between the framework and the platform's windows.
//
// The platform layer implements `PlatformServices`, `WindowSystem` and `PlatformWindow`; the
// framework hands every window it opens the eight `WindowCallbacks`. The real implementation
// (SDL2) lives with the windowing layer; `platform/test_window.h` records scenes for tests.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cursor.h"
#include "platform/clipboard.h"
#include "core/geometry.h"
#include "core/ids.h"
#include "event/event.h"
#include "scene/scene.h"

namespace kivoui::core {
class AppContext;
}

namespace kivoui::platform {

enum class FullscreenState { Normal, Fullscreen, Maximized };
enum class GpuPowerPreference : std::uint8_t { LowPower, HighPerformance };
enum class BackendPreference : std::uint8_t { Empty, Dx12, Vulkan, Gl, Metal, BrowserWebGpu };

// What a window's renderer reports about the GPU it draws with.
struct RendererInfo {
  std::optional<std::string> device_name;
  std::optional<std::string> driver;
  std::optional<std::string> driver_info;
  std::optional<std::string> backend;
};

struct WindowOptions {
  struct Default {};
  struct ExactSize { Vec2 size; };
  struct ExactPosition { Rect rect; };
  using Bounds = std::variant<Default, ExactSize, ExactPosition>;
  Bounds bounds;
  bool hide_title_bar = false;
  std::string title;
  std::uint8_t style = 0;  // Normal 0, NotStealFocus 1, Pin 2, Cascade 3
  static constexpr std::uint8_t normal_style = 0, cascade_style = 3;
  float background_blur_radius_pixels = 0;
  bool background_blur_texture = false;
  GpuPowerPreference gpu_power_preference = GpuPowerPreference::LowPower;
  std::optional<BackendPreference> backend_preference;
  std::string window_instance;
  FullscreenState fullscreen_state = FullscreenState::Normal;
  // Called once the window's renderer has chosen its GPU adapter.
  std::function<void(const RendererInfo&)> renderer_info_callback;
};

struct CaretPosition {
  Rect rect;
  float font_size = 0;
};

class PlatformWindow;

// Each callback holds only the window id and reaches the application through a weak reference.
struct WindowCallbacks {
  std::function<void(event::StandardAction)> standard_action;
  std::function<bool(const event::Event&)> event;
  std::function<void(PlatformWindow&)> resized;
  std::function<std::shared_ptr<const scene::Scene>(PlatformWindow&)> frame;
  std::function<void()> frame_drawn;
  std::function<void()> hook;
  std::function<void(Rect)> moved;
  std::function<std::optional<CaretPosition>()> caret_position;
};

class PlatformWindow {
 public:
  virtual ~PlatformWindow() = default;
  virtual Vec2 size() const = 0;
  virtual Vec2 origin() const = 0;
  virtual float scale_factor() const = 0;
  // Passed through to scene building unchanged.
  virtual std::array<std::uint8_t, 2> rendering_parameters() const = 0;
  virtual void draw(std::shared_ptr<const scene::Scene> scene) = 0;
  virtual void request_frame() = 0;
  virtual FullscreenState fullscreen_state() const = 0;
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  virtual std::expected<std::shared_ptr<PlatformWindow>, std::string> open_window(WindowId id,
                                                                                 const WindowOptions& options,
                                                                                 WindowCallbacks callbacks) = 0;
  virtual void close_window(WindowId id) = 0;
  virtual std::optional<WindowId> active_window() const = 0;
  virtual void set_cursor(WindowId window, CursorShape shape) = 0;
};

enum class SystemTheme : std::uint8_t { Light, Dark };

enum class FileType : std::uint8_t { Image, Yaml, Markdown };
struct FilePickerOptions {
  std::vector<FileType> file_types;
  bool pick_directories = false;
  bool allow_multiple = false;
};
// Called on the UI thread with the chosen paths; empty when the dialog was cancelled or failed.
using FilePickerCallback = std::function<void(std::vector<std::string> paths, core::AppContext&)>;

struct UserNotification {
  std::string title;
  std::string body;
  // Not shown on this platform.
  std::optional<std::string> data;
};
struct NotificationInfo {
  UserNotification notification_content;
  // Called on the UI thread with the reason when the notification could not be shown.
  std::function<void(std::string error, core::AppContext&)> on_error;
  // Called on the UI thread when the user clicks the notification, after its window came to the front.
  std::function<void(core::AppContext&)> on_click = {};
  // "NotificationInfo { notification_content: UserNotification { title: \"..\", body: \"..\", data: None } }"
  std::string debug() const;
};
// Receives whether notifications may be shown; on this platform it is never called.
using NotificationPermissionCallback = std::function<void(bool granted, core::AppContext&)>;

class PlatformServices {
 public:
  virtual ~PlatformServices() = default;
  virtual bool is_ime_composing() const { return false; }
  virtual void set_cursor_shape(CursorShape) {}
  virtual void focus_changed(WindowId) {}
  virtual void quit() {}
  // Opens the URL in the desktop's handler for its scheme; see platform/open_url.h.
  virtual void open_url(std::string_view url);
  // The clipboard copy and paste go through; an in-memory one unless the platform has its own.
  virtual Clipboard& clipboard();
  // Flashes a window that is not the active one, briefly.
  virtual void request_user_attention(WindowId) {}
  virtual SystemTheme system_theme() { return SystemTheme::Light; }
  // Opens a file or folder with the desktop's default application.
  virtual void open_path(std::string_view) {}
  // Opens the folder of a path: the path itself when it is a folder, else its parent.
  virtual void open_directory_of(const std::string&) {}
  // Shows the desktop's file or folder dialog off the UI thread; the callback runs on it.
  virtual void open_file_picker(FilePickerOptions, FilePickerCallback) {}
  // Shows a desktop notification; clicking it brings `window` to the front.
  virtual void send_notification(WindowId /*window*/, NotificationInfo /*info*/) {}
  // Desktops here show notifications without asking: the callback is dropped uncalled.
  virtual void request_notification_permissions(NotificationPermissionCallback /*callback*/) {}
  // Keystrokes that reach the application while none of its windows has the focus.
  virtual bool global_shortcuts_supported() const { return false; }
  virtual void register_global_hotkey(const keymap::Keystroke&) {}
  virtual void unregister_global_hotkey(const keymap::Keystroke&) {}
};

}  // namespace kivoui::platform
