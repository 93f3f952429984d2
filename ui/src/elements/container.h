// A styled box around one child: margins, paddings, border, corner radii, background, shadow and
// an optional foreground tint drawn above the child.
#pragma once

#include <optional>

#include "elements/element.h"

namespace kivoui::elements {

// Lengths in the order top, left, bottom, right.
struct Edges {
  float top = 0;
  float left = 0;
  float bottom = 0;
  float right = 0;
  static Edges all(float v) { return {v, v, v, v}; }
  Vec2 leading() const { return {left, top}; }
  Vec2 total() const { return {left + right, top + bottom}; }
};

class Container : public SingleChild {
 public:
  explicit Container(ElementPtr child) : SingleChild(std::move(child)) {}

  Vec2 layout(const SizeConstraint& constraint, LayoutContext& ctx, const AppContext& app) override;
  void paint(Vec2 origin, PaintContext& ctx, const AppContext& app) override;
  std::optional<Vec2> size() const override { return size_; }
  std::optional<ElementOrigin> origin() const override { return origin_; }
  std::optional<ZIndex> z_index() const override { return Element::z_index(); }
  std::optional<Rect> bounds() const override { return Element::bounds(); }

  Container& with_margin(Edges m) { margin_ = m; return *this; }
  Container& with_padding(Edges p) { padding_ = p; return *this; }
  Container& with_border(scene::Border b) { border_ = std::move(b); return *this; }
  Container& with_corner_radius(scene::CornerRadius r) { corner_radius_.fill(r); return *this; }
  Container& with_corner_radii(scene::CornerRadii r) { corner_radius_ = r; return *this; }
  Container& with_background(scene::Fill f) { background_ = std::move(f); return *this; }
  Container& with_drop_shadow(scene::DropShadow s) { shadow_ = s; return *this; }
  Container& with_foreground(scene::Fill f) { foreground_ = std::move(f); return *this; }
  ElementPtr finish() { return std::make_unique<Container>(std::move(*this)); }
  Container& with_background_offset(Vec2 offset, Vec2 extension) {
    background_offset_ = offset;
    background_extension_ = extension;
    return *this;
  }

 private:
  // What the box adds to its child on each axis: margins, paddings and the border sides that are on.
  Vec2 chrome() const;

  Edges margin_;
  Edges padding_;
  scene::Border border_;
  scene::CornerRadii corner_radius_{};
  scene::Fill background_;
  std::optional<scene::DropShadow> shadow_;
  std::optional<scene::Fill> foreground_;
  Vec2 background_offset_;
  Vec2 background_extension_;
  std::optional<Vec2> size_;
  std::optional<ElementOrigin> origin_;
};

}  // namespace kivoui::elements
