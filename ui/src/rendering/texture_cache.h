// One GPU texture per live image, released once the image is gone or undrawn for 10 frames.
//
// Entries are found by the identity of the shared pixel data, not by equal pixels. Indices that
// `get` returns hold until the next `end_frame`, so layer data is drawn in the frame that built
// it. UI thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "rendering/gpu/gl/device.h"
#include "scene/primitives.h"

namespace kivoui::rendering {

class TextureCache {
 public:
  static constexpr std::size_t frames_kept = 10;

  explicit TextureCache(std::shared_ptr<gpu::Sampler> sampler) : sampler_(std::move(sampler)) {}

  std::size_t get(const scene::SharedBitmap& image, gpu::Device& device);
  void end_frame();

  std::size_t size() const { return entries_.size(); }
  const gpu::TextureBindGroup& bind_group(std::size_t index) const { return entries_[index].bind_group; }
  std::size_t frame() const { return frame_; }

 private:
  struct Entry {
    gpu::TextureBindGroup bind_group;
    std::weak_ptr<const scene::Bitmap> image;
    std::size_t last_used = 0;
  };
  std::shared_ptr<gpu::Sampler> sampler_;
  std::vector<Entry> entries_;
  std::size_t frame_ = 0;
};

}  // namespace kivoui::rendering
