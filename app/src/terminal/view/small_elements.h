// Builders of one small element each that the block list's labels, notebooks and the command
// search share: the terminal icon in a fill's colour, and a column with an optional leading
// element above its content.
#pragma once

#include <string_view>

#include "elements/element.h"
#include "ui/color/fill.h"

namespace kivo::terminal::view {

inline constexpr std::string_view kTerminalIcon = "bundled/svg/terminal.svg";

// The terminal icon at size x size in the fill's colour (a gradient's mean), 4 to its right.
kivoui::elements::ElementPtr terminal_icon(float size, const kivo_core::ui::color::Fill& fill);

// The leading element, when given, with 4 below it, then the content; 16 around all of it.
kivoui::elements::ElementPtr leading_element_column(kivoui::elements::ElementPtr leading,
                                                    kivoui::elements::ElementPtr content);

}  // namespace kivo::terminal::view
