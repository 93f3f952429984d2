/*
 * Finds or makes the atlas place of a glyph. A lookup goes from the hash map to the font services,
 * then to the shelf allocator, then to a texture upload, and the finished entry is stored for the
 * next request. The map, the allocator and the texture list belong together: an entry's atlas
 * index refers to the texture list, and the allocator decides which index comes next. A mode
 * change therefore starts the map and the allocator afresh in one step.
 */
#include "rendering/glyph_cache.h"

#include <bit>
#include <cmath>
#include <random>

namespace kivoui::rendering {

namespace {

// NaN counts as equal to NaN here, so a key holding one can be found again instead of adding a new
// entry at each lookup.
bool same_float(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// Must agree with `same_float`: floats that compare equal have to give the same bits. All NaN
// patterns therefore collapse into one value.
std::size_t float_bits(float f) {
  if (std::isnan(f)) return 0x7fc00000u;
  if (f == 0.0f) return 0;  // +0 and -0 are equal, so they hash alike
  return std::bit_cast<std::uint32_t>(f);
}

std::size_t random_seed() {
  // The engine is seeded once per thread; later calls just draw the next number, so each new map
  // gets its own seed.
  static thread_local std::mt19937_64 engine{std::random_device{}()};
  return static_cast<std::size_t>(engine());
}

// The result depends on the order of the calls, so the same values in swapped fields generally
// hash differently.
std::size_t mix(std::size_t h, std::size_t v) { return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2)); }

}  // namespace

bool GlyphCacheKey::operator==(const GlyphCacheKey& o) const {
  return glyph.font_id == o.glyph.font_id && glyph.glyph_id == o.glyph.glyph_id &&
         same_float(glyph.font_size, o.glyph.font_size) && same_float(scale, o.scale) && variant == o.variant;
}

// Folds in the same five fields that `operator==` compares. A field added to the comparison can be
// left out here at the cost of collisions, but one hashed and not compared would break lookups.
std::size_t GlyphCacheKeyHash::operator()(const GlyphCacheKey& k) const {
  std::size_t h = seed;
  h = mix(h, k.glyph.font_id);
  h = mix(h, k.glyph.glyph_id);
  h = mix(h, float_bits(k.glyph.font_size));
  h = mix(h, float_bits(k.scale));
  return mix(h, k.variant);
}

std::expected<AtlasAllocation, gpu::AtlasError> GlyphAtlas::allocate(std::int32_t w, std::int32_t h) {
  while (true) {
    // A size rejected here would not fit an empty texture either, so this check also ensures that
    // the loop ends after at most one rollover. The height limit is strict: 1024 wide passes, 1024
    // high does not.
    if (w > width_ || h >= height_) return std::unexpected(gpu::AtlasError::ItemTooLarge);
    bool full = false;
    if (x_ + w > width_ || height_ - y_ <= h) {
      // The next shelf starts one texel below the tallest glyph of this one: after a first glyph
      // 12 high, at y = 13.
      const std::int32_t next_row = y_ + row_height_ + 1;
      if (height_ - next_row <= 0) full = true;
      else {
        y_ = next_row;
        x_ = 0;
        row_height_ = 0;
      }
    }
    // Repeats the test because the new shelf may have too little height left for the glyph.
    if (!full && (x_ + w > width_ || height_ - y_ <= h)) full = true;
    if (full) {
      // The space left in the old texture is given up; later glyphs go to the new index.
      ++current_index_;
      width_ = height_ = atlas_size;
      x_ = y_ = row_height_ = 0;
      continue;
    }
    AtlasAllocation a;
    a.atlas_index = current_index_;
    a.region = {x_, y_, x_ + w, y_ + h};
    const float fw = static_cast<float>(width_), fh = static_cast<float>(height_);
    const float s0 = static_cast<float>(x_) / fw, t0 = static_cast<float>(y_) / fh;
    a.uv = {s0, t0, s0 + static_cast<float>(w) / fw, t0 + static_cast<float>(h) / fh};
    // The extra texel is the gap to the right neighbour: a 10 x 12 glyph at the origin takes x 0
    // to 10 and the next one starts at x = 11. The gap is not part of the region or the uv.
    x_ += w + 1;
    row_height_ = std::max(row_height_, h);
    return a;
  }
}

