// Builders of one small element each that the block list's labels, the terminal manager, lists,
// notebooks and the command search share: the terminal and sharing icons, a list item's leading
// icon, a hoverable item, and a column with an optional leading element above its content.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "elements/element.h"
#include "elements/hoverable.h"
#include "terminal/model/grid/terminal_palette.h"
#include "ui/color/fill.h"
#include "ui_components/themed.h"

namespace kivo::terminal::view {

inline constexpr std::string_view kTerminalIcon = "bundled/svg/terminal.svg";
inline constexpr std::string_view kSharingIcon = "bundled/svg/sharing.svg";

// A list item's icon and the colour to draw it in; none takes the list's own colour.
struct ListItemIcon {
  kivoui::ui_components::Icon icon;
  std::optional<kivo_core::ui::color::Fill> color;
};

// The terminal icon at size x size in the fill's colour (a gradient's mean), 4 to its right.
kivoui::elements::ElementPtr terminal_icon(float size, const kivo_core::ui::color::Fill& fill);

// The sharing icon, 12 x 12, in the theme's normal red, opaque.
kivoui::elements::ElementPtr sharing_icon(const model::grid::TerminalColors& colors);

// None for an item without an icon (no room is kept). Else the icon 12 x 12 in the item's colour
// or the fallback's, 6 to its right, as a flexible child of factor 1.
kivoui::elements::ElementPtr leading_icon(const std::optional<ListItemIcon>& icon,
                                          const kivo_core::ui::color::Fill& fallback);

// The item's element, built by `render`, hoverable on `state` with the pointing hand.
kivoui::elements::ElementPtr hoverable_item_element(kivoui::elements::MouseStateHandle state,
                                                    const std::function<kivoui::elements::ElementPtr()>& render);

// The leading element, when given, with 4 below it, then the content; 16 around all of it.
kivoui::elements::ElementPtr leading_element_column(kivoui::elements::ElementPtr leading,
                                                    kivoui::elements::ElementPtr content);

}  // namespace kivo::terminal::view
