/*
 * Turns the cursor blink over by reading the stored value and writing its opposite.
 */
#include "settings/editor.h"

namespace kivo::settings::editor {

std::expected<void, SettingsError> toggle_cursor_blink(AppEditorSettings& settings,
                                                       kivoui::core::ModelContext<AppEditorSettings>& cx) {
  const CursorBlink next =
      settings.get<CursorBlinkEnabled>() == CursorBlink::Enabled ? CursorBlink::Disabled : CursorBlink::Enabled;
  auto set = settings.set<CursorBlinkEnabled>(next, cx);
  // Runs even when the write failed; the caller learns of that from the result.
  cx.notify();
  return set;
}

}  // namespace kivo::settings::editor
