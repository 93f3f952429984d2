#include "accessibility/content.h"

#include "keymap/keystroke.h"

namespace kivoui::accessibility {

namespace {

// Unicode white space in UTF-8: the length of the white-space character at `i`, or 0.
std::size_t white_space_at(std::string_view s, std::size_t i) {
  auto at = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
  unsigned char c = at(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c == 0xC2 && (at(1) == 0x85 || at(1) == 0xA0)) return 2;
  if (c == 0xE1 && at(1) == 0x9A && at(2) == 0x80) return 3;
  if (c == 0xE2 && at(1) == 0x80 && ((at(2) >= 0x80 && at(2) <= 0x8A) || at(2) == 0xA8 || at(2) == 0xA9 || at(2) == 0xAF))
    return 3;
  if (c == 0xE2 && at(1) == 0x81 && at(2) == 0x9F) return 3;
  if (c == 0xE3 && at(1) == 0x80 && at(2) == 0x80) return 3;
  return 0;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size()) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

}  // namespace

std::string spoken_text(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t w = white_space_at(text, i);
    if (w == 0) return keymap::spoken_key_name(text);
    i += w;
  }
  // Only white space: name the common characters; the space replacement runs first so the blanks
  // the others insert stay plain.
  std::string named = replace_all(std::string(text), " ", " space");
  named = replace_all(std::move(named), "\t", " tab");
  named = replace_all(std::move(named), "\n", " newline");
  std::size_t start = 0, end = named.size();
  while (start < end && white_space_at(named, start)) start += white_space_at(named, start);
  while (end > start) {
    std::size_t back = end - 1;
    while (back > start && (static_cast<unsigned char>(named[back]) & 0xC0) == 0x80) --back;
    if (!white_space_at(named, back)) break;
    end = back;
  }
  return named.substr(start, end - start);
}

AccessibilityContent::AccessibilityContent(std::string_view t, std::optional<std::string> h, std::uint8_t r)
    : text(spoken_text(t)), help(std::move(h)), role(r) {}

}  // namespace kivoui::accessibility
