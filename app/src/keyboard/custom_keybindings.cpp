/*
 * Moves key bindings between a YAML file, a map of action to trigger text, and the application's
 * keymap. At launch load_custom_keybindings reads the map, parses each text with
 * parse_persisted_trigger and sets the result as the action's custom trigger. Saving and removing
 * go the other way: they read the map afresh, alter one entry and pass it to
 * write_custom_keybindings; neither touches the live keymap. Failures while reading, parsing or
 * writing are logged as warnings and do not throw YAML errors at the caller.
 */
#include "keyboard/custom_keybindings.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <yaml-cpp/yaml.h>

#include "log.h"
#include "paths/paths.h"
#include "platform/atomic_file.h"
#include "text/debug_quote.h"
#include "windowing/native/keystroke.h"

namespace kivo::keyboard {
namespace {

auto logger() { return kivo::log::get("kivo::keyboard"); }

// Presence alone counts, so a variable set to an empty text disables saving too.
bool saving_disabled() { return std::getenv("KIVO_TEST_DISABLE_KEYBINDING_SAVE") != nullptr; }

// The platform reports a character typed with Shift in its upper-case form, so a hand-written
// "ctrl-shift-y" could never match a key press; it is read as the key that Shift gives.
void as_typed_with_shift(kivoui::keymap::Keystroke& key) {
  // Turns "y" into "Y" when Shift is held; named keys are left alone, since their names are not
  // typed characters.
  if (key.shift && !kivoui::keymap::is_named_key(key.key)) key.key = kivoui::windowing::native::key_text_upper(key.key);
}

}  // namespace

std::filesystem::path keybindings_file() { return kivo_core::paths::config_local_dir() / "keybindings.yaml"; }

std::optional<KeybindingMap> read_custom_keybindings(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  try {
    YAML::Node root = YAML::Load(text.str());
    // An empty file loads as null and means no custom bindings, which is different from the
    // nullopt of a file that cannot be read.
    if (root.IsNull()) return KeybindingMap{};
    // Thrown so that a wrong root takes the same path as a syntax error: the catch below logs it
    // and answers nullopt.
    if (!root.IsMap()) throw YAML::Exception(root.Mark(), "expected a mapping");
    KeybindingMap map;
    // as<std::string>() throws on a nested list or mapping, so one such entry rejects the whole
    // file.
    for (const auto& entry : root) map[entry.first.as<std::string>()] = entry.second.as<std::string>();
    return map;
  } catch (const YAML::Exception& error) {
    logger()->warn("Unable to deserialize stored keybindings: {}", error.what());
    return std::nullopt;
  }
}

std::expected<std::optional<std::vector<kivoui::keymap::Keystroke>>, std::string> parse_persisted_trigger(
    const std::string& text) {
  // This nullopt becomes a successful result holding an empty optional, that is, unbound; a
  // failure is std::unexpected.
  if (text == "none") return std::nullopt;
  std::vector<kivoui::keymap::Keystroke> keys;
  std::istringstream pieces(text);
  // Extraction splits at runs of whitespace, so "ctrl-k  ctrl-c" gives two keystrokes in order.
  // One bad piece rejects the whole trigger, as a shortened sequence would be a different binding.
  for (std::string piece; pieces >> piece;) {
    auto key = kivoui::keymap::Keystroke::parse(piece);
    if (!key) return std::unexpected("Failed to parse keystroke \"" + piece + "\" in trigger \"" + text + "\": " + key.error());
    as_typed_with_shift(*key);
    keys.push_back(std::move(*key));
  }
  // Reached for an empty or blank text, which is an error and not another way to write unbound.
  if (keys.empty()) return std::unexpected("No valid keystrokes were found in trigger: " + text);
  return keys;
}

void load_custom_keybindings(kivoui::core::AppContext& app) {
  auto map = read_custom_keybindings(keybindings_file());
  if (!map) return;
  for (const auto& [action, value] : *map) {
    auto trigger = parse_persisted_trigger(value);
    if (!trigger) {
      logger()->warn("Tried to load an unparsable keybinding of PersistedTrigger({}) for action: {}. error: {}",
                     kivo::text::debug_quoted(value), action, trigger.error());
      // A bad trigger costs only its own action; the remaining entries are still applied.
      continue;
    }
    app.keymap().set_custom_trigger(action, *trigger ? kivoui::keymap::Trigger{kivoui::keymap::Trigger::Keystrokes{**trigger}}
                                                     : kivoui::keymap::Trigger::unbound());
  }
}

bool write_custom_keybindings(const std::filesystem::path& file, const KeybindingMap& map) {
  YAML::Emitter out;
  out << YAML::BeginMap;
  // Double quotes make the emitter escape special characters, so the trigger text reads back as
  // the same string.
  for (const auto& [action, value] : map) out << YAML::Key << action << YAML::Value << YAML::DoubleQuoted << value;
  out << YAML::EndMap;
  if (!out.good()) {
    logger()->warn("Unable to serialize custom keybindings to file: {}", out.GetLastError());
    return false;
  }
  std::string text = std::string(out.c_str()) + "\n";
  if (auto written = kivoui_extras::platform::write_file_atomically(file, text, 0644); !written) {
    logger()->warn("Unable to open file for storing custom keybindings: {}", written.error().message());
    return false;
  }
  return true;
}

void save_custom_keybinding(const std::filesystem::path& file, const std::string& action,
                            const std::optional<std::vector<kivoui::keymap::Keystroke>>& trigger) {
  if (saving_disabled()) return;
  auto map = read_custom_keybindings(file).value_or(KeybindingMap{});
  // A null pointer stands for unbound, which is stored as an entry of its own.
  map[action] = kivoui::keymap::persisted_trigger_text(trigger ? &*trigger : nullptr);
  write_custom_keybindings(file, map);
}

void remove_custom_keybinding(const std::filesystem::path& file, const std::string& action) {
  if (saving_disabled()) return;
  auto map = read_custom_keybindings(file).value_or(KeybindingMap{});
  // With the entry gone, the next launch sets no custom trigger for the action, whereas saving
  // nullopt would keep it explicitly unbound. Removing an unknown action changes nothing in the
  // map.
  map.erase(action);
  write_custom_keybindings(file, map);
}

}  // namespace kivo::keyboard
