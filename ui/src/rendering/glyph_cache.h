// Where each rasterised glyph sits in the glyph atlas.
//
// Keyed by glyph key, scale and sub-pixel variant; on a miss the glyph is rasterised through the
// font layer, packed with a shelf allocator into a growing list of 1024 x 1024 textures and
// uploaded. Nothing is evicted except by a full reset when the scene's glyph rendering mode
// changes. UI thread only (touched during `Renderer::render`).
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "fonts/types.h"
#include "rendering/gpu/errors.h"
#include "rendering/gpu/gl/device.h"

namespace kivoui::rendering {

struct AtlasAllocation {
  std::size_t atlas_index = 0;
  std::array<float, 4> uv{};             // s0, t0, s1, t1
  std::array<std::int32_t, 4> region{};  // x0, y0, x1, y1 in texels
};

// Shelf packing with one-texel gaps; a full texture rolls over to the next one.
class GlyphAtlas {
 public:
  static constexpr std::int32_t atlas_size = 1024;
  std::expected<AtlasAllocation, gpu::AtlasError> allocate(std::int32_t width, std::int32_t height);
  std::size_t current_index() const { return current_index_; }

 private:
  std::size_t current_index_ = 0;
  std::int32_t width_ = atlas_size, height_ = atlas_size;
  std::int32_t x_ = 0, y_ = 0, row_height_ = 0;
};

// The two font-layer operations a cache miss needs; supplied by the window.
struct GlyphRasterServices {
  std::function<std::expected<fonts::RasterBounds, fonts::FontError>(const fonts::GlyphKey&, float scale,
                                                                      std::uint8_t mode)>
      raster_bounds;
  std::function<std::expected<fonts::RasterizedGlyph, fonts::FontError>(
      const fonts::GlyphKey&, float scale, std::uint8_t variant, std::uint8_t mode, std::uint8_t raster_format)>
      rasterize;
};

struct GlyphEntry {
  std::array<float, 4> uv{};
  std::array<std::int32_t, 4> region{};
  fonts::RectF raster_bounds;
  std::size_t atlas_index = 0;
  bool is_color = false;
};

struct GlyphCacheKey {
  fonts::GlyphKey glyph;
  float scale = 0;
  std::uint8_t variant = 0;
  bool operator==(const GlyphCacheKey& o) const;
};

struct GlyphCacheKeyHash {
  std::size_t seed;
  std::size_t operator()(const GlyphCacheKey& k) const;
};

class GlyphCache {
 public:
  // Found entry; `Empty` for a glyph without pixels; `TooLarge` for one no atlas texture can hold;
  // the error's text otherwise.
  struct Empty {};
  struct TooLarge {
    std::int32_t width, height;
  };
  using Lookup = std::variant<GlyphEntry, Empty, TooLarge, std::string>;

  struct AtlasTexture {
    gpu::TextureBindGroup bind_group;
  };

  explicit GlyphCache(std::shared_ptr<gpu::Sampler> sampler, std::uint8_t mode);

  // A new mode releases every cached glyph and the atlas textures that hold any.
  void set_mode(std::uint8_t mode);
  Lookup get(const fonts::GlyphKey& key, float scale, std::uint8_t variant, gpu::Device& device,
             const GlyphRasterServices& services);

  const std::vector<AtlasTexture>& atlas_textures() const { return atlas_textures_; }
  // The atlas texture of `index`, made now with any before it that are not made yet.
  const gpu::TextureBindGroup& atlas(std::size_t index, gpu::Device& device);
  std::size_t size() const { return entries_.size(); }

 private:
  void reset();

  std::shared_ptr<gpu::Sampler> sampler_;
  std::vector<AtlasTexture> atlas_textures_;
  std::unordered_map<GlyphCacheKey, GlyphEntry, GlyphCacheKeyHash> entries_;
  GlyphAtlas allocator_;
  std::uint8_t mode_;
};

}  // namespace kivoui::rendering
