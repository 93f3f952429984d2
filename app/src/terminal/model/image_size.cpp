/*
 * Decodes the whole image just to read its pixel size, passing on the decoder's message when that
 * fails and giving a fixed one when the result holds no usable bitmap.
 */
#include "terminal/model/image_size.h"

#include <variant>

#include "image_cache/image_type.h"

namespace kivo::terminal::model {

std::expected<kitty::ImagePixelSize, std::string> decoded_image_size(std::span<const std::uint8_t> bytes) {
    const auto decoded = kivoui::image_cache::decode_image(bytes);
    if (!decoded) return std::unexpected(decoded.error().display());
    if (const auto* still = std::get_if<kivoui::scene::SharedBitmap>(&decoded->value); still && *still) {
        return kitty::ImagePixelSize{(*still)->width, (*still)->height};
    }
    // An animation is sized by its first frame; without frames, or without a bitmap in the first,
    // it falls through to the error.
    if (const auto* animation = std::get_if<kivoui::image_cache::SharedAnimation>(&decoded->value);
        animation && *animation && !(*animation)->frames.empty() && (*animation)->frames.front().bitmap) {
        const auto& first = *(*animation)->frames.front().bitmap;
        return kitty::ImagePixelSize{first.width, first.height};
    }
    return std::unexpected(std::string("Could not retrieve image size from ImageType for Kitty PNG."));
}

}  // namespace kivo::terminal::model
