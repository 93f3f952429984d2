// Logical window geometry shared by the whole framework.
//
// Coordinates are logical pixels, 32-bit floats; the window's scale factor is applied only when a
// scene is drawn. A rectangle is its minimum (top-left) and maximum (bottom-right) corner.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace kivoui {

struct Vec2 {
  float x = 0;
  float y = 0;

  friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend constexpr Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
  friend constexpr bool operator==(Vec2, Vec2) = default;

  constexpr Vec2 max(Vec2 o) const { return {std::max(x, o.x), std::max(y, o.y)}; }
  constexpr Vec2 min(Vec2 o) const { return {std::min(x, o.x), std::min(y, o.y)}; }
  // Per-axis clamp between lo and hi (lo wins when they cross).
  constexpr Vec2 clamp(Vec2 lo, Vec2 hi) const { return min(hi).max(lo); }
};

// "100x20.5": each number in its shortest form that reads back the same, or with `precision`
// decimals for both; the form trace logs of sizes use.
std::string to_string(Vec2 v, std::optional<int> precision = std::nullopt);

inline constexpr float infinity = std::numeric_limits<float>::infinity();
inline constexpr float epsilon = std::numeric_limits<float>::epsilon();

enum class Axis { horizontal, vertical };

constexpr float along(Vec2 v, Axis axis) { return axis == Axis::horizontal ? v.x : v.y; }
constexpr float across(Vec2 v, Axis axis) { return axis == Axis::horizontal ? v.y : v.x; }
constexpr void set_along(Vec2& v, Axis axis, float value) { (axis == Axis::horizontal ? v.x : v.y) = value; }
constexpr Vec2 from_axes(Axis axis, float along_value, float across_value) {
  return axis == Axis::horizontal ? Vec2{along_value, across_value} : Vec2{across_value, along_value};
}
constexpr Axis other(Axis axis) { return axis == Axis::horizontal ? Axis::vertical : Axis::horizontal; }

struct Rect {
  Vec2 min;
  Vec2 max;

  static constexpr Rect from_origin_size(Vec2 origin, Vec2 size) { return {origin, origin + size}; }

  constexpr Vec2 origin() const { return min; }
  constexpr Vec2 size() const { return max - min; }
  constexpr float width() const { return max.x - min.x; }
  constexpr float height() const { return max.y - min.y; }
  constexpr bool is_empty() const { return !(max.x > min.x && max.y > min.y); }

  // Half-open on the maximum edges so adjacent rectangles never both contain a point.
  constexpr bool contains(Vec2 p) const { return p.x >= min.x && p.x < max.x && p.y >= min.y && p.y < max.y; }
  constexpr bool intersects(const Rect& o) const {
    return min.x < o.max.x && o.min.x < max.x && min.y < o.max.y && o.min.y < max.y;
  }
  constexpr Rect intersection(const Rect& o) const {
    Rect r{min.max(o.min), max.min(o.max)};
    if (r.max.x < r.min.x) r.max.x = r.min.x;
    if (r.max.y < r.min.y) r.max.y = r.min.y;
    return r;
  }
  constexpr Rect translated(Vec2 by) const { return {min + by, max + by}; }
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace kivoui
