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
  // Parameter: the weight of each arm from the centre, two bits each (up, right, down, left):
  // 0 none, 1 light, 2 heavy.
  Lines = 7,
  // As `Lines`, with 1 a single and 2 a double line.
  DoubleLines = 8,
  // Parameter: bit 0 vertical, bit 1 heavy, bits 2 and 3 the number of dashes.
  Dashes = 9,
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

// Arms of U+2500..U+254B as up, right, down, left digits; the dashed lines (U+2504..U+250B) are
// classified on their own.
constexpr std::array<std::string_view, 0x4C> line_arms{
    "0101", "0202", "1010", "2020", "", "", "", "", "", "", "", "",  // U+2500
    "0110", "0210", "0120", "0220", "0011", "0012", "0021", "0022",  // U+250C
    "1100", "1200", "2100", "2200", "1001", "1002", "2001", "2002",  // U+2514
    "1110", "1210", "2110", "1120", "2120", "2210", "1220", "2220",  // U+251C
    "1011", "1012", "2011", "1021", "2021", "2012", "1022", "2022",  // U+2524
    "0111", "0112", "0211", "0212", "0121", "0122", "0221", "0222",  // U+252C
    "1101", "1102", "1201", "1202", "2101", "2102", "2201", "2202",  // U+2534
    "1111", "1112", "1211", "1212", "2111", "1121", "2121", "2112",  // U+253C
    "2211", "1122", "1221", "2212", "1222", "2122", "2221", "2222",  // U+2544
};
// U+2550..U+256C, 1 single and 2 double.
constexpr std::array<std::string_view, 0x1D> double_line_arms{
    "0202", "2020", "0210", "0120", "0220", "0012", "0021", "0022",  // U+2550
    "1200", "2100", "2200", "1002", "2001", "2002", "1210", "2120",  // U+2558
    "2220", "1012", "2021", "2022", "0212", "0121", "0222", "1202",  // U+2560
    "2101", "2202", "1212", "2121", "2222",                          // U+2568
};
// U+2574..U+257F: half lines.
constexpr std::array<std::string_view, 12> half_line_arms{"0001", "1000", "0100", "0010", "0002", "2000",
                                                          "0200", "0020", "0201", "1020", "0102", "2010"};

constexpr std::uint8_t pack_arms(std::string_view digits) {
  std::uint8_t arms = 0;
  for (std::size_t i = 0; i < 4; ++i) arms = static_cast<std::uint8_t>(arms | (digits[i] - '0') << (2 * i));
  return arms;
}

constexpr StretchableClass dashes(bool vertical, bool heavy, std::uint8_t count) {
  return make_class(Dashes, static_cast<std::uint8_t>((vertical ? 1 : 0) | (heavy ? 2 : 0) | count << 2));
}

// Where the record's parts are cut, in whole device pixels: cells that share an edge round it
// the same way, so their parts meet without a seam and no edge is blended half-covered.
struct DeviceBox {
  float left, top, right, bottom;
  float width() const { return right - left; }
  float height() const { return bottom - top; }
  // The start of a stroke `thickness` wide centred in [from, to).
  static float centred(float from, float to, float thickness) { return from + std::floor((to - from - thickness) / 2); }
};

enum Arm : std::uint8_t { Up = 0, RightArm = 1, Down = 2, LeftArm = 3 };
std::uint8_t arm(std::uint8_t arms, Arm which) { return (arms >> (2 * which)) & 3; }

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
  // Box drawing: the dashed lines, then the lines made of arms. Arcs and diagonals come from
  // the font.
  if (c >= 0x2504 && c <= 0x250B) {
    const auto i = static_cast<std::uint8_t>(c - 0x2504);
    return dashes((i & 2) != 0, (i & 1) != 0, i < 4 ? 3 : 4);
  }
  if (c >= 0x254C && c <= 0x254F) {
    const auto i = static_cast<std::uint8_t>(c - 0x254C);
    return dashes((i & 2) != 0, (i & 1) != 0, 2);
  }
  if (c >= 0x2500 && c <= 0x254B) return make_class(Lines, pack_arms(line_arms[c - 0x2500]));
  if (c >= 0x2550 && c <= 0x256C) return make_class(DoubleLines, pack_arms(double_line_arms[c - 0x2550]));
  if (c >= 0x2574 && c <= 0x257F) return make_class(Lines, pack_arms(half_line_arms[c - 0x2574]));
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

