// The byte format that wraps bare pixels (as terminal programs send them) so they can be stored
// as raw assets and decoded like any image:
//   "kivo-img:" ("rgb" | "rgba") ":" width ":" height ":" pixels
// with width x height pixels, rows from the top, no padding.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace kivoui::assets {

inline constexpr std::string_view custom_image_prefix = "kivo-img:";

struct CustomImageError {
  struct ExpectedBytesMismatch {
    std::uint64_t expected;
    std::uint64_t actual;
  };
  struct InvalidHeaderField {
    std::string field;
    std::string value;
  };
  struct MissingHeaderField {
    std::string field;
  };
  struct MissingPrefix {};
  std::variant<ExpectedBytesMismatch, InvalidHeaderField, MissingHeaderField, MissingPrefix> value;
  std::string display() const;
};

struct CustomImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool has_alpha = false;
  std::span<const std::uint8_t> pixels;  // into the decoded bytes
};

std::string custom_image_header(std::uint32_t width, std::uint32_t height, bool has_alpha);
std::expected<std::vector<std::uint8_t>, CustomImageError> encode_custom_image(std::vector<std::uint8_t> pixels,
                                                                                std::uint32_t width,
                                                                                std::uint32_t height, bool has_alpha);
// Reads bytes that begin with the prefix (the caller checks it).
std::expected<CustomImage, CustomImageError> decode_custom_image(std::span<const std::uint8_t> bytes);

}  // namespace kivoui::assets
