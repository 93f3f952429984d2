// Global hot keys on X11: keystrokes grabbed on the root window, so that they reach the
// application whatever window has the focus. A listener thread with its own X connection owns
// the grabs; a shortcut fires when its combination is released (auto-repeat does not repeat it)
// and comes back to the UI thread as GlobalShortcutTriggered. Wayland offers no such grab.
//
// `register_hotkey` and `unregister_hotkey` run on the UI thread; the table of registered keys is
// shared with the listener under a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <expected>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "keymap/keystroke.h"
#include "windowing/native/event_loop_proxy.h"

namespace kivoui::windowing::native {

struct HotKey {
  // X core modifier mask: ShiftMask, ControlMask, Mod1Mask (alt, meta), Mod4Mask (super).
  std::uint32_t modifiers = 0;
  // The W3C code of the physical key ("KeyA", "Digit1", "F5").
  std::string code;
  // Derived from both; the same combination always gets the same id.
  std::uint32_t id = 0;
  friend bool operator==(const HotKey&, const HotKey&) = default;
};

// Fails with "Invalid global hotkey: <key>" for a key text outside the table.
std::expected<HotKey, std::string> hotkey_for(const keymap::Keystroke& keystroke);

class GlobalHotKeys {
 public:
  explicit GlobalHotKeys(EventLoopProxy proxy) : proxy_(std::move(proxy)) {}
  ~GlobalHotKeys();
  GlobalHotKeys(const GlobalHotKeys&) = delete;
  GlobalHotKeys& operator=(const GlobalHotKeys&) = delete;

  void register_hotkey(const keymap::Keystroke& keystroke);
  void unregister_hotkey(const keymap::Keystroke& keystroke);

 private:
  struct Command {
    HotKey hotkey;
    bool grab = true;
  };
  void start_listener();
  void listen();

  EventLoopProxy proxy_;
  std::mutex mutex_;
  std::unordered_map<std::uint32_t, keymap::Keystroke> table_;
  std::deque<Command> commands_;
  int wake_fd_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread listener_;
};

}  // namespace kivoui::windowing::native
