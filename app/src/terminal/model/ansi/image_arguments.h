// Arguments of the OSC 1337 inline-image commands ("File=name=...;width=50%;inline=1:<data>").
#pragma once

#include <span>
#include <string_view>

#include "terminal/model/ansi/handler_types.h"

namespace kivo::terminal::model::ansi {

// Reads every parameter of the command (the "1337" included); unknown keys are ignored.
ImageArguments parse_image_arguments(std::span<const std::string_view> params);
ImageDimension parse_image_dimension(std::string_view value);

}  // namespace kivo::terminal::model::ansi
