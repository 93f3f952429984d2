// The framework's colour is the core library's 8-bit RGBA colour.
#pragma once

#include "ui/color/color.h"

namespace kivoui {

using Color = kivo_core::ui::color::Color;

}  // namespace kivoui
