// The style of a piece of command-editor text: colours are RGBA with red in the lowest byte.
#pragma once

#include <cstdint>
#include <optional>

namespace kivo::editor::buffer {

struct TextBorder {
  std::uint32_t color = 0;
  float width = 1;
  bool operator==(const TextBorder&) const = default;
};

struct TextStyle {
  std::optional<std::uint32_t> foreground_color;
  std::optional<std::uint32_t> syntax_color;
  std::optional<std::uint32_t> background_color;
  std::optional<TextBorder> border;
  std::optional<std::uint32_t> error_underline_color;
  bool show_strikethrough = false;
  std::optional<std::uint32_t> underline_color;
  std::optional<std::uint64_t> hyperlink_id;
  bool operator==(const TextStyle&) const = default;

  // What unstyled text typed next to styled text takes over: its colours, nothing else.
  TextStyle inherited() const {
    TextStyle style;
    style.foreground_color = foreground_color;
    style.background_color = background_color;
    return style;
  }
};

}  // namespace kivo::editor::buffer
