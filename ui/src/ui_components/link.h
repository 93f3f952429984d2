// Clickable text ("Learn more") whose style follows the pointer, optionally underlined, that
// opens its URL through the platform and/or runs its own callback when clicked.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "elements/hoverable.h"
#include "ui/style/ui_component_styles.h"

namespace kivoui::ui_components {

using kivo_core::ui::style::UiComponentStyles;

struct Link {
  using Callback = std::function<void(elements::EventContext&)>;

  UiComponentStyles default_style;
  std::optional<UiComponentStyles> hovered_style;
  std::optional<UiComponentStyles> clicked_style;  // while hovered and pressed
  bool soft_wrap = false;
  std::string text;
  std::optional<std::string> href;
  elements::MouseStateHandle mouse_state;
  Callback callback;  // runs after the URL is handed over

  Link& with_style(const UiComponentStyles& style);
  const UiComponentStyles& state_style(const elements::MouseState& state) const;
  // Consumes the link.
  elements::ElementPtr build() &&;
};

}  // namespace kivoui::ui_components
