#include "terminal/grid_renderer/stretchable_glyphs.h"

#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "assets/bundled_files.h"
#include "image_cache/image_type.h"
#include "log.h"

namespace kivo::terminal::grid_renderer {

namespace {

using kivoui::Rect;
using kivoui::Vec2;

enum Kind : std::uint8_t {
  // Parameter: eighths, counted from the edge the kind names.
  Upper = 0,
  Lower = 1,
  Left = 2,
  Right = 3,
  // Parameter: the quadrants filled, bits 0 upper left, 1 upper right, 2 lower left, 3 lower right.
  Quadrants = 4,
  // Parameter: opacity in quarters.
  Shade = 5,
  // Parameter: index into `shape_assets`.
  Shape = 6,
};

constexpr StretchableClass make_class(Kind kind, std::uint8_t parameter) {
  return static_cast<StretchableClass>(kind | parameter << 8);
}

constexpr std::array<std::string_view, 10> shape_assets{
    "bundled/svg/stretchable_glyphs/left-hard-divider.svg",     // U+E0B0
    "bundled/svg/stretchable_glyphs/right-hard-divider.svg",    // U+E0B2
    "bundled/svg/stretchable_glyphs/right-half-circle.svg",     // U+E0B4
    "bundled/svg/stretchable_glyphs/right-half-circle-thin.svg",  // U+E0B5
    "bundled/svg/stretchable_glyphs/left-half-circle.svg",      // U+E0B6
    "bundled/svg/stretchable_glyphs/left-half-circle-thin.svg",   // U+E0B7
    "bundled/svg/stretchable_glyphs/lower-left-triangle.svg",   // U+E0B8
    "bundled/svg/stretchable_glyphs/lower-right-triangle.svg",  // U+E0BA
    "bundled/svg/stretchable_glyphs/upper-left-triangle.svg",   // U+E0BC
    "bundled/svg/stretchable_glyphs/upper-right-triangle.svg",  // U+E0BE
};

constexpr std::uint8_t UL = 1, UR = 2, LL = 4, LR = 8;

// Parsed once per process; bundled documents never change.
std::shared_ptr<const kivoui::image_cache::SvgDocument> shape_document(std::string_view asset) {
  static std::mutex lock;
  static std::unordered_map<std::string_view, std::shared_ptr<const kivoui::image_cache::SvgDocument>> documents;
  std::lock_guard guard(lock);
  if (auto found = documents.find(asset); found != documents.end()) return found->second;
  std::shared_ptr<const kivoui::image_cache::SvgDocument> document;
  if (auto bytes = kivoui::assets::bundled_file(asset)) {
    if (auto image = kivoui::image_cache::decode_image(*bytes)) {
      if (auto* svg = std::get_if<std::shared_ptr<const kivoui::image_cache::SvgDocument>>(&image->value)) {
        document = *svg;
      }
    }
  }
  if (!document) kivo::log::get("kivo::terminal::grid_renderer")->warn("Could not load {}", asset);
  documents.emplace(asset, document);
  return document;
}

}  // namespace

StretchableClass stretchable_glyph_class(char32_t c) {
  switch (c) {
    case 0x2580: return make_class(Upper, 4);
    case 0x2588: return make_class(Lower, 8);
    case 0x2590: return make_class(Right, 4);
    case 0x2591: return make_class(Shade, 1);
    case 0x2592: return make_class(Shade, 2);
    case 0x2593: return make_class(Shade, 3);
    case 0x2594: return make_class(Upper, 1);
    case 0x2595: return make_class(Right, 1);
    case 0x2596: return make_class(Quadrants, LL);
    case 0x2597: return make_class(Quadrants, LR);
    case 0x2598: return make_class(Quadrants, UL);
    case 0x2599: return make_class(Quadrants, UL | LL | LR);
    case 0x259B: return make_class(Quadrants, UL | UR | LL);
    case 0x259C: return make_class(Quadrants, UL | UR | LR);
    case 0x259D: return make_class(Quadrants, UR);
    case 0x259F: return make_class(Quadrants, UR | LL | LR);
    case 0xE0B0: return make_class(Shape, 0);
    case 0xE0B2: return make_class(Shape, 1);
    case 0xE0B4: return make_class(Shape, 2);
    case 0xE0B5: return make_class(Shape, 3);
    case 0xE0B6: return make_class(Shape, 4);
    case 0xE0B7: return make_class(Shape, 5);
    case 0xE0B8: return make_class(Shape, 6);
    case 0xE0BA: return make_class(Shape, 7);
    case 0xE0BC: return make_class(Shape, 8);
    case 0xE0BE: return make_class(Shape, 9);
    default: break;
  }
  // Lower one to seven eighths, then left seven to one eighths.
  if (c >= 0x2581 && c <= 0x2587) return make_class(Lower, static_cast<std::uint8_t>(c - 0x2580));
  if (c >= 0x2589 && c <= 0x258F) return make_class(Left, static_cast<std::uint8_t>(0x2590 - c));
  return not_stretchable;
}

kivoui::scene::SharedBitmap ShapeBitmaps::get(std::string_view asset, std::uint32_t width, std::uint32_t height) {
  const auto key = std::make_tuple(asset, width, height);
  if (auto found = bitmaps_.find(key); found != bitmaps_.end()) return found->second;
  kivoui::scene::SharedBitmap bitmap;
  if (auto document = shape_document(asset)) {
    if (auto rendered = document->render(width, height)) bitmap = std::move(*rendered);
  }
  bitmaps_.emplace(key, bitmap);
  return bitmap;
}

void draw_stretchable_glyph(const StretchableGlyph& glyph, kivoui::scene::Scene& scene, ShapeBitmaps& shapes) {
  const Rect r = glyph.rect;
  const Vec2 size = r.size();
  const auto kind = static_cast<Kind>(glyph.glyph_class & 0xFF);
  const std::uint8_t parameter = static_cast<std::uint8_t>(glyph.glyph_class >> 8);
  const auto fill = [&](Rect part, Rgba color) {
    scene.draw_rect_without_hit_recording(part).with_background(color);
  };
  const float eighths = static_cast<float>(parameter) / 8.0f;
  switch (kind) {
    case Upper: fill(Rect::from_origin_size(r.min, {size.x, size.y * eighths}), glyph.color); break;
    case Lower:
      fill(Rect::from_origin_size({r.min.x, r.max.y - size.y * eighths}, {size.x, size.y * eighths}), glyph.color);
      break;
    case Left: fill(Rect::from_origin_size(r.min, {size.x * eighths, size.y}), glyph.color); break;
    case Right:
      fill(Rect::from_origin_size({r.max.x - size.x * eighths, r.min.y}, {size.x * eighths, size.y}), glyph.color);
      break;
    case Quadrants: {
      const Vec2 half{size.x / 2, size.y / 2};
      const std::array<Vec2, 4> corners{r.min, Vec2{r.min.x + half.x, r.min.y}, Vec2{r.min.x, r.min.y + half.y},
                                        r.min + half};
      for (std::size_t i = 0; i < corners.size(); ++i) {
        if (parameter & (1u << i)) fill(Rect::from_origin_size(corners[i], half), glyph.color);
      }
      break;
    }
    case Shade: {
      Rgba color = glyph.color;
      color.a = static_cast<std::uint8_t>(static_cast<unsigned>(color.a) * parameter / 4);
      fill(r, color);
      break;
    }
    case Shape: {
      if (parameter >= shape_assets.size()) break;
      const float scale = scene.scale_factor();
      const auto w = static_cast<std::uint32_t>(std::max(1.0f, std::nearbyint(size.x * scale)));
      const auto h = static_cast<std::uint32_t>(std::max(1.0f, std::nearbyint(size.y * scale)));
      if (auto bitmap = shapes.get(shape_assets[parameter], w, h)) {
        scene.draw_icon(r, std::move(bitmap), static_cast<float>(glyph.color.a) / 255.0f, glyph.color.with_alpha(255));
      }
      break;
    }
  }
}

}  // namespace kivo::terminal::grid_renderer