GlyphCache::GlyphCache(std::shared_ptr<gpu::Sampler> sampler, std::uint8_t mode)
    : sampler_(std::move(sampler)), entries_(0, GlyphCacheKeyHash{random_seed()}), mode_(mode) {}

void GlyphCache::reset() {
  // Atlases that never took a glyph hold no texels and are kept: the window makes the first one
  // before its first frame, whose scene then sets the mode, and making it again there cost that
  // frame about 3 ms.
  if (!entries_.empty()) atlas_textures_.clear();
  // The map is replaced together with its hasher, so the new seed applies to an empty table. The
  // allocator restarts at index 0, which matches both a cleared texture list and a kept, unused
  // one.
  entries_ = decltype(entries_)(0, GlyphCacheKeyHash{random_seed()});
  allocator_ = GlyphAtlas{};
}

void GlyphCache::set_mode(std::uint8_t mode) {
  if (mode == mode_) return;
  // `reset` runs before the new mode is stored; entries carry no mode, so none from the old mode
  // may remain.
  reset();
  mode_ = mode;
}

const gpu::TextureBindGroup& GlyphCache::atlas(std::size_t index, gpu::Device& device) {
  // Fills the list up to `index`, so positions in it equal the allocator's indices. The returned
  // reference points into the vector and is invalid once the list grows or is cleared.
  while (atlas_textures_.size() <= index) {
    auto texture = device.create_texture(GlyphAtlas::atlas_size, GlyphAtlas::atlas_size);
    atlas_textures_.push_back(AtlasTexture{gpu::TextureBindGroup{std::move(texture), sampler_}});
  }
  return atlas_textures_[index].bind_group;
}

GlyphCache::Lookup GlyphCache::get(const fonts::GlyphKey& key, float scale, std::uint8_t variant,
                                   gpu::Device& device, const GlyphRasterServices& services) {
  // The mode is not part of the key, because `set_mode` empties the map whenever it changes.
  const GlyphCacheKey cache_key{key, scale, variant};
  if (auto it = entries_.find(cache_key); it != entries_.end()) return it->second;

  auto bounds = services.raster_bounds(key, scale, mode_);
  if (!bounds) return bounds.error().message;
  // Empty results and errors are returned without being stored, so the same request asks the font
  // services again next time.
  if (bounds->width() == 0 && bounds->height() == 0) return Empty{};

  // Raster format 0: four bytes per texel, coverage repeated in every channel.
  auto glyph = services.rasterize(key, scale, variant, mode_, 0);
  if (!glyph) return glyph.error().message;

  auto allocation = allocator_.allocate(glyph->width, glyph->height);
  // The allocator keeps its position on this error, so an oversized glyph does not disturb the
  // packing of later ones.
  if (!allocation && allocation.error() == gpu::AtlasError::ItemTooLarge) return TooLarge{glyph->width, glyph->height};
  if (!allocation) return gpu::display(allocation.error());

  const auto& region = allocation->region;
  // `atlas` creates the texture first if the allocator has just rolled over. The last argument is
  // the row length in bytes: 40 for a glyph 10 texels wide.
  device.write_texture(*atlas(allocation->atlas_index, device).texture, static_cast<std::uint32_t>(region[0]),
                       static_cast<std::uint32_t>(region[1]), static_cast<std::uint32_t>(region[2] - region[0]),
                       static_cast<std::uint32_t>(region[3] - region[1]), glyph->data,
                       static_cast<std::uint32_t>(4 * glyph->width));

  GlyphEntry entry;
  entry.uv = allocation->uv;
  entry.region = region;
  entry.raster_bounds = {static_cast<float>(bounds->min_x), static_cast<float>(bounds->min_y),
                         static_cast<float>(bounds->max_x), static_cast<float>(bounds->max_y)};
  entry.atlas_index = allocation->atlas_index;
  entry.is_color = glyph->is_color;
  // Stored after the upload, so an entry found by a later lookup refers to texels already written.
  entries_.emplace(cache_key, entry);
  return entry;
}

}  // namespace kivoui::rendering
