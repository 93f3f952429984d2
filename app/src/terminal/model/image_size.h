// An encoded image's size in pixels as the interface's image decoder reads it (the terminal core
// takes it to size kitty PNGs, which it cannot decode itself).
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "terminal/model/kitty/kitty_image.h"

namespace kivo::terminal::model {

std::expected<kitty::ImagePixelSize, std::string> decoded_image_size(std::span<const std::uint8_t> bytes);

}  // namespace kivo::terminal::model
