/*
 * Works out where the hotkey window goes and converts its settings to and from JSON. Each edge has
 * a built-in size that fills in wherever the settings lack an entry, so the sizing functions
 * accept a partly filled map. The rectangle is computed from the active edge's size and the given
 * screen. The codecs below read both an object and an array form for the keystroke and the whole
 * settings value, write the object form, and pass the first error back to the caller.
 */
#include "settings/quake_mode.h"

#include <algorithm>

#include <fmt/format.h>

#include "fatal.h"

namespace kivo::settings {
namespace {

// Built once, on the first call, and shared as const; default_value copies it, so edits to a
// settings value do not reach this table.
const std::map<PinPosition, SizePercentages>& default_sizes() {
  static const std::map<PinPosition, SizePercentages> sizes = {{PinPosition::Top, {100, 30}},
                                                               {PinPosition::Bottom, {100, 30}},
                                                               {PinPosition::Left, {40, 100}},
                                                               {PinPosition::Right, {40, 100}}};
  return sizes;
}

// A PinPosition without a row in the table ends in the fatal call, so a new edge must be added to
// default_sizes too.
SizePercentages default_size(PinPosition position) {
  auto found = default_sizes().find(position);
  if (found == default_sizes().end()) kivo::fatal("Default should have every pin position");
  return found->second;
}

}  // namespace

QuakeModeSettings QuakeModeSettings::default_value() {
  QuakeModeSettings settings;
  settings.pin_position_to_size_percentages = default_sizes();
  return settings;
}

void QuakeModeSettings::set_active_size(std::optional<std::uint8_t> width, std::optional<std::uint8_t> height) {
  const SizePercentages fallback = default_size(active_pin_position);
  // An existing entry is left as it is, and the fallback goes in only for an edge without one. If
  // Left has no entry and only width 50 is given, {40, 100} is inserted and then becomes {50,
  // 100}.
  auto [entry, inserted] = pin_position_to_size_percentages.try_emplace(active_pin_position, fallback);
  (void)inserted;
  if (width) entry->second.width = *width;
  if (height) entry->second.height = *height;
}

SizePercentages size_for_active_pin_position(const QuakeModeSettings& settings) {
  // Uses find because the map is const and may lack the edge; a value-initialised entry would mean
  // a size of 0 by 0.
  auto found = settings.pin_position_to_size_percentages.find(settings.active_pin_position);
  return found != settings.pin_position_to_size_percentages.end() ? found->second
                                                                   : default_size(settings.active_pin_position);
}

// Looks at the active edge alone and compares effective sizes, so a missing entry counts as the
// default and a changed size on another edge makes no difference.
bool differs_from_default(const QuakeModeSettings& settings) {
  return size_for_active_pin_position(settings) != default_size(settings.active_pin_position);
}

// For Right at {40, 100} on a screen from (0, 0) to (1920, 1080), fw is 0.4 and fh is 1, so the
// window is 768 wide and runs from (1152, 0) to (1920, 1080).
ScreenRect quake_window_rect(const QuakeModeSettings& settings, ScreenRect screen) {
  const float w = screen.right - screen.left;
  const float h = screen.bottom - screen.top;
  const SizePercentages size = size_for_active_pin_position(settings);
  // The stored byte can go up to 255, so a share such as 150 is cut to the full screen. Dividing
  // by 100.0f keeps the fraction that integer division would drop.
  const float fw = std::min(size.width / 100.0f, 1.0f);
  const float fh = std::min(size.height / 100.0f, 1.0f);
  // These starting values already suit the edges that the switch leaves alone: Top keeps y and
  // Left keeps x.
  float x = screen.left;
  float y = screen.top;
  switch (settings.active_pin_position) {
    // (1 - fw) * w is the width left over, and half of it goes on each side: at 50 percent of 1920
    // the window starts 480 from the left.
    case PinPosition::Top: x = screen.left + (1 - fw) * w * 0.5f; break;
    case PinPosition::Bottom:
      x = screen.left + (1 - fw) * w * 0.5f;
      y = screen.bottom - fh * h;
      break;
    case PinPosition::Left: y = screen.top + (1 - fh) * h * 0.5f; break;
    case PinPosition::Right:
      x = screen.right - fw * w;
      y = screen.top + (1 - fh) * h * 0.5f;
      break;
  }
  return {x, y, x + fw * w, y + fh * h};
}

}  // namespace kivo::settings

