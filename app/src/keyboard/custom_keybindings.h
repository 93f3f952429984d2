// The user's key bindings: "keybindings.yaml" in the configuration folder, one mapping of action
// name to its persisted trigger ("none" for unbound, else keystrokes separated by spaces). Read
// and applied at launch; each save reads the file again, changes one entry and replaces the file
// atomically (temporary file and rename), so a crash mid-write leaves the old or the new content.
// UI thread; log target "kivo::keyboard".
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/app_context.h"
#include "keymap/keystroke.h"

namespace kivo::keyboard {

using KeybindingMap = std::map<std::string, std::string>;

std::filesystem::path keybindings_file();

// Absent when the file cannot be opened or is not a mapping of strings.
std::optional<KeybindingMap> read_custom_keybindings(const std::filesystem::path& file);
// Unbound is nullopt; an error text when the trigger does not parse. A character written with
// Shift is read in the case the platform reports it: "ctrl-shift-y" is Ctrl+Shift+Y.
std::expected<std::optional<std::vector<kivoui::keymap::Keystroke>>, std::string> parse_persisted_trigger(
    const std::string& text);

void load_custom_keybindings(kivoui::core::AppContext& app);
// Nothing is written while KIVO_TEST_DISABLE_KEYBINDING_SAVE is present.
void save_custom_keybinding(const std::filesystem::path& file, const std::string& action,
                            const std::optional<std::vector<kivoui::keymap::Keystroke>>& trigger);
void remove_custom_keybinding(const std::filesystem::path& file, const std::string& action);
bool write_custom_keybindings(const std::filesystem::path& file, const KeybindingMap& map);

}  // namespace kivo::keyboard
