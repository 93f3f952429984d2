// Decoded images as the asset cache holds them: SVG documents, still bitmaps, animations, or
// bytes of no supported format (a successful decode, not an error).
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <variant>
#include <vector>

#include "assets/asset_cache.h"
#include "scene/primitives.h"

typedef struct _RsvgHandle RsvgHandle;

namespace kivoui::image_cache {

// A parsed SVG document, immutable once parsed.
class SvgDocument {
 public:
  SvgDocument(RsvgHandle* handle, float width, float height) : handle_(handle), width_(width), height_(height) {}
  ~SvgDocument();
  SvgDocument(const SvgDocument&) = delete;
  SvgDocument& operator=(const SvgDocument&) = delete;
  float width() const { return width_; }
  float height() const { return height_; }
  // Premultiplied RGBA at the given size, scaled by (width / w, height / h): a white shape's red
  // channel is then its coverage, which the icon pipeline reads.
  std::expected<scene::SharedBitmap, std::string> render(std::uint32_t width, std::uint32_t height) const;

 private:
  RsvgHandle* handle_;
  float width_, height_;
};

struct AnimationFrame {
  scene::SharedBitmap bitmap;
  std::uint32_t delay_ms = 0;
};

struct Animation {
  std::vector<AnimationFrame> frames;
  std::uint32_t total_ms = 0;
};
using SharedAnimation = std::shared_ptr<const Animation>;

struct ImageType {
  struct Unrecognized {};
  std::variant<std::shared_ptr<const SvgDocument>, scene::SharedBitmap, SharedAnimation, Unrecognized> value;
  // "ImageType::Svg", "ImageType::StaticBitmap", "ImageType::AnimatedBitmap", "ImageType::Unrecognized".
  const char* debug_name() const;
};

// Decoders refuse images above this many bytes of RGBA (checked before allocating).
inline constexpr std::uint64_t max_decoded_bytes = 536'870'912;

std::expected<ImageType, assets::AssetError> decode_image(std::span<const std::uint8_t> bytes);

}  // namespace kivoui::image_cache

namespace kivoui::assets {

template <>
struct Asset<image_cache::ImageType> {
  static std::expected<image_cache::ImageType, AssetError> try_from_bytes(std::span<const std::uint8_t> bytes) {
    return image_cache::decode_image(bytes);
  }
  static std::size_t size_in_bytes(const image_cache::ImageType& image);
};

}  // namespace kivoui::assets