namespace kivo_core::settings::json {
namespace {

using kivo::settings::PinScreen;
using kivo::settings::QuakeModeSettings;

// Writes to out only after a successful decode, so on failure the target keeps its earlier value.
template <class T>
std::expected<void, std::string> take(const Json& j, T& out) {
  auto value = Codec<T>::decode(j);
  if (!value) return std::unexpected(value.error());
  out = std::move(*value);
  return {};
}

}  // namespace

std::expected<std::string, std::string> Codec<kivoui::keymap::Keystroke>::encode(const Keystroke& k) {
  // Quoting the key can fail, and that error becomes the result; the flags have no failing case.
  auto key = quote(k.key);
  if (!key) return key;
  auto flag = [](bool b) { return b ? "true" : "false"; };
  return fmt::format("{{\"ctrl\":{},\"alt\":{},\"shift\":{},\"cmd\":{},\"meta\":{},\"key\":{}}}", flag(k.ctrl),
                     flag(k.alt), flag(k.shift), flag(k.cmd), flag(k.meta), *key);
}

std::expected<kivoui::keymap::Keystroke, std::string> Codec<kivoui::keymap::Keystroke>::decode(const Json& j) {
  // One order serves both forms: names are looked up in an object, and the same index is used in
  // an array. Every entry of parts is set before the flags are read.
  static constexpr std::array<const char*, 6> names = {"ctrl", "alt", "shift", "cmd", "meta", "key"};
  std::array<const Json*, 6> parts{};
  if (j.is_object()) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      auto found = j.find(names[i]);
      if (found == j.end()) return std::unexpected(fmt::format("missing field `{}`", names[i]));
      parts[i] = &*found;
    }
  } else if (j.is_array()) {
    if (j.size() < names.size()) {
      return std::unexpected(fmt::format("invalid length {}, expected struct Keystroke with 6 elements", j.size()));
    }
    if (j.size() > names.size()) {
      return std::unexpected(fmt::format("invalid length {}, expected fewer elements in array", j.size()));
    }
    for (std::size_t i = 0; i < names.size(); ++i) parts[i] = &j[i];
  } else {
    return std::unexpected("invalid type: " + type_of(j) + ", expected struct Keystroke");
  }
  Keystroke k;
  // Ties each flag to its part by position, so this list must stay in the order of names; index 5,
  // the key, is read separately because it is a string.
  for (auto [flag, part] : {std::pair{&k.ctrl, parts[0]}, {&k.alt, parts[1]}, {&k.shift, parts[2]}, {&k.cmd, parts[3]},
                            {&k.meta, parts[4]}}) {
    if (auto ok = take(*part, *flag); !ok) return std::unexpected(ok.error());
  }
  if (auto ok = take(*parts[5], k.key); !ok) return std::unexpected(ok.error());
  return k;
}

std::expected<std::string, std::string> Codec<PinScreen>::encode(const PinScreen& s) {
  // Tests for presence, not for a nonzero value, so an identity of 0 is still written as
  // {"External":0}.
  if (!s.external) return std::string("\"Primary\"");
  return "{\"External\":" + std::to_string(*s.external) + "}";
}

std::expected<PinScreen, std::string> Codec<PinScreen>::decode(const Json& j) {
  if (auto unit = variant_name_of(j); unit && *unit == "Primary") return PinScreen{};
  auto variant = data_variant_of(j);
  // Anything that is not the plain Primary name must be a variant carrying data under External;
  // every other shape is refused here, before its data is read.
  if (!variant || variant->name != "External") {
    return std::unexpected("invalid value: " + type_of(j) + ", expected `Primary` or `External`");
  }
  auto id = Codec<std::uint64_t>::decode(*variant->data);
  if (!id) return std::unexpected(id.error());
  return PinScreen{*id};
}

std::expected<std::string, std::string> Codec<QuakeModeSettings>::encode(const QuakeModeSettings& s) {
  std::string out = "{\"keybinding\":";
  // The first name is empty because the opening text already holds "keybinding"; the later names
  // bring their own comma. One failed member discards the whole text.
  for (auto [name, text] :
       {std::pair{"", Codec<std::optional<kivoui::keymap::Keystroke>>::encode(s.keybinding)},
        {",\"active_pin_position\":", Codec<kivo::settings::PinPosition>::encode(s.active_pin_position)},
        {",\"pin_position_to_size_percentages\":",
         Codec<std::map<kivo::settings::PinPosition, kivo::settings::SizePercentages>>::encode(
             s.pin_position_to_size_percentages)},
        {",\"pin_screen\":", Codec<std::optional<PinScreen>>::encode(s.pin_screen)},
        {",\"hide_window_when_unfocused\":", Codec<bool>::encode(s.hide_window_when_unfocused)}}) {
    if (!text) return text;
    out += name;
    out += *text;
  }
  return out + "}";
}

std::expected<QuakeModeSettings, std::string> Codec<QuakeModeSettings>::decode(const Json& j) {
  QuakeModeSettings s;
  // A null pointer means the member was absent. Past the shape checks only keybinding and screen
  // can still be null.
  const Json* keybinding = nullptr;
  const Json* position = nullptr;
  const Json* sizes = nullptr;
  const Json* screen = nullptr;
  const Json* hide = nullptr;
  if (j.is_object()) {
    auto find = [&j](const char* name) {
      auto found = j.find(name);
      return found == j.end() ? nullptr : &*found;
    };
    keybinding = find("keybinding");
    position = find("active_pin_position");
    sizes = find("pin_position_to_size_percentages");
    screen = find("pin_screen");
    hide = find("hide_window_when_unfocused");
    for (auto [name, part] : {std::pair{"active_pin_position", position}, {"pin_position_to_size_percentages", sizes},
                              {"hide_window_when_unfocused", hide}}) {
      if (!part) return std::unexpected(fmt::format("missing field `{}`", name));
    }
  } else if (j.is_array()) {
    // The array form has no names to show what was left out, so all five places are required, the
    // two optional members included.
    if (j.size() != 5) {
      return std::unexpected(fmt::format("invalid length {}, expected struct QuakeModeSettings with 5 elements", j.size()));
    }
    keybinding = &j[0];
    position = &j[1];
    sizes = &j[2];
    screen = &j[3];
    hide = &j[4];
  } else {
    return std::unexpected("invalid type: " + type_of(j) + ", expected struct QuakeModeSettings");
  }
  if (keybinding) {
    if (auto ok = take(*keybinding, s.keybinding); !ok) return std::unexpected(ok.error());
  }
  // Dereferenced without a test because the object branch has refused a missing member and the
  // array branch has set all five pointers.
  if (auto ok = take(*position, s.active_pin_position); !ok) return std::unexpected(ok.error());
  if (auto ok = take(*sizes, s.pin_position_to_size_percentages); !ok) return std::unexpected(ok.error());
  if (screen) {
    if (auto ok = take(*screen, s.pin_screen); !ok) return std::unexpected(ok.error());
  }
  if (auto ok = take(*hide, s.hide_window_when_unfocused); !ok) return std::unexpected(ok.error());
  return s;
}

}  // namespace kivo_core::settings::json
