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

elements::ElementPtr leading_element_column(elements::ElementPtr leading, elements::ElementPtr content) {
  auto column = elements::Flex::column();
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
