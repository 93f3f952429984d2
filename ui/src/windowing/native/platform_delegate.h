// The services the framework asks of the desktop, on the windowing layer: cursor requests,
// attention and termination go to the event loop as user events; the clipboard is the desktop's;
// links, paths and dialogs go to the desktop's own programs, never through a shell. Called on the
// UI thread.
#pragma once

#include <atomic>
#include <memory>

#include "platform/window.h"
#include "windowing/native/clipboard.h"
#include "windowing/native/event_loop_proxy.h"
#include "windowing/native/global_hotkeys.h"
#include "windowing/native/notifications.h"

namespace kivoui::windowing::native {

class PlatformDelegate : public platform::PlatformServices {
 public:
  // The integration variant keeps an in-memory clipboard and shows nothing of its own: no links,
  // paths, dialogs or attention requests reach the desktop.
  PlatformDelegate(EventLoopProxy proxy, bool integration);

  bool is_ime_composing() const override { return composing_; }
  void set_cursor_shape(CursorShape shape) override;
  // Asks the event loop to terminate; the application may refuse.
  void quit() override;
  platform::Clipboard& clipboard() override { return *clipboard_; }
  void request_user_attention(WindowId window) override;
  // The desktop portal's colour scheme; dark when the desktop does not say.
  platform::SystemTheme system_theme() override;
  void open_url(std::string_view url) override;
  void open_path(std::string_view path) override;
  void open_directory_of(const std::string& path) override;
  void open_file_picker(platform::FilePickerOptions options, platform::FilePickerCallback callback) override;
  // Posts SendNotification; the event loop hands it to `show_notification`.
  void send_notification(WindowId window, platform::NotificationInfo info) override;
  void request_notification_permissions(platform::NotificationPermissionCallback callback) override;
  // Hands it to the notification thread; UI thread.
  void show_notification(WindowId window, platform::NotificationInfo info);
  // X11 only: Wayland lets no client grab keys for the whole desktop.
  bool global_shortcuts_supported() const override;
  void register_global_hotkey(const keymap::Keystroke& keystroke) override { hotkeys_.register_hotkey(keystroke); }
  void unregister_global_hotkey(const keymap::Keystroke& keystroke) override { hotkeys_.unregister_hotkey(keystroke); }
  // Set by the event loop while an input method composes text.
  void set_composing(bool composing) { composing_ = composing; }

 private:
  EventLoopProxy proxy_;
  GlobalHotKeys hotkeys_;
  DesktopNotifications notifications_;
  std::unique_ptr<platform::Clipboard> clipboard_;
  bool integration_;
  bool composing_ = false;
};

}  // namespace kivoui::windowing::native
