// The desktop's clipboard and primary selection. Text goes through SDL; a copy that carries HTML
// or file paths is offered by our own X11 selection owner (text/html, text/uri-list) with the text
// as its plain alternative, and a paste asks the owner for those first. Without an X server
// (Wayland) only the text is copied and pasted. UI thread only.
#pragma once

#include <memory>

#include "platform/clipboard.h"
#include "windowing/native/x11_selection.h"

namespace kivoui::windowing::native {

class SystemClipboard : public platform::Clipboard {
 public:
  SystemClipboard();
  ~SystemClipboard() override;

  void write(platform::ClipboardContent content) override;
  platform::ClipboardContent read() override;
  void write_to_selection(platform::ClipboardContent content) override;
  platform::ClipboardContent read_from_selection() override;

 private:
  void store(X11Selection selection, const platform::ClipboardContent& content);
  platform::ClipboardContent load(X11Selection selection);
  // Opened on the first copy or paste that needs it; none when no X server answers.
  X11SelectionOwner* owner();

  std::unique_ptr<X11SelectionOwner> owner_;
  bool owner_tried_ = false;
};

}  // namespace kivoui::windowing::native
