// A popup list of labelled items with their shortcuts, separators between groups, and disabled
// items greyed out and inert. Choosing an item runs its handler; a click beside the menu runs the
// dismiss handler. The owner keeps a `MenuState` across frames, so hovering survives re-renders.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/color.h"
#include "elements/element.h"
#include "elements/hoverable.h"
#include "fonts/types.h"

namespace kivoui::ui_components {

struct MenuItem {
  std::string label;
  std::string shortcut;  // empty: none
  bool disabled = false;
  std::function<void(elements::EventContext&)> on_select;
};
struct MenuSeparator {
  friend bool operator==(MenuSeparator, MenuSeparator) = default;
};
using MenuEntry = std::variant<MenuItem, MenuSeparator>;

struct MenuStyle {
  fonts::FamilyId font_family = 0;
  float font_size = 13;
  float width = 280;
  float item_height = 24;
  float padding = 4;  // around the items, and the label's inset
  Color background{40, 40, 40, 255};
  Color foreground{220, 220, 220, 255};
  Color disabled_foreground{220, 220, 220, 100};
  Color hovered_background{255, 255, 255, 30};
  Color border{255, 255, 255, 40};
};

// The pointer state of each item, and the item the arrow keys picked.
class MenuState {
 public:
  const elements::MouseStateHandle& item(std::size_t index) {
    while (items_.size() <= index) items_.emplace_back();
    return items_[index];
  }
  // New items: nothing stays hovered or picked from the last ones.
  void reset() {
    items_.clear();
    selected_.reset();
  }
  // Picks the next (`step` 1) or previous (-1) item that can be chosen, wrapping around and
  // passing over separators and disabled items; from no pick, down takes the first, up the last.
  void select_step(const std::vector<MenuEntry>& entries, int step);
  std::optional<std::size_t> selected() const { return selected_; }

 private:
  std::vector<elements::MouseStateHandle> items_;
  std::optional<std::size_t> selected_;
};

// The height the entries take, padding included: what a caller places the menu with.
float menu_height(const std::vector<MenuEntry>& entries, const MenuStyle& style);
// The y offset of an item's centre from the menu's top; none for a separator or a missing index.
std::optional<float> menu_item_center(const std::vector<MenuEntry>& entries, std::size_t index,
                                      const MenuStyle& style);

// The menu element. `entries` are read at build time; handlers are copied into the element. The
// picked item is drawn as a hovered one, and Enter chooses it.
elements::ElementPtr build_menu(const std::vector<MenuEntry>& entries, MenuState& state, const MenuStyle& style,
                                std::function<void(elements::EventContext&)> on_dismiss);

}  // namespace kivoui::ui_components
