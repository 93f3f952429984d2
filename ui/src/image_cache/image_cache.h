// Decoded images rendered at the pixel sizes elements draw them: SVGs are rendered at the size,
// bitmaps and animations resized with a fit rule. Each rendering is kept, per source and size,
// until the source is stored again or evicted. A singleton model; `load` runs on the UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <variant>

#include "assets/asset_cache.h"
#include "image_cache/image_type.h"

namespace kivoui::image_cache {

enum class ImageFit : std::uint8_t { Cover = 0, Contain = 1, Stretch = 2 };

// What the cache hands out, shared by reference count.
using CachedImage = std::variant<scene::SharedBitmap, SharedAnimation>;

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Size&) const = default;
};

// The largest size with the image's aspect ratio inside (Contain) or around (Cover) the target;
// each side at least 1, a side past 32 bits saturates and the other follows by the same factor.
Size fitted_size(Size image, Size target, ImageFit fit);
// Resizes (linear filter) to the target with the fit; Cover crops the centre to the target.
scene::SharedBitmap resize(const scene::Bitmap& bitmap, Size target, ImageFit fit);

class ImageCache {
 public:
  assets::AssetState<CachedImage> load(const assets::AssetSource& source, Size size, ImageFit fit, bool original,
                                       std::optional<std::uint32_t> max_texture_dimension, assets::AssetCache& assets);
  void remove_asset(const assets::AssetSource& source);
  std::size_t rendering_count() const;

 private:
  struct SizeHash {
    std::size_t operator()(const Size& s) const { return (std::size_t{s.width} << 32) ^ s.height; }
  };
  mutable std::shared_mutex lock_;
  std::unordered_map<std::uint64_t, std::unordered_map<Size, CachedImage, SizeHash>> renderings_;
};

}  // namespace kivoui::image_cache
