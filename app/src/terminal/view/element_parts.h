// Small element pieces the terminal's bars, banners and blocks draw with.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "elements/container.h"
#include "elements/flex/flex.h"
#include "elements/image.h"
#include "elements/size_elements.h"

namespace kivo::terminal::element_parts {

// The colour with its alpha taken down to `share` of itself.
inline kivoui::Color scaled(kivoui::Color c, float share) {
  c.a = static_cast<std::uint8_t>(std::clamp(std::trunc(static_cast<float>(c.a) * share), 0.0f, 255.0f));
  return c;
}

// An icon of the bundled set drawn in a square of `size`.
inline kivoui::elements::ElementPtr icon(std::string_view path, kivoui::Color color, float size) {
  namespace elements = kivoui::elements;
  return std::make_unique<elements::ConstrainedBox>(elements::Icon(std::string(path), color).finish(),
                                                    elements::SizeConstraint::strict({size, size}));
}

// The child with `padding` inside its box.
inline kivoui::elements::ElementPtr padded(kivoui::elements::ElementPtr child, kivoui::elements::Edges padding) {
  kivoui::elements::Container box(std::move(child));
  box.with_padding(padding);
  return box.finish();
}

// The child with `top` of room above it.
inline kivoui::elements::ElementPtr with_top_margin(kivoui::elements::ElementPtr child, float top) {
  kivoui::elements::Container box(std::move(child));
  box.with_margin({top, 0, 0, 0});
  return box.finish();
}

// A row whose children are centred across it.
inline kivoui::elements::Flex row() {
  auto r = kivoui::elements::Flex::row();
  r.cross_axis_alignment(kivoui::elements::CrossAxisAlignment::Center);
  return r;
}

}  // namespace kivo::terminal::element_parts
