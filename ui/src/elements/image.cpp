/*
 * Draws bitmaps obtained from the image cache, converting between layout points and device pixels
 * on the way in and out. Layout stores the offered size; paint turns it into a pixel box, asks the
 * cache for the picture and acts on the state returned. While a load is under way its handle goes
 * into the paint context's requests, and a later paint finds the result. `Image` can show a
 * placeholder meanwhile and asks for repaints while an animation plays, whereas `Icon` draws
 * nothing until its bitmap is there.
 */
#include "elements/image.h"

#include <cmath>

#include "core/app_context.h"
#include "fatal.h"
#include "log.h"
#include "presenter/contexts.h"
#include "scene/animated_image.h"

namespace kivoui::elements {

namespace {

using image_cache::ImageFit;
using image_cache::Size;
using State = assets::AssetState<image_cache::CachedImage>;

// The argument order of `std::max` matters: a NaN compares false and yields 0, as does a negative
// value. In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
std::uint32_t round_even(double v) { return static_cast<std::uint32_t>(std::max(0.0, std::nearbyint(v))); }

}  // namespace

// At scale 1.5, a box of 33 by 11 points is 49.5 by 16.5 pixels and becomes 50 by 16.
Size pixel_size(Vec2 points, float scale) {
  return {round_even(static_cast<double>(scale) * points.x), round_even(static_cast<double>(scale) * points.y)};
}

Size displayed_size(Size natural, Size box, std::optional<ImageFit> fit) {
  if (!fit) return natural;
  if (*fit == ImageFit::Stretch) return box;
  const double w = static_cast<double>(box.width) / natural.width;
  const double h = static_cast<double>(box.height) / natural.height;
  // Contain takes the smaller ratio and Cover the larger. For 200x100 in a 100x100 box the ratios
  // are 0.5 and 1, so Contain gives 100x50 and Cover 200x100.
  double k = *fit == ImageFit::Cover ? std::max(h, w) : std::min(h, w);
  // Zero width over zero width is NaN; the height ratio then sets the scale.
  if (std::isnan(w)) k = h;
  // The floor of 1 keeps thin pictures visible: 1000x2 in a 100x100 box scales by 0.1, and its
  // height of 0.2 becomes 1.
  return {round_even(std::max(natural.width * k, 1.0)), round_even(std::max(natural.height * k, 1.0))};
}

Vec2 Image::layout(const SizeConstraint& c, LayoutContext& ctx, const AppContext& app) {
  size_ = c.max;
  // The placeholder gets the same constraints, but its answer does not affect the picture's size.
  if (placeholder_) placeholder_->layout(c, ctx, app);
  return *size_;
}

void Image::after_layout(AfterLayoutContext& ctx, const AppContext& app) {
  if (placeholder_) placeholder_->after_layout(ctx, app);
}

void Image::paint_placeholder(Vec2 origin, PaintContext& ctx, const AppContext& app) {
  if (placeholder_) placeholder_->paint(origin, ctx, app);
}

void Image::paint(Vec2 origin, PaintContext& ctx, const AppContext& app) {
  if (!size_) return;
  const float s = ctx.scene.scale_factor();
  const Size box = pixel_size(*size_, s);
  State state = app.image_cache().load(source_, box, fit_.value_or(ImageFit::Contain), !fit_, std::nullopt,
                                       app.asset_cache());
  if (const auto* loading = std::get_if<State::Loading>(&state.value)) {
    // The handle is handed over once per element, although paint can run again while loading, even
    // twice in one frame inside a `DualAxisScrollable` that restores a position.
    if (!load_handed_over_) {
      ctx.asset_requests.push_back(loading->handle);
      load_handed_over_ = true;
    }
    paint_placeholder(origin, ctx, app);
    return;
  }
  const auto* loaded = std::get_if<State::Loaded>(&state.value);
  // Evicted and failed pictures end here too, and keep the placeholder without logging.
  if (!loaded) {
    paint_placeholder(origin, ctx, app);
    return;
  }
  // Once loaded, the placeholder is released; layout and paint therefore test it for null.
  placeholder_.reset();

  scene::SharedBitmap bitmap;
  std::optional<std::uint32_t> next_frame_ms;
  if (const auto* still = std::get_if<scene::SharedBitmap>(loaded->value.get())) {
    bitmap = *still;
  } else {
    const auto& animation = *std::get<image_cache::SharedAnimation>(*loaded->value);
    std::uint64_t elapsed_ms = 0;
    if (animation_start_) {
      auto elapsed = monotonic_now() - *animation_start_;
      // A start time still in the future gives a negative span. It is raised to 0 before the
      // unsigned cast, which would otherwise wrap to a huge time.
      elapsed_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(
          0, std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
    }
    auto frame = scene::frame_at(animation.frames, elapsed_ms);
    if (!frame) {
      kivo::log::get("kivoui::elements::image")->error("Unable to retrieve current frame from image: {}", frame.error());
      return;
    }
    bitmap = animation.frames[frame->index].bitmap;
    next_frame_ms = frame->remaining_ms;
  }
  const Size shown = displayed_size({bitmap->width, bitmap->height}, box, fit_);
  const Vec2 drawn{static_cast<float>(shown.width) / s, static_cast<float>(shown.height) / s};
  // Centres the picture in points. For a 100x100 point box at scale 2, a 400x200 bitmap under
  // Contain is 100x50 points and starts 25 lower; under Cover it is 200x100 and starts 50 to the
  // left, overhanging equally on both sides.
  const Vec2 q = origin + (*size_ - drawn) * 0.5f;
  origin_ = ElementOrigin{ctx.scene.current_z_index(), q};
  ctx.scene.draw_image(Rect::from_origin_size(q, drawn), bitmap, opacity_, corner_radii_);
  // The next repaint is due when the current frame runs out. A picture without a start time stays
  // on one frame and schedules none.
  if (animation_start_ && next_frame_ms) ctx.repaint_after(std::chrono::milliseconds(*next_frame_ms));
}

Vec2 Icon::layout(const SizeConstraint& c, LayoutContext&, const AppContext&) {
  size_ = c.max;
  return *size_;
}

void Icon::paint(Vec2 origin, PaintContext& ctx, const AppContext& app) {
  // Layout must have run; unlike `Image`, a missing size is fatal here.
  if (!size_) kivo::fatal("called `Option::unwrap()` on a `None` value");
  const float s = ctx.scene.scale_factor();
  const Size pixels = pixel_size(*size_, s);
  // A side of half a pixel or less rounds to 0, which leaves nothing to rasterise.
  if (pixels.width < 1 || pixels.height < 1) return;
  auto logger = [] { return kivo::log::get("kivoui::elements::icon"); };
  State state = app.image_cache().load(assets::AssetSource::bundled(path_), pixels, ImageFit::Contain, false,
                                       std::nullopt, app.asset_cache());
  if (const auto* loading = std::get_if<State::Loading>(&state.value)) {
    ctx.asset_requests.push_back(loading->handle);
    return;
  }
  if (std::holds_alternative<State::Evicted>(state.value)) {
    logger()->warn("Unable to render svg because it was evicted");
    return;
  }
  if (const auto* failed = std::get_if<State::FailedToLoad>(&state.value)) {
    logger()->warn("Unable to render svg: {}", failed->error->display());
    return;
  }
  // The other states have returned by now; `std::get` would throw on anything but a loaded
  // picture.
  const auto& image = *std::get<State::Loaded>(state.value).value;
  const auto* still = std::get_if<scene::SharedBitmap>(&image);
  if (!still) {
    logger()->info("Animated icons are currently not supported");
    return;
  }
  // Uses the bitmap's real size, since Contain may leave one side shorter than the requested box.
  const Vec2 drawn{static_cast<float>((*still)->width) / s, static_cast<float>((*still)->height) / s};
  const Vec2 q = origin + (*size_ - drawn) * 0.5f;
  origin_ = ElementOrigin{ctx.scene.current_z_index(), q};
  ctx.scene.draw_icon(Rect::from_origin_size(q, drawn), *still, opacity_, color_);
}

}  // namespace kivoui::elements
