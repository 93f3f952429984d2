/*
 * Converts keystrokes between text, JSON and the forms shown or spoken to users. Sequence text is
 * split at Unicode white space and each piece goes to Keystroke::parse; normalized() writes the
 * form that parser reads, and persisted_trigger_text joins such pieces with spaces. The display
 * functions share one table of key words but differ in modifier order and capitals, so their
 * output is not meant to be parsed.
 */
#include "keymap/keystroke.h"

#include <array>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "fatal.h"

namespace kivoui::keymap {

namespace {

// Counts code points in UTF-8 by skipping continuation bytes, which have the form 10xxxxxx. "é" is
// the bytes C3 A9 and counts as 1, so parse accepts it as a single-character key.
std::size_t scalar_count(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Changes only a to z; a key such as "é" stays as it is, because its first byte is outside that
// range.
std::string upper_first_ascii(std::string_view key) {
  std::string out(key);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

// Words shared by the long display text and the chip caps.
std::optional<std::string_view> special_key_word(std::string_view key) {
  // This is the tab character itself; the named key "tab" gets its capital from upper_first_ascii.
  if (key == "\t") return "Tab";
  if (key == " ") return "Space";
  if (key == "up") return "↑";
  if (key == "down") return "↓";
  if (key == "left") return "←";
  if (key == "right") return "→";
  return std::nullopt;
}

// Unicode white space, as the sequence splitter sees it.
std::size_t white_space_length(std::string_view s, std::size_t i) {
  unsigned char c = s[i];
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  // Bytes past the end read as 0, which matches none of the patterns below, so a sequence cut off
  // at the end is not taken for white space.
  auto at = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0; };
  if (c == 0xC2 && (at(1) == 0x85 || at(1) == 0xA0)) return 2;
  if (c == 0xE1 && at(1) == 0x9A && at(2) == 0x80) return 3;  // ogham space mark
  if (c == 0xE2 && at(1) == 0x80 && ((at(2) >= 0x80 && at(2) <= 0x8A) || at(2) == 0xA8 || at(2) == 0xA9 || at(2) == 0xAF))
    return 3;
  if (c == 0xE2 && at(1) == 0x81 && at(2) == 0x9F) return 3;  // medium mathematical space
  if (c == 0xE3 && at(1) == 0x80 && at(2) == 0x80) return 3;  // ideographic space
  return 0;
}

}  // namespace

// Matching is case-sensitive and covers f1 to f20. "space" is not listed, because parse handles it
// separately and stores it as " ".
bool is_named_key(std::string_view text) {
  static const std::unordered_set<std::string_view> names = [] {
    std::unordered_set<std::string_view> set{"up",     "down",     "left",      "right", "home",   "end",
                                             "pageup", "pagedown", "backspace", "enter", "insert", "delete",
                                             "escape", "tab",      "numpadenter"};
    // Must be static: the set stores views into these strings, which would dangle if the array
    // were destroyed when the initializer returns.
    static const std::array<std::string, 20> function_keys = [] {
      std::array<std::string, 20> keys;
      for (int i = 0; i < 20; ++i) keys[i] = "f" + std::to_string(i + 1);
      return keys;
    }();
    for (const std::string& f : function_keys) set.insert(f);
    return set;
  }();
  return names.contains(text);
}

// Modifiers may come in any order and repeat harmlessly, but the key must come last.
// "ctrl-shift-a" gives ctrl, shift and key "a"; "ctrl-a-b" is rejected, because "a" is neither a
// modifier nor the last component.
std::expected<Keystroke, std::string> Keystroke::parse(std::string_view text) {
  Keystroke k;
  bool has_key = false;
  std::vector<std::string_view> components;
  for (std::size_t start = 0;;) {
    std::size_t dash = text.find('-', start);
    components.push_back(text.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  for (std::size_t i = 0; i < components.size(); ++i) {
    std::string_view c = components[i];
    // "cmdorctrl" is folded into ctrl here, so the original spelling is lost and normalized()
    // writes "ctrl-".
    if (c == "ctrl" || c == "cmdorctrl") { k.ctrl = true; continue; }
    if (c == "alt") { k.alt = true; continue; }
    if (c == "shift") { k.shift = true; continue; }
    if (c == "cmd") { k.cmd = true; continue; }
    if (c == "meta") { k.meta = true; continue; }
    if (c == "space") { k.key = " "; has_key = true; continue; }
    if (i + 1 < components.size()) {
      // A dash as the key leaves two empty components at the end. "ctrl--" splits into "ctrl", ""
      // and ""; at the first empty one the next is empty too, so the key is "-". "ctrl-" has just
      // one and fails as an unknown key.
      if (components[i + 1].empty() && text.ends_with('-')) {
        k.key = "-";
        return k;
      }
      return std::unexpected("Invalid keystroke `" + std::string(text) + "`");
    }
    if (scalar_count(c) == 1 || is_named_key(c)) {
      k.key = std::string(c);
      has_key = true;
    } else {
      return std::unexpected("Unknown key `" + std::string(c) + "`");
    }
  }
  // Reached when the text holds modifiers alone, such as "ctrl-shift".
  if (!has_key) return std::unexpected(std::string("Invalid keystroke: key is unset"));
  return k;
}

// Modifiers come out in a fixed order, so different spellings of one keystroke give the same text:
// "shift-ctrl-a" becomes "ctrl-shift-a".
std::string Keystroke::normalized() const {
  std::string out;
  if (ctrl) out += "ctrl-";
  if (alt) out += "alt-";
  if (shift) out += "shift-";
  if (cmd) out += "cmd-";
  if (meta) out += "meta-";
  // A literal space would be read as a separator between keystrokes, so the key is written by
  // name.
  out += key == " " ? "space" : key;
  return out;
}

std::string Keystroke::displayed() const {
  std::string out;
  auto word = [&](std::string_view w) {
    if (!out.empty()) out += ' ';
    out += w;
  };
  if (ctrl) word("Ctrl");
  if (alt) word("Alt");
  if (shift) word("Shift");
  if (cmd) word("Logo");
  if (meta) word("Meta");
  // Special words come first, since capitalising "up" or " " would not give the arrow or "Space".
  if (auto special = special_key_word(key)) {
    word(*special);
  } else {
    word(upper_first_ascii(key));
  }
  return out;
}

std::string Keystroke::to_json() const {
  // The ordered variant keeps insertion order; the plain json type would sort the fields by name.
  nlohmann::ordered_json j;
  j["ctrl"] = ctrl;
  j["alt"] = alt;
  j["shift"] = shift;
  j["cmd"] = cmd;
  j["meta"] = meta;
  j["key"] = key;
  return j.dump();
}

// Strict about the six fields: each must be present with the right type, and the first problem
// found is the error returned. Additional fields are ignored.
std::expected<Keystroke, std::string> Keystroke::from_json(std::string_view json) {
  // The last argument turns exceptions off, so malformed input comes back as a discarded value,
  // tested next.
  auto j = nlohmann::json::parse(json, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::unexpected(std::string("invalid type: expected struct Keystroke"));
  Keystroke k;
  const std::pair<const char*, bool*> flags[] = {
      {"ctrl", &k.ctrl}, {"alt", &k.alt}, {"shift", &k.shift}, {"cmd", &k.cmd}, {"meta", &k.meta}};
  for (auto [name, field] : flags) {
    auto it = j.find(name);
    if (it == j.end()) return std::unexpected("missing field `" + std::string(name) + "` in struct Keystroke");
    if (!it->is_boolean()) return std::unexpected("invalid type for `" + std::string(name) + "` in struct Keystroke");
    *field = it->get<bool>();
  }
  auto key = j.find("key");
  if (key == j.end()) return std::unexpected(std::string("missing field `key` in struct Keystroke"));
  if (!key->is_string()) return std::unexpected(std::string("invalid type for `key` in struct Keystroke"));
  k.key = key->get<std::string>();
  return k;
}

// One bad keystroke fails the whole sequence, with that keystroke's error. Empty or blank text is
// not an error and gives an empty sequence.
std::expected<std::vector<Keystroke>, std::string> try_parse_keystroke_sequence(std::string_view text) {
  std::vector<Keystroke> sequence;
  sequence.reserve(4);
  std::size_t i = 0;
  while (i < text.size()) {
    if (std::size_t w = white_space_length(text, i)) {
      i += w;
      continue;
    }
    // Position i is known not to be white space, so the piece has at least one byte and the loop
    // advances. Stepping bytewise is fine, because no white space pattern starts with a UTF-8
    // continuation byte.
    std::size_t end = i;
    while (end < text.size() && white_space_length(text, end) == 0) ++end;
    auto keystroke = Keystroke::parse(text.substr(i, end - i));
    if (!keystroke) return std::unexpected(keystroke.error());
    sequence.push_back(std::move(*keystroke));
    i = end;
  }
  return sequence;
}

std::vector<Keystroke> parse_keystroke_sequence(std::string_view text) {
  auto sequence = try_parse_keystroke_sequence(text);
  // The dereference below relies on this call not returning.
  if (!sequence) kivo::fatal("Key Binding should be valid");
  return std::move(*sequence);
}

// Fits the result of Trigger::keystrokes(): null, meaning a trigger without keystrokes, gives
// "none", whereas an empty sequence gives an empty string.
std::string persisted_trigger_text(const std::vector<Keystroke>* sequence) {
  if (!sequence) return "none";
  std::string out;
  for (const Keystroke& k : *sequence) {
    if (!out.empty()) out += ' ';
    out += k.normalized();
  }
  return out;
}

std::string ShortcutPart::label(bool lower_case) const {
  std::string text;
  switch (kind) {
    case Kind::cmd: text = "Logo"; break;
    case Kind::alt: text = "Alt"; break;
    case Kind::ctrl: text = "Ctrl"; break;
    case Kind::shift: text = "Shift"; break;
    case Kind::meta: text = "Meta"; break;
    case Kind::key:
      if (auto special = special_key_word(key)) {
        text = *special;
      } else if (key == "escape") {
        text = "ESC";
      } else {
        text = upper_first_ascii(key);
      }
      break;
  }
  // Single letters keep their capital: "Ctrl" becomes "ctrl" and "ESC" becomes "esc", but "C"
  // stays "C". Arrows are several bytes long, yet none of those bytes lies between A and Z.
  if (lower_case && text.size() > 1)
    for (char& c : text)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The order differs from displayed(): ctrl-alt-shift-x gives the parts Ctrl, Shift, Alt, X here,
// but the text "Ctrl Alt Shift X" there. The key is added last without a condition, so the list is
// not empty.
std::vector<ShortcutPart> ShortcutPart::of(const Keystroke& k) {
  std::vector<ShortcutPart> parts;
  if (k.ctrl) parts.push_back({Kind::ctrl, {}});
  if (k.shift) parts.push_back({Kind::shift, {}});
  if (k.meta) parts.push_back({Kind::meta, {}});
  if (k.alt) parts.push_back({Kind::alt, {}});
  if (k.cmd) parts.push_back({Kind::cmd, {}});
  parts.push_back({Kind::key, k.key});
  return parts;
}

std::string spoken_key_name(std::string_view text) {
  // Names such as "enter" and non-ASCII characters, which take more than one byte, are returned
  // unchanged.
  if (text.size() != 1) return std::string(text);
  char c = text[0];
  // Tells "A" from "a", which would otherwise sound the same; lower-case letters and digits fall
  // through to the default.
  if (c >= 'A' && c <= 'Z') return std::string("capital ") + c;
  switch (c) {
    case '!': return "exclamation mark";
    case '"': return "double quotation mark";
    case '\'': return "single quotation mark";
    case '(': return "left parenthesis";
    case ')': return "right parenthesis";
    case ',': return "comma";
    case '-': return "hyphen";
    case '.': return "period";
    case '/': return "slash";
    case ':': return "colon";
    case ';': return "semicolon";
    case '?': return "question mark";
    case '[': return "left bracket";
    case '\\': return "backslash";
    case ']': return "right bracket";
    case '^': return "caret";
    case '_': return "underscore";
    case '`': return "accent";
    case '{': return "left brace";
    case '|': return "vertical line";
    case '}': return "right brace";
    case '~': return "tilde";
    default: return std::string(text);
  }
}

}  // namespace kivoui::keymap
