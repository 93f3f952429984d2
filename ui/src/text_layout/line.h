// The line model that layout produces: runs of glyphs of one font and style, caret positions and
// the characters no font could draw. Text positions are character indices, never bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/geometry.h"
#include "fonts/types.h"
#include "text_layout/text_style.h"

namespace kivoui::text_layout {

// One styled stretch of the input text: characters [start, end).
struct StyleRun {
  std::size_t start = 0;
  std::size_t end = 0;
  fonts::FamilyId family = 0;
  TextStyle style;
  fonts::Properties properties;
  friend bool operator==(const StyleRun&, const StyleRun&) = default;
};

struct LineStyle {
  float font_size = 0;
  float line_height_ratio = 1;
  float baseline_ratio = 0.8f;
  friend constexpr bool operator==(const LineStyle&, const LineStyle&) = default;
};

// A laid-out glyph; `index` is the character index of the first character it draws.
struct Glyph {
  fonts::GlyphId id = 0;
  Vec2 position_along_baseline;
  std::size_t index = 0;
  friend constexpr bool operator==(const Glyph&, const Glyph&) = default;
};

struct Run {
  fonts::FontId font_id = 0;
  std::vector<Glyph> glyphs;
  TextStyle styles;
  float width = 0;
};

// Where a caret can stand: the left edge of a glyph and the characters it covers (several for a
// ligature).
struct CaretPosition {
  float position_in_line = 0;
  std::size_t start_offset = 0;
  std::size_t last_offset = 0;
  friend constexpr bool operator==(const CaretPosition&, const CaretPosition&) = default;
};

struct Line {
  float width = 0;
  std::vector<Run> runs;
  float font_size = 0;
  float line_height_ratio = 1;
  float baseline_ratio = 0.8f;
  std::optional<std::uint8_t> clipped;
  std::vector<CaretPosition> caret_positions;
  std::vector<char32_t> chars_with_missing_glyphs;

  // The line used whenever there is nothing to lay out.
  static Line empty(const LineStyle& style, std::size_t offset = 0);
};

struct TextFrame {
  std::vector<Line> lines;
  float max_width = 0;
  std::uint8_t alignment = 0;
};

}  // namespace kivoui::text_layout
