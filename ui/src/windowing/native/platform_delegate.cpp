#include "windowing/native/platform_delegate.h"

namespace kivoui::windowing::native {

// A loop that has ended takes no requests; there is nothing left to ask then.
void PlatformDelegate::set_cursor_shape(CursorShape shape) { (void)proxy_.post(CustomEvent{CustomEvent::SetCursorShape{shape}}); }

void PlatformDelegate::quit() { (void)proxy_.post(CustomEvent{CustomEvent::Terminate{TerminationMode::Cancellable}}); }

void PlatformDelegate::request_user_attention(WindowId window) {
  (void)proxy_.post(CustomEvent{CustomEvent::RequestUserAttention{window}});
}

}  // namespace kivoui::windowing::native