namespace {

// Light and heavy lines: each arm runs from the cell's edge into the centre, far enough to cover
// the widest crossing stroke, so corners and crossings are closed.
void draw_lines(const DeviceBox& box, std::uint8_t arms, float light, const auto& put) {
  const auto thickness = [&](std::uint8_t weight) { return weight == 0 ? 0.0f : weight == 1 ? light : 2 * light; };
  const auto column = [&](float t) { return DeviceBox::centred(box.left, box.right, t); };
  const auto row = [&](float t) { return DeviceBox::centred(box.top, box.bottom, t); };
  const float across = std::max(thickness(arm(arms, LeftArm)), thickness(arm(arms, RightArm)));
  const float along = std::max(thickness(arm(arms, Up)), thickness(arm(arms, Down)));
  if (const float t = thickness(arm(arms, Up)); t > 0) {
    const float end = across > 0 ? row(across) + across : row(t) + t;
    put(column(t), box.top, column(t) + t, end);
  }
  if (const float t = thickness(arm(arms, Down)); t > 0) {
    put(column(t), across > 0 ? row(across) : row(t), column(t) + t, box.bottom);
  }
  if (const float t = thickness(arm(arms, LeftArm)); t > 0) {
    const float end = along > 0 ? column(along) + along : column(t) + t;
    put(box.left, row(t), end, row(t) + t);
  }
  if (const float t = thickness(arm(arms, RightArm)); t > 0) {
    put(along > 0 ? column(along) : column(t), row(t), box.right, row(t) + t);
  }
}

// Single and double lines. A double line is two light strokes a stroke apart. Where a stroke
// meets a double line across it, it stops at the near stroke when an arm continues on its side
// (the inner corner) and runs to the far one otherwise (the outer corner); a single line across
// is crossed, and a single line with both its arms runs through.
void draw_double_lines(const DeviceBox& box, std::uint8_t arms, float t, const auto& put) {
  struct Strokes {
    std::uint8_t kind = 0;  // 0 none, 1 single, 2 double
    float first = 0, second = 0;  // the strokes' starts; equal for a single line
    float near_edge() const { return first; }
    float far_edge(float t) const { return second + t; }
  };
  const auto strokes = [&](std::uint8_t kind, float from, float to) {
    Strokes s{kind, 0, 0};
    if (kind == 2) {
      s.first = DeviceBox::centred(from, to, 3 * t);
      s.second = s.first + 2 * t;
    } else {
      s.first = s.second = DeviceBox::centred(from, to, t);
    }
    return s;
  };
  const std::uint8_t up = arm(arms, Up), right = arm(arms, RightArm), down = arm(arms, Down), left = arm(arms, LeftArm);
  const Strokes vertical = strokes(std::max(up, down), box.left, box.right);
  const Strokes horizontal = strokes(std::max(left, right), box.top, box.bottom);

  // One stroke along an axis: [start, start + t) across it, its two arms along it. `before` and
  // `after` are the arms on its two sides (up, down) of the other axis; `stops` whether an arm
  // continues on this stroke's side.
  const auto stroke = [&](float start, bool has_before, bool has_after, const Strokes& other, bool stops, bool full,
                          float lo, float hi, auto&& place) {
    if (full) {
      place(start, lo, hi);
      return;
    }
    float before_end, after_start;
    if (other.kind == 0) {
      const float centre = DeviceBox::centred(lo, hi, t);
      before_end = centre + t;
      after_start = centre;
    } else if (other.kind == 1) {
      before_end = other.far_edge(t);
      after_start = other.near_edge();
    } else {
      before_end = stops ? other.near_edge() : other.far_edge(t);
      after_start = stops ? other.far_edge(t) : other.near_edge();
    }
    if (has_before) place(start, lo, before_end);
    if (has_after) place(start, after_start, hi);
  };
  const auto vertical_at = [&](float x, float y0, float y1) { put(x, y0, x + t, y1); };
  const auto horizontal_at = [&](float y, float x0, float x1) { put(x0, y, x1, y + t); };
  if (vertical.kind == 1) {
    stroke(vertical.first, up, down, horizontal, left && right, up && down, box.top, box.bottom, vertical_at);
  } else if (vertical.kind == 2) {
    stroke(vertical.first, up, down, horizontal, left, false, box.top, box.bottom, vertical_at);
    stroke(vertical.second, up, down, horizontal, right, false, box.top, box.bottom, vertical_at);
  }
  if (horizontal.kind == 1) {
    stroke(horizontal.first, left, right, vertical, up && down, left && right, box.left, box.right, horizontal_at);
  } else if (horizontal.kind == 2) {
    stroke(horizontal.first, left, right, vertical, up, false, box.left, box.right, horizontal_at);
    stroke(horizontal.second, left, right, vertical, down, false, box.left, box.right, horizontal_at);
  }
}

}  // namespace

