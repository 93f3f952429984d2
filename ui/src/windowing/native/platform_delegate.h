// The services the framework asks of the desktop, on the windowing layer: cursor requests and
// termination go to the event loop as user events; the clipboard is the desktop's.
#pragma once

#include <atomic>

#include "platform/window.h"
#include "windowing/native/clipboard.h"
#include "windowing/native/event_loop_proxy.h"

namespace kivoui::windowing::native {

class PlatformDelegate : public platform::PlatformServices {
 public:
  explicit PlatformDelegate(EventLoopProxy proxy) : proxy_(std::move(proxy)) {}

  bool is_ime_composing() const override { return composing_; }
  void set_cursor_shape(CursorShape shape) override;
  // Asks the event loop to terminate; the application may refuse.
  void quit() override;
  platform::Clipboard& clipboard() override { return clipboard_; }

  void request_user_attention(WindowId window);
  // Set by the event loop while an input method composes text.
  void set_composing(bool composing) { composing_ = composing; }

 private:
  EventLoopProxy proxy_;
  SystemClipboard clipboard_;
  bool composing_ = false;
};

}  // namespace kivoui::windowing::native
