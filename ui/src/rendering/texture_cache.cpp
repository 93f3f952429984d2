/*
 * Uploads each bitmap on first use and hands out its position in `entries_`, stamped with the
 * current frame. `end_frame` then erases stale entries, which shifts later positions.
 */
#include "rendering/texture_cache.h"

#include <algorithm>

namespace kivoui::rendering {

namespace {

// Compares control blocks, which also works once `a` has expired.
bool same_object(const std::weak_ptr<const scene::Bitmap>& a, const scene::SharedBitmap& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

std::size_t TextureCache::get(const scene::SharedBitmap& image, gpu::Device& device) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return same_object(e.image, image); });
  if (it == entries_.end()) {
    auto texture = device.create_texture(image->width, image->height);
    device.write_texture(*texture, 0, 0, image->width, image->height, image->pixels, 4 * image->width);
    entries_.push_back(Entry{gpu::TextureBindGroup{std::move(texture), sampler_}, image, 0});
    it = entries_.end() - 1;
  }
  it->last_used = frame_;
  return static_cast<std::size_t>(it - entries_.begin());
}

void TextureCache::end_frame() {
  // An entry last used in frame 5 survives until the call that ends frame 15, where 15 - 5 reaches
  // 10.
  std::erase_if(entries_, [&](const Entry& e) { return e.image.expired() || frame_ - e.last_used >= frames_kept; });
  ++frame_;
}

}  // namespace kivoui::rendering