void draw_stretchable_glyph(const StretchableGlyph& glyph, kivoui::scene::Scene& scene, ShapeBitmaps& shapes) {
  const Rect r = glyph.rect;
  const Vec2 size = r.size();
  const auto kind = static_cast<Kind>(glyph.glyph_class & 0xFF);
  const std::uint8_t parameter = static_cast<std::uint8_t>(glyph.glyph_class >> 8);
  const float scale = scene.scale_factor();
  const DeviceBox box{std::round(r.min.x * scale), std::round(r.min.y * scale), std::round(r.max.x * scale),
                      std::round(r.max.y * scale)};
  // A part given in device pixels.
  const auto put_in = [&](Rgba color) {
    return [&scene, scale, color](float x0, float y0, float x1, float y1) {
      if (x1 > x0 && y1 > y0) {
        scene.draw_rect_without_hit_recording(Rect{{x0 / scale, y0 / scale}, {x1 / scale, y1 / scale}})
            .with_background(color);
      }
    };
  };
  const auto put = put_in(glyph.color);
  const auto eighths_of = [&](float length) { return std::round(length * static_cast<float>(parameter) / 8.0f); };
  // Lines a pixel thin at small sizes, thicker in proportion to the cell.
  const float light = std::max(1.0f, std::round(box.width() / 8.0f));
  switch (kind) {
    case Upper: put(box.left, box.top, box.right, box.top + eighths_of(box.height())); break;
    case Lower: put(box.left, box.bottom - eighths_of(box.height()), box.right, box.bottom); break;
    case Left: put(box.left, box.top, box.left + eighths_of(box.width()), box.bottom); break;
    case Right: put(box.right - eighths_of(box.width()), box.top, box.right, box.bottom); break;
    case Quadrants: {
      const float mid_x = box.left + std::floor(box.width() / 2), mid_y = box.top + std::floor(box.height() / 2);
      if (parameter & UL) put(box.left, box.top, mid_x, mid_y);
      if (parameter & UR) put(mid_x, box.top, box.right, mid_y);
      if (parameter & LL) put(box.left, mid_y, mid_x, box.bottom);
      if (parameter & LR) put(mid_x, mid_y, box.right, box.bottom);
      break;
    }
    case Shade: {
      Rgba color = glyph.color;
      color.a = static_cast<std::uint8_t>(static_cast<unsigned>(color.a) * parameter / 4);
      put_in(color)(box.left, box.top, box.right, box.bottom);
      break;
    }
    case Lines: draw_lines(box, parameter, light, put); break;
    case DoubleLines: draw_double_lines(box, parameter, light, put); break;
    case Dashes: {
      const bool vertical = parameter & 1;
      const float t = (parameter & 2) ? 2 * light : light;
      const int count = parameter >> 2;
      const float lo = vertical ? box.top : box.left, hi = vertical ? box.bottom : box.right;
      const float across = vertical ? DeviceBox::centred(box.left, box.right, t) : DeviceBox::centred(box.top, box.bottom, t);
      for (int i = 0; i < count; ++i) {
        const float from = lo + std::floor((hi - lo) * static_cast<float>(i) / static_cast<float>(count));
        const float to = lo + std::floor((hi - lo) * static_cast<float>(i + 1) / static_cast<float>(count));
        // The gap is split across the dash's two ends so that dashes line up from cell to cell.
        const float gap = std::max(1.0f, std::round((to - from) / 3));
        const float a = from + std::floor(gap / 2), b = to - (gap - std::floor(gap / 2));
        if (vertical) {
          put(across, a, across + t, b);
        } else {
          put(a, across, b, across + t);
        }
      }
      break;
    }
    case Shape: {
      if (parameter >= shape_assets.size()) break;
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
