/*
 * Wraps a child in a container styled by the record, and puts a centring layer inside it when the
 * record fixes a width or height. The fixed size is reduced by padding and border first, because
 * the container adds them around that layer; margins stay outside the count.
 */
#include "ui_components/styled_box.h"

#include <algorithm>

#include "elements/container.h"

namespace kivoui::ui_components {

namespace {

// Fixes the size along the axes that have one and centres the child there; elsewhere the size
// is the child's.
class FixedSize : public elements::SingleChild {
 public:
  FixedSize(elements::ElementPtr child, std::optional<float> width, std::optional<float> height)
      : SingleChild(std::move(child)), width_(width), height_(height) {}

  Vec2 layout(const elements::SizeConstraint& c, elements::LayoutContext& ctx, const elements::AppContext& app) override {
    const Vec2 fixed{width_.value_or(0), height_.value_or(0)};
    const Vec2 child_max{width_ ? fixed.x : c.max.x, height_ ? fixed.y : c.max.y};
    // The minimum is 0 so the child may stay smaller than the box, which is what leaves room to
    // centre it.
    const Vec2 child_size = child_->layout({{0, 0}, child_max}, ctx, app);
    size_ = Vec2{width_ ? fixed.x : child_size.x, height_ ? fixed.y : child_size.y}.clamp(c.min, c.max);
    // A child 60 wide in a width of 100 starts at 20; one larger than the box is held at offset 0.
    child_offset_ = ((*size_ - child_size) * 0.5f).max({0, 0});
    return *size_;
  }
  void paint(Vec2 origin, elements::PaintContext& ctx, const elements::AppContext& app) override {
    child_->paint(origin + child_offset_, ctx, app);
  }
  std::optional<Vec2> size() const override { return size_; }

 private:
  std::optional<float> width_, height_;
  std::optional<Vec2> size_;
  Vec2 child_offset_;
};

}  // namespace

elements::ElementPtr styled_box(elements::ElementPtr child, const UiComponentStyles& style) {
  // Without a colour the border is dropped and takes no room.
  const float border = style.border_color ? style.border_width.value_or(0) : 0;
  const auto padding = style.padding.value_or(kivo_core::ui::style::Lengths{});
  // The record's width and height measure the box inside its margins: paddings and border
  // come off them before the child is centred.
  auto inner = [&](std::optional<float> outer, float paddings) -> std::optional<float> {
    if (!outer) return std::nullopt;
    // An outer width of 100 with paddings of 10 each side and a border of 1 leaves 78; the result
    // stops at 0 when they use up everything.
    return std::max(0.0f, *outer - paddings - 2 * border);
  };
  if (style.width || style.height) {
    child = std::make_unique<FixedSize>(std::move(child), inner(style.width, padding.left + padding.right),
                                        inner(style.height, padding.top + padding.bottom));
  }
  elements::Container box(std::move(child));
  box.with_padding(container_edges(padding));
  box.with_margin(container_edges(style.margin));
  if (style.background) box.with_background(scene_fill(*style.background));
  if (border > 0) box.with_border(scene::Border::all(border, scene_fill(*style.border_color)));
  if (style.corner_radius) box.with_corner_radii(scene_corners(style.corner_radius));
  return box.finish();
}

}  // namespace kivoui::ui_components
