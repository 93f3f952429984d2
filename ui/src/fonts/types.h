// Identifiers and small values shared by the whole font code.
//
// Ids come from process-wide counters starting at 0 and are never reused (see font_backend.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scene/primitives.h"

namespace kivoui::fonts {

using FontId = scene::FontId;
using FamilyId = std::uint64_t;
using GlyphId = scene::GlyphId;
using GlyphKey = scene::GlyphKey;

// The codes go unchanged into the face query, so they are fixed.
enum class Style : std::uint8_t { Normal = 0, Italic = 1, Oblique = 2 };

// Ordinal 0..8; the OpenType weight class is (ordinal + 1) * 100.
enum class Weight : std::uint8_t { Thin, ExtraLight, Light, Normal, Medium, Semibold, Bold, ExtraBold, Black };

constexpr int weight_class(Weight w) { return (static_cast<int>(w) + 1) * 100; }

struct Properties {
  Style style = Style::Normal;
  Weight weight = Weight::Normal;
  friend constexpr bool operator==(Properties, Properties) = default;
};

// Face-level metrics in font units.
struct Metrics {
  std::uint32_t units_per_em = 0;
  std::int16_t ascent = 0;
  std::int16_t descent = 0;
  std::int16_t line_gap = 0;
  friend constexpr bool operator==(const Metrics&, const Metrics&) = default;
};

// Typographic bounds in font units: min x, min y, max x, max y (y up).
struct FontUnitBounds {
  std::int32_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  friend constexpr bool operator==(const FontUnitBounds&, const FontUnitBounds&) = default;
};

struct RectF {
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  friend constexpr bool operator==(const RectF&, const RectF&) = default;
};

// Device-pixel rectangle relative to the glyph origin on the baseline, y down.
struct RasterBounds {
  std::int32_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  std::int32_t width() const { return max_x - min_x; }
  std::int32_t height() const { return max_y - min_y; }
  friend constexpr bool operator==(const RasterBounds&, const RasterBounds&) = default;
};

// An error of the font code: its display text.
struct FontError {
  std::string message;
  friend bool operator==(const FontError&, const FontError&) = default;
};

}  // namespace kivoui::fonts

namespace kivoui::fonts {

// A rasterised glyph; rows top to bottom without padding.
struct RasterizedGlyph {
  std::vector<std::uint8_t> data;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::size_t source_row_bytes = 0;
  bool is_color = false;
};

}  // namespace kivoui::fonts
