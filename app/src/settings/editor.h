// The command editor's cursor and vim options and the autosuggestion switches.
#pragma once

#include "settings/declare.h"

namespace kivo::settings::editor {

// Enabled is 0, so a cast to bool or an integer test reads backwards; compare with the
// enumerators, as toggle_cursor_blink does.
enum class CursorBlink : std::uint8_t { Enabled = 0, Disabled = 1 };
// The names stand in enumerator order. A new enumerator needs its name at the same position and a
// larger array size.
constexpr std::array<std::string_view, 2> variant_names(CursorBlink) { return {"Enabled", "Disabled"}; }
// Bar, Block and Underline are also listed in cursor_display_types for the appearance page, so a
// new shape has to be added there too.
enum class CursorDisplayType : std::uint8_t { Bar = 0, Block = 1, Underline = 2 };
constexpr std::array<std::string_view, 3> variant_names(CursorDisplayType) { return {"Bar", "Block", "Underline"}; }

// Holds the two-valued enum rather than a bool, and its storage key is the shorter "CursorBlink".
struct CursorBlinkEnabled : Setting<CursorBlink> {
  static constexpr std::string_view type_name = "CursorBlinkEnabled", storage_key = "CursorBlink";
  static CursorBlink default_value() { return CursorBlink::Enabled; }
};
struct CursorDisplayState : Setting<CursorDisplayType> {
  // The key carries the name of the enum, not of this setting; changing it would look for the
  // saved shape under another name.
  static constexpr std::string_view type_name = "CursorDisplayState", storage_key = "CursorDisplayType";
  static CursorDisplayType default_value() { return CursorDisplayType::Bar; }
};
// While this is on, the appearance page's row shows a disabled text in place of the shapes chosen
// through CursorDisplayState.
struct VimModeEnabled : Setting<bool> {
  static constexpr std::string_view type_name = "VimModeEnabled", storage_key = "VimModeEnabled";
  static bool default_value() { return false; }
};
struct VimUnnamedSystemClipboard : Setting<bool> {
  static constexpr std::string_view type_name = "VimUnnamedSystemClipboard", storage_key = "VimUnnamedSystemClipboard";
  static bool default_value() { return false; }
};
struct VimStatusBar : Setting<bool> {
  // On by default although vim mode itself is off by default; the two are stored separately.
  static constexpr std::string_view type_name = "VimStatusBar", storage_key = "VimStatusBar";
  static bool default_value() { return true; }
};
struct AutocompleteSymbols : Setting<bool> {
  static constexpr std::string_view type_name = "AutocompleteSymbols", storage_key = "AutocompleteSymbols";
  static bool default_value() { return true; }
};
struct EnableAutosuggestions : Setting<bool> {
  // Stored as "Autosuggestions", without the leading word of the type name.
  static constexpr std::string_view type_name = "EnableAutosuggestions", storage_key = "Autosuggestions";
  static bool default_value() { return true; }
};
struct AutosuggestionKeybindingHint : Setting<bool> {
  static constexpr std::string_view type_name = "AutosuggestionKeybindingHint", storage_key = "AutosuggestionKeybindingHint";
  static bool default_value() { return true; }
};

// Settings in this list that declare no sync or platforms member use what Setting supplies.
struct AppEditorSettings : SettingsGroup<AppEditorSettings, CursorBlinkEnabled, CursorDisplayState, VimModeEnabled, VimUnnamedSystemClipboard, VimStatusBar, AutocompleteSymbols, EnableAutosuggestions, AutosuggestionKeybindingHint> {
  static constexpr std::string_view log_target = "kivo::settings::editor";
  using SettingsGroup::SettingsGroup;
};

// Flips the cursor blink between Enabled and Disabled (reason LocalWrite), then notifies observers.
std::expected<void, SettingsError> toggle_cursor_blink(AppEditorSettings& settings,
                                                       kivoui::core::ModelContext<AppEditorSettings>& cx);

}  // namespace kivo::settings::editor
