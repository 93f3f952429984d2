#include "ui_components/toggle_menu/toggle_menu.h"

#include <fmt/format.h>

#include "fatal.h"

namespace kivoui::ui_components {

ToggleMenu::ToggleMenu(std::vector<std::string> labels, OnSelect on_select, kivo_core::ui::builder::ThreeStyles styles,
                       ToggleMenuState state, std::optional<std::size_t> default_selection)
    : labels_(std::move(labels)), on_select_(std::move(on_select)), styles_(std::move(styles)), state_(std::move(state)) {
  std::lock_guard lock(state_.shared_->mutex);
  auto& selection = state_.shared_->selection;
  auto chosen = selection.current ? selection.current : selection.default_selection;
  selection.current = chosen && *chosen < labels_.size() ? chosen : std::nullopt;
  selection.default_selection = default_selection;
}

std::optional<std::size_t> ToggleMenu::highlighted() const {
  auto selection = state_.get();
  auto index = selection.current ? selection.current : selection.default_selection;
  if (index && *index >= labels_.size()) {
    kivo::fatal(fmt::format("index out of bounds: the len is {} but the index is {}", labels_.size(), *index));
  }
  return index;
}

void ToggleMenu::select(std::size_t index) const {
  state_.select(index);
  if (on_select_) on_select_(index);
}

}  // namespace kivoui::ui_components
