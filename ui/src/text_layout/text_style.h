// The style of one run of text, as the text element paints it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/color.h"

namespace kivoui::text_layout {

// A border drawn around a run of text.
struct TextBorder {
  float width = 0;
  float radius = 0;
  Color color;
  // The bordered box's height as a percentage of the font size, in place of the line's ratio.
  std::optional<std::uint8_t> line_height_ratio_override;
  friend constexpr bool operator==(const TextBorder&, const TextBorder&) = default;
};

struct TextStyle {
  std::optional<Color> foreground_color;
  std::optional<Color> syntax_color;
  std::optional<Color> background_color;
  std::optional<TextBorder> border;
  std::optional<Color> error_underline_color;
  std::optional<Color> underline_color;
  bool show_strikethrough = false;
  std::optional<std::uint64_t> hyperlink_id;
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

}  // namespace kivoui::text_layout
