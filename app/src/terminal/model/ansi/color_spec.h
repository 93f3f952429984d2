// X11 colour specifications as OSC 4/10/11/12 carry them: "#rgb" forms and "rgb:r/g/b".
#pragma once

#include <optional>
#include <string_view>

#include "terminal/model/ansi/handler_types.h"

namespace kivo::terminal::model::ansi {

std::optional<Rgb> parse_color_spec(std::string_view text);

}  // namespace kivo::terminal::model::ansi
