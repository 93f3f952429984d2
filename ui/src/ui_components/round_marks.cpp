/*
 * Builds a filled circle from a square box whose corner radii are half its side, optionally with a
 * drop shadow.
 */
#include "ui_components/round_marks.h"

#include "elements/container.h"
#include "elements/rect.h"
#include "ui_components/styles.h"

namespace kivoui::ui_components {

elements::ElementPtr round_mark(scene::Fill fill, float diameter, bool shadow) {
  auto rect = std::make_unique<elements::rect::Rect>();
  rect->with_background(std::move(fill));
  for (std::size_t corner = 0; corner < 4; ++corner) rect->with_corner(corner, scene::CornerRadius::percentage(50));
  if (shadow) rect->with_drop_shadow({{-0.5f, 2.0f}, Color::black(), 20.0f, 0.0f});
  // The rect is held to a strict square, since percentage corners give a circle only when both
  // sides are equal.
  return elements::Container(exactly(std::move(rect), {diameter, diameter})).finish();
}

}  // namespace kivoui::ui_components
