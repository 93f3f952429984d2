// What a view tells assistive technology about itself: the text to speak, an optional help text
// and a role code. A text that is a single key or only white space becomes speakable words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kivoui::accessibility {

struct AccessibilityContent {
  std::string text;
  std::optional<std::string> help;
  std::uint8_t role = 0;  // chosen by the caller: 11 text entry, 7 search, 2 notice, 10 menu item
  std::optional<std::string> value;  // left absent by these constructors

  AccessibilityContent(std::string_view text, std::optional<std::string> help, std::uint8_t role);
};

// "capital A", "left brace", "space tab newline" ... as a screen reader should say the text.
std::string spoken_text(std::string_view text);

}  // namespace kivoui::accessibility
