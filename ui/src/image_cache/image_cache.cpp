/*
 * Turns decoded images into bitmaps or animations of a requested size and remembers the results. A
 * load first asks the asset cache for the decoded image and passes on any state other than loaded.
 * It then settles on a target size, looks for a stored rendering under the source's hash and that
 * target, and otherwise renders and stores one. Bitmaps that already have the target size are
 * handed out without being stored. The lock guards the stored renderings and is not held while
 * pixels are produced.
 */
#include "image_cache/image_cache.h"

#include <cmath>
#include <limits>

#include <stb_image_resize.h>

namespace kivoui::image_cache {

namespace {

using assets::AssetError;
using State = assets::AssetState<CachedImage>;

State failed(std::string message) {
  return State{State::FailedToLoad{std::make_shared<const AssetError>(AssetError{std::move(message), {}})}};
}

// Rounds to a pixel count of at least 1, so 0.3 gives 1 and 1.5 gives 2. The negated comparison
// also sends NaN to 1, and large values saturate before the cast, which would be undefined for
// them.
std::uint32_t side(double v) {
  if (!(v >= 1)) return 1;
  if (v >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(std::round(v));
}

Size scaled(Size image, double r) {
  const double w = image.width * r, h = image.height * r;
  // Past 32 bits the long side saturates and the other is scaled by the same factor.
  if (w > 4294967295.0) return {std::numeric_limits<std::uint32_t>::max(), side(h * (4294967295.0 / w))};
  if (h > 4294967295.0) return {side(w * (4294967295.0 / h)), std::numeric_limits<std::uint32_t>::max()};
  return {side(w), side(h)};
}

// Fits the image to a square of side m. With Contain, 4000x2000 and m 1000 give ratios 0.25 and
// 0.5; the smaller one yields 1000x500.
Size target_within(Size image, std::uint32_t m, ImageFit fit) {
  if (fit == ImageFit::Stretch) return {m, m};
  const double rw = double(m) / image.width, rh = double(m) / image.height;
  return scaled(image, fit == ImageFit::Cover ? std::max(rw, rh) : std::min(rw, rh));
}

// Scales to exactly the given size, whatever that does to the proportions. Pixels are tightly
// packed RGBA (stride 0) with straight alpha in channel 3; with no premultiplied flag the resizer
// weights colours by alpha, so transparent pixels do not tint their neighbours.
scene::SharedBitmap resize_exact(const scene::Bitmap& b, Size to) {
  auto out = std::make_shared<scene::Bitmap>();
  out->width = to.width;
  out->height = to.height;
  out->pixels.resize(std::size_t{to.width} * to.height * 4);
  stbir_resize_uint8_generic(b.pixels.data(), static_cast<int>(b.width), static_cast<int>(b.height), 0,
                             out->pixels.data(), static_cast<int>(to.width), static_cast<int>(to.height), 0, 4, 3, 0,
                             STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr);
  return out;
}

// Keeps one side of the target and derives the other from the document's proportions. For a
// 200x100 document and a 100x100 target, Contain keeps the width and gives 100x50, while Cover
// keeps the height and gives 200x100. Cover is not cropped here, unlike in resize.
std::expected<Size, std::string> svg_size(const SvgDocument& svg, Size target, ImageFit fit) {
  const float w = std::max(1.0f, std::round(svg.width())), h = std::max(1.0f, std::round(svg.height()));
  const float aspect = svg.width() / svg.height();
  Size chosen = target;
  if (fit != ImageFit::Stretch) {
    const float target_aspect = static_cast<float>(target.width) / static_cast<float>(target.height);
    const bool keep_height = fit == ImageFit::Cover ? target_aspect < aspect : !(target_aspect < aspect);
    // Rounding up keeps a very thin side from becoming 0.
    if (keep_height) chosen.width = static_cast<std::uint32_t>(std::ceil(static_cast<float>(target.height) * w / h));
    else chosen.height = static_cast<std::uint32_t>(std::ceil(static_cast<float>(target.width) * h / w));
  }
  // Catches a target with a zero side, which would otherwise reach the renderer.
  if (chosen.width == 0 || chosen.height == 0) return std::unexpected("Unable to fit SVG image to size");
  return chosen;
}

}  // namespace

// For Cover this is the size before cropping: 400x200 into 100x100 gives 200x100, whereas Contain
// gives 100x50.
Size fitted_size(Size image, Size target, ImageFit fit) {
  if (fit == ImageFit::Stretch) return target;
  const double rw = double(target.width) / image.width, rh = double(target.height) / image.height;
  return scaled(image, fit == ImageFit::Cover ? std::max(rw, rh) : std::min(rw, rh));
}

// Returns a new bitmap in each case, a plain copy if the size already matches. Contain may leave
// one side shorter than the target; no padding is added.
scene::SharedBitmap resize(const scene::Bitmap& b, Size target, ImageFit fit) {
  if (b.width == target.width && b.height == target.height) return std::make_shared<scene::Bitmap>(b);
  if (fit == ImageFit::Stretch) return resize_exact(b, target);
  const Size size = fitted_size({b.width, b.height}, target, fit);
  auto resized = resize_exact(b, size);
  if (fit == ImageFit::Contain) return resized;
  // Cover: crop the middle rows or columns down to the target.
  const Size crop{std::min(target.width, size.width), std::min(target.height, size.height)};
  // Compares the two aspect ratios by cross-multiplying, in 64 bits because the product of two
  // sides can exceed 32. For 200x100 cut to 100x100, 20000 is not below 10000, so columns are cut
  // and x0 is (200 - 100) / 2 = 50.
  const bool cut_rows = std::uint64_t{size.width} * target.height < std::uint64_t{target.width} * size.height;
  const std::uint32_t x0 = cut_rows ? 0 : (size.width - crop.width) / 2;
  const std::uint32_t y0 = cut_rows ? (size.height - crop.height) / 2 : 0;
  auto out = std::make_shared<scene::Bitmap>();
  out->width = crop.width;
  out->height = crop.height;
  out->pixels.resize(std::size_t{crop.width} * crop.height * 4);
  for (std::uint32_t y = 0; y < crop.height; ++y)
    std::copy_n(resized->pixels.begin() + static_cast<std::ptrdiff_t>((std::size_t{y0 + y} * size.width + x0) * 4),
                std::size_t{crop.width} * 4, out->pixels.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * crop.width * 4));
  return out;
}

// With original set, the size argument is ignored and the image's own dimensions are used, though
// the texture limit still applies. Failures are not stored, so a later call tries again.
State ImageCache::load(const assets::AssetSource& source, Size size, ImageFit fit, bool original,
                       std::optional<std::uint32_t> max_texture_dimension, assets::AssetCache& assets) {
  const std::uint64_t key = source.stable_hash();
  const auto decoded = assets.load_async<ImageType>(source);
  if (const auto* loading = std::get_if<assets::AssetState<ImageType>::Loading>(&decoded.value))
    return State{State::Loading{loading->handle}};
  if (std::holds_alternative<assets::AssetState<ImageType>::Evicted>(decoded.value)) return State{State::Evicted{}};
  if (const auto* f = std::get_if<assets::AssetState<ImageType>::FailedToLoad>(&decoded.value))
    return State{State::FailedToLoad{f->error}};
  const ImageType& image = *decoded.loaded();

  // The target size, and whether the decoded image can be handed out as it is.
  Size target = size;
  bool render = false;
  const auto* svg = std::get_if<std::shared_ptr<const SvgDocument>>(&image.value);
  const auto* still = std::get_if<scene::SharedBitmap>(&image.value);
  const auto* animation = std::get_if<SharedAnimation>(&image.value);
  // Must be known before any access to the first frame, which an empty animation does not have.
  const bool empty_animation = animation && (*animation)->frames.empty();
  if (original) {
    if (svg || empty_animation || std::holds_alternative<ImageType::Unrecognized>(image.value))
      return failed(std::string("Requested CacheOption::Original for ") +
                    (empty_animation ? "ImageType::AnimatedBitmap" : image.debug_name()) + ", which has no inherent size");
    const scene::Bitmap& first = still ? **still : *(*animation)->frames.front().bitmap;
    target = {first.width, first.height};
  } else {
    // Vector images, empty animations and unrecognized data have no pixels to hand out directly.
    // For the rest, rendering depends on whether the size differs, with the first frame standing
    // for the whole animation.
    render = !(still || (animation && !empty_animation));
    if (!render) {
      const scene::Bitmap& first = still ? **still : *(*animation)->frames.front().bitmap;
      render = first.width != target.width || first.height != target.height;
    }
  }
  if (max_texture_dimension && (target.width > *max_texture_dimension || target.height > *max_texture_dimension)) {
    // An image over the limit cannot be handed out as decoded, even if it matched the requested
    // size.
    render = true;
    target = target_within(target, *max_texture_dimension, fit);
  }

  {
    // Released before rendering, so slow work does not block other readers. Two threads may then
    // render the same entry, and the later one replaces the earlier.
    std::shared_lock lock(lock_);
    if (auto it = renderings_.find(key); it != renderings_.end())
      if (auto r = it->second.find(target); r != it->second.end()) return State{State::Loaded{std::make_shared<const CachedImage>(r->second)}};
  }

  CachedImage result;
  if (svg) {
    auto chosen = svg_size(**svg, target, fit);
    if (!chosen) return failed(chosen.error());
    auto rendered = (*svg)->render(chosen->width, chosen->height);
    if (!rendered) return failed(rendered.error());
    result = *rendered;
  } else if (still) {
    // Shares the decoded bitmap, so nothing is copied or added to the renderings.
    if (!render) return State{State::Loaded{std::make_shared<const CachedImage>(*still)}};
    result = resize(**still, target, fit);
  } else if (animation) {
    if (!render) return State{State::Loaded{std::make_shared<const CachedImage>(*animation)}};
    auto resized = std::make_shared<Animation>();
    // Timing is carried over unchanged, since only the pixels of the frames are resized.
    resized->total_ms = (*animation)->total_ms;
    for (const auto& frame : (*animation)->frames) resized->frames.push_back({resize(*frame.bitmap, target, fit), frame.delay_ms});
    result = SharedAnimation(std::move(resized));
  } else {
    return failed("Unrecognized image format.");
  }
  std::unique_lock lock(lock_);
  // Stored under the target that the lookup uses, not the size produced: an SVG drawn at 100x50
  // for a 100x100 target is filed under 100x100.
  renderings_[key].insert_or_assign(target, result);
  return State{State::Loaded{std::make_shared<const CachedImage>(std::move(result))}};
}

void ImageCache::remove_asset(const assets::AssetSource& source) {
  std::unique_lock lock(lock_);
  // Drops the renderings of every size for this source; the hash must be the one load uses. The
  // decoded image in the asset cache is not touched.
  renderings_.erase(source.stable_hash());
}

std::size_t ImageCache::rendering_count() const {
  std::shared_lock lock(lock_);
  std::size_t n = 0;
  // Counts each stored size, so one source rendered at three sizes adds 3.
  for (const auto& [key, sizes] : renderings_) n += sizes.size();
  return n;
}

}  // namespace kivoui::image_cache
