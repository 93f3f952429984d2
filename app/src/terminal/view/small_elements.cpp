/*
 * Composes small elements from the shared icon helper and from containers. Each function hands
 * ownership of a finished tree to its caller and keeps no state. Insets run top, left, bottom,
 * right.
 */
#include "terminal/view/small_elements.h"

#include "elements/container.h"
#include "elements/flex/flex.h"
#include "terminal/view/element_parts.h"

namespace kivo::terminal::view {

namespace elements = kivoui::elements;

elements::ElementPtr terminal_icon(float size, const kivo_core::ui::color::Fill& fill) {
  elements::Container box(element_parts::icon(kTerminalIcon, fill.to_color(), size));
  box.with_margin({0, 0, 0, 4});
  return box.finish();
}

elements::ElementPtr sharing_icon(const model::grid::TerminalColors& colors) {
  // Index 1 is the palette's normal red. Its alpha is overwritten so that a translucent palette
  // entry still gives a solid icon.
  kivoui::Color red = colors.normal[1];
  red.a = 255;
  return element_parts::icon(kSharingIcon, red, 12);
}

elements::ElementPtr leading_icon(const std::optional<ListItemIcon>& icon, const kivo_core::ui::color::Fill& fallback) {
  // The result is a null pointer here, so a caller must test it before using it as an element.
  if (!icon) return nullptr;
  const kivoui::Color color = icon->color.value_or(fallback).to_color();
  elements::Container box(element_parts::icon(kivoui::ui_components::svg_path(icon->icon), color, 12));
  box.with_margin({0, 0, 0, 6});
  return std::make_unique<elements::FlexItem>(box.finish(), 1.0f);
}

elements::ElementPtr hoverable_item_element(elements::MouseStateHandle state,
                                            const std::function<elements::ElementPtr()>& render) {
  // `render` runs once, before this function returns, so it may capture the caller's locals by
  // reference.
  elements::Hoverable item(render(), std::move(state));
  item.with_cursor(kivoui::CursorShape::PointingHand);
  return item.finish();
}

elements::ElementPtr leading_element_column(elements::ElementPtr leading, elements::ElementPtr content) {
  auto column = elements::Flex::column();
  // A null leading element adds no child, so its padding goes too and the content starts at the
  // top.
  if (leading) {
    elements::Container above(std::move(leading));
    above.with_padding({0, 0, 4, 0});
    column.child(above.finish());
  }
  column.child(std::move(content));
  elements::Container box(column.finish());
  box.with_margin({16, 16, 16, 16});
  return box.finish();
}

}  // namespace kivo::terminal::view
