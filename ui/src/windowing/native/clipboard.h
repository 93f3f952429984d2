// The desktop's clipboard and primary selection, through SDL (text only: SDL offers no other
// formats; HTML content is stored as its plain-text alternative). UI thread only.
#pragma once

#include "platform/clipboard.h"

namespace kivoui::windowing::native {

class SystemClipboard : public platform::Clipboard {
 public:
  void write(platform::ClipboardContent content) override;
  platform::ClipboardContent read() override;
  void write_to_selection(platform::ClipboardContent content) override;
  platform::ClipboardContent read_from_selection() override;
};

}  // namespace kivoui::windowing::native
