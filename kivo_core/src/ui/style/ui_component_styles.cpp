/*
 * Layers one style record over another: `merge` copies this record, then overwrites each field
 * that the other one has set, and leaves both inputs unchanged.
 */
#include "ui/style/ui_component_styles.h"

namespace kivo_core::ui::style {

UiComponentStyles UiComponentStyles::merge(const UiComponentStyles& o) const {
  UiComponentStyles out = *this;
  // Tests whether a value is present, not what it is: a width of 0 or a `None` fill replaces, an
  // unset field does not. A field without its own call below would keep this record's value.
  auto take = [](auto& field, const auto& replacement) {
    if (replacement) field = replacement;
  };
  take(out.font_family, o.font_family);
  take(out.width, o.width);
  take(out.height, o.height);
  take(out.border_width, o.border_width);
  take(out.font_size, o.font_size);
  take(out.corner_radius, o.corner_radius);
  take(out.background, o.background);
  take(out.foreground, o.foreground);
  take(out.border_color, o.border_color);
  take(out.padding, o.padding);
  take(out.margin, o.margin);
  take(out.font_color, o.font_color);
  take(out.font_weight, o.font_weight);
  return out;
}

}  // namespace kivo_core::ui::style
