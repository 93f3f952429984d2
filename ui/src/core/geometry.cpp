#include "core/geometry.h"

namespace kivoui {

static_assert(sizeof(Vec2) == 8, "Vec2 is two 32-bit floats");
static_assert(sizeof(Rect) == 16, "Rect is two Vec2");

}  // namespace kivoui
