#include "ui_components/toggle_menu/toggle_menu.h"

#include <fmt/format.h>

#include "elements/flex/flex.h"
#include "fatal.h"
#include "presenter/contexts.h"
#include "ui_components/styled_box.h"
#include "ui_components/text.h"

namespace kivoui::ui_components {

elements::MouseStateHandle ToggleMenuState::option_mouse_state(std::size_t index) const {
  std::lock_guard lock(shared_->mutex);
  auto& states = shared_->option_mouse_states;
  if (states.size() <= index) states.resize(index + 1);
  return states[index];
}

ToggleMenu::ToggleMenu(std::vector<std::string> labels, OnSelect on_select, kivo_core::ui::builder::ThreeStyles styles,
                       ToggleMenuState state, std::optional<std::size_t> default_selection)
    : labels_(std::move(labels)),
      on_select_(std::make_shared<const OnSelect>(std::move(on_select))),
      styles_(std::move(styles)),
      state_(std::move(state)) {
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

elements::ElementPtr ToggleMenu::build() const {
  const auto selected = highlighted();
  auto row = elements::Flex::row();
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    auto option = elements::Button::build(state_.option_mouse_state(i), [&](const elements::MouseState& mouse) {
      const auto& style = selected == i ? styles_.second : mouse.is_hovered ? styles_.third : styles_.first;
      return styled_box(Text::styled(labels_[i], style).build(), style);
    });
    option.on_click([state = state_, on_select = on_select_, i](elements::EventContext& ctx,
                                                               const elements::AppContext& app, Vec2) {
      state.select(i);
      if (*on_select) (*on_select)(i, ctx, app);
      ctx.notify();
    });
    row.child(option.finish());
  }
  return row.finish();
}

}  // namespace kivoui::ui_components
