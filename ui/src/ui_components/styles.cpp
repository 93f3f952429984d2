/*
 * Maps style records, whose fields may be unset, onto the types the scene and element layers take,
 * choosing a neutral value for what is unset. `decorated` is built from these conversions, while
 * `sized` and `exactly` wrap an element in box constraints.
 */
#include "ui_components/styles.h"

#include "elements/size_elements.h"

namespace kivoui::ui_components {

using kivo_core::ui::style::CornerRadius;
using kivo_core::ui::style::PaintFill;

scene::Fill scene_fill(const PaintFill& fill) {
  return std::visit(
      [](const auto& f) -> scene::Fill {
        using F = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<F, PaintFill::Solid>) {
          return f.color;
        } else if constexpr (std::is_same_v<F, PaintFill::LinearGradient>) {
          return scene::LinearGradient{f.start_color, f.end_color, {f.start.x, f.start.y}, {f.end.x, f.end.y}};
        } else {
          // A fill that is neither solid nor a linear gradient becomes the empty fill, which draws
          // nothing.
          return std::monostate{};
        }
      },
      fill.value);
}

scene::Fill scene_fill(const std::optional<PaintFill>& fill) { return fill ? scene_fill(*fill) : scene::Fill{}; }

scene::CornerRadii scene_corners(const std::optional<kivo_core::ui::style::CornerRadii>& radii) {
  scene::CornerRadii out{};
  if (!radii) return out;
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Corners are copied by index, so both records must list them in the same order.
    const CornerRadius r = (*radii)[i];
    switch (r.unit) {
      case CornerRadius::Unit::points: out[i] = scene::CornerRadius::points(r.value); break;
      case CornerRadius::Unit::percent: out[i] = scene::CornerRadius::percentage(r.value); break;
      case CornerRadius::Unit::unset: out[i] = {}; break;
    }
  }
  return out;
}

elements::Edges container_edges(const std::optional<kivo_core::ui::style::Lengths>& l) {
  if (!l) return {};
  return {.top = l->top, .left = l->left, .bottom = l->bottom, .right = l->right};
}

fonts::Weight font_weight(const std::optional<kivo_core::ui::style::Weight>& weight) {
  // The cast goes by number, so the two weight enums must keep equal values for equal weights.
  return weight ? static_cast<fonts::Weight>(static_cast<std::uint8_t>(*weight)) : fonts::Weight::Normal;
}

// Unlike in `styled_box`, the border width is applied even when no border colour is set.
elements::Container decorated(elements::ElementPtr child, const UiComponentStyles& style) {
  elements::Container box(std::move(child));
  box.with_corner_radii(scene_corners(style.corner_radius))
      .with_background(scene_fill(style.background))
      .with_border(scene::Border::all(style.border_width.value_or(0), scene_fill(style.border_color)))
      .with_padding(container_edges(style.padding))
      .with_margin(container_edges(style.margin));
  return box;
}

elements::ElementPtr sized(elements::ElementPtr element, const UiComponentStyles& style) {
  if (!style.width && !style.height) return element;
  // A set axis gets equal minimum and maximum, an unset one is free: width 120 alone gives 120 to
  // 120 across and 0 to infinity down.
  const elements::SizeConstraint bounds{{style.width.value_or(0), style.height.value_or(0)},
                                        {style.width.value_or(infinity), style.height.value_or(infinity)}};
  return std::make_unique<elements::ConstrainedBox>(std::move(element), bounds);
}

elements::ElementPtr exactly(elements::ElementPtr child, Vec2 size) {
  return std::make_unique<elements::ConstrainedBox>(std::move(child), elements::SizeConstraint::strict(size));
}

}  // namespace kivoui::ui_components
