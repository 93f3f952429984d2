// The primitives a scene layer holds: rectangles, images, icons and glyphs.
//
// Geometry is in logical pixels; the renderer multiplies by the scene's scale factor.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "core/color.h"
#include "core/geometry.h"

namespace kivoui::scene {

// A corner radius: a length in points, a percentage of the rectangle's shorter side, or unset.
struct CornerRadius {
  enum class Kind : std::uint32_t { points = 0, percentage = 1, unset = 2 };
  Kind kind = Kind::unset;
  float value = 0;

  static constexpr CornerRadius points(float v) { return {Kind::points, v}; }
  static constexpr CornerRadius percentage(float v) { return {Kind::percentage, v}; }
  // The radius in points for a rectangle of the given size.
  constexpr float resolve(Vec2 size) const {
    switch (kind) {
      case Kind::points: return value;
      case Kind::percentage: return value / 100.0f * std::min(size.x, size.y);
      case Kind::unset: return 0;
    }
    return 0;
  }
  friend constexpr bool operator==(CornerRadius, CornerRadius) = default;
};

// Corner order: top-left, top-right, bottom-left, bottom-right.
using CornerRadii = std::array<CornerRadius, 4>;

// A linear gradient; points are relative to the filled rectangle, (0, 0) top-left, (1, 1) bottom-right.
struct LinearGradient {
  Color start_color;
  Color end_color;
  Vec2 start{0, 0};
  Vec2 end{1, 1};
  friend constexpr bool operator==(const LinearGradient&, const LinearGradient&) = default;
};

// No fill, a solid colour or a gradient; the variant index is the fill's tag (0, 1, 2).
using Fill = std::variant<std::monostate, Color, LinearGradient>;

struct DropShadow {
  Vec2 offset;
  Color color;
  float blur_radius = 0;
  float spread = 0;
  friend constexpr bool operator==(const DropShadow&, const DropShadow&) = default;
};

enum class DashMode : std::uint8_t {
  fitted = 0,     // the gap is adjusted per side so that whole dashes fit
  exact_gap = 1,  // dashed with exactly the given gap
  solid = 2,
};

struct Dash {
  float dash_length = 0;
  float gap_length = 0;
  DashMode mode = DashMode::solid;
  friend constexpr bool operator==(const Dash&, const Dash&) = default;
};

struct Border {
  Fill fill;
  float width = 0;
  Dash dash;
  bool top = false;
  bool left = false;
  bool bottom = false;
  bool right = false;

  static Border all(float width, Fill fill) { return {std::move(fill), width, {}, true, true, true, true}; }
  bool any_side() const { return top || left || bottom || right; }
};

struct SceneRect {
  std::optional<DropShadow> drop_shadow;
  CornerRadii corner_radius{};
  Fill background;
  Rect bounds;
  Border border;

  SceneRect& with_background(Fill fill) { background = std::move(fill); return *this; }
  SceneRect& with_border(Border b) { border = std::move(b); return *this; }
  SceneRect& with_corner_radius(CornerRadius r) { corner_radius.fill(r); return *this; }
  SceneRect& with_drop_shadow(DropShadow s) { drop_shadow = s; return *this; }
};

// Decoded RGBA pixels, 8 bits per channel, rows without padding. Shared by reference count: the
// renderer's texture cache keys on the identity of the shared object, so a bitmap is immutable.
struct Bitmap {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};
using SharedBitmap = std::shared_ptr<const Bitmap>;

struct SceneImage {
  CornerRadii corner_radius{};
  Rect bounds;
  SharedBitmap image;
  float opacity = 1;
};

// An icon is drawn from its rendered bitmap: the shape's coverage, filled with `color`.
struct SceneIcon {
  Rect bounds;
  SharedBitmap asset;
  float opacity = 1;
  Color color;
};

using FontId = std::uint64_t;
using GlyphId = std::uint32_t;

// One glyph at one nominal size: the key of the glyph caches.
struct GlyphKey {
  GlyphId glyph_id = 0;
  FontId font_id = 0;
  float font_size = 0;
  friend constexpr bool operator==(const GlyphKey&, const GlyphKey&) = default;
};

// Fully opaque at `start`, fully transparent at `end`, linear in between.
struct HorizontalFade {
  float start = 0;
  float end = 0;
  friend constexpr bool operator==(const HorizontalFade&, const HorizontalFade&) = default;
};

struct Glyph {
  GlyphKey glyph_key;
  Vec2 position;  // the glyph origin on the baseline
  Color color;
  std::optional<HorizontalFade> fade;
};

}  // namespace kivoui::scene
