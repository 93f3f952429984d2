// A leaf element that draws one styled rectangle over its laid-out size.
#pragma once

#include <array>
#include <optional>

#include "elements/element.h"

namespace kivoui::elements::rect {

class Rect : public ElementBase {
 public:
  Rect() = default;
  // Fills the constraint's maximum where finite, else its minimum.
  Vec2 layout(const SizeConstraint& constraint, LayoutContext& ctx, const AppContext& app) override;
  void paint(Vec2 origin, PaintContext& ctx, const AppContext& app) override;

  Rect& with_background(scene::Fill fill) { background_ = std::move(fill); return *this; }
  Rect& with_border(scene::Border border) { border_ = std::move(border); return *this; }
  Rect& with_drop_shadow(scene::DropShadow shadow) { shadow_ = shadow; return *this; }
  // Corner order: top-left, top-right, bottom-left, bottom-right.
  Rect& with_corner(std::size_t corner, scene::CornerRadius radius) { corners_[corner] = radius; return *this; }
  Rect& with_hit_recording(bool on) { hit_recording_ = on; return *this; }

 private:
  scene::Fill background_;
  scene::Border border_;
  std::optional<scene::DropShadow> shadow_;
  std::array<std::optional<scene::CornerRadius>, 4> corners_;
  bool hit_recording_ = true;
};

}  // namespace kivoui::elements::rect
