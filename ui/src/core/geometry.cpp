/*
 * Formats sizes through std::to_chars, so the text does not depend on the locale, and fixes the
 * byte size of both structs at compile time.
 */
#include "core/geometry.h"

#include <charconv>

namespace kivoui {

static_assert(sizeof(Vec2) == 8, "Vec2 is two 32-bit floats");
static_assert(sizeof(Rect) == 16, "Rect is two Vec2");

std::string to_string(Vec2 v, std::optional<int> precision) {
  auto number = [&](float value) {
    char buffer[64];
    auto result = precision ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, *precision)
                            : std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating zero; its end pointer gives the length.
    return std::string(buffer, result.ptr);
  };
  return number(v.x) + "x" + number(v.y);
}

}  // namespace kivoui
