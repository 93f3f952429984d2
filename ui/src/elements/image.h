// Pictures from assets, rasterised at the window's pixel density through the image cache:
// `Image` fits, rounds and fades a picture (and plays animations); `Icon` tints a compiled-in
// SVG. Both take the whole space offered and centre what they draw in it.
#pragma once

#include <optional>
#include <string>

#include "core/clock.h"
#include "elements/element.h"
#include "image_cache/image_cache.h"

namespace kivoui::elements {

class Image : public ElementBase {
 public:
  explicit Image(assets::AssetSource source) : source_(std::move(source)) {}

  // Without a fit the picture shows at its own pixel size.
  Image& fit(image_cache::ImageFit rule) { fit_ = rule; return *this; }
  Image& with_corner_radii(scene::CornerRadii radii) { corner_radii_ = radii; return *this; }
  Image& with_opacity(float opacity) { opacity_ = opacity; return *this; }
  // An animated picture plays from this instant; without one it stays on its first frame.
  Image& animate_from(Instant start) { animation_start_ = start; return *this; }
  Image& with_placeholder(ElementPtr placeholder) { placeholder_ = std::move(placeholder); return *this; }
  ElementPtr finish() { return std::make_unique<Image>(std::move(*this)); }

  Vec2 layout(const SizeConstraint& constraint, LayoutContext& ctx, const AppContext& app) override;
  void after_layout(AfterLayoutContext& ctx, const AppContext& app) override;
  void paint(Vec2 origin, PaintContext& ctx, const AppContext& app) override;

 private:
  void paint_placeholder(Vec2 origin, PaintContext& ctx, const AppContext& app);

  assets::AssetSource source_;
  std::optional<image_cache::ImageFit> fit_;
  scene::CornerRadii corner_radii_{};
  float opacity_ = 1;
  std::optional<Instant> animation_start_;
  ElementPtr placeholder_;
  bool load_handed_over_ = false;
};

class Icon : public ElementBase {
 public:
  Icon(std::string bundled_svg_path, Color color) : path_(std::move(bundled_svg_path)), color_(color) {}

  Icon& with_opacity(float opacity) { opacity_ = opacity; return *this; }
  ElementPtr finish() { return std::make_unique<Icon>(std::move(*this)); }

  Vec2 layout(const SizeConstraint& constraint, LayoutContext& ctx, const AppContext& app) override;
  void paint(Vec2 origin, PaintContext& ctx, const AppContext& app) override;

 private:
  std::string path_;
  Color color_;
  float opacity_ = 1;
};

// The device-pixel size of a box: each side rounded to the nearest integer, halves to even.
image_cache::Size pixel_size(Vec2 points, float scale);
// The displayed pixel size of a picture of `natural` pixels in a box of `box` pixels.
image_cache::Size displayed_size(image_cache::Size natural, image_cache::Size box,
                                 std::optional<image_cache::ImageFit> fit);

}  // namespace kivoui::elements
