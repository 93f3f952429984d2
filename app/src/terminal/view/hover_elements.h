// The two render helpers of block header buttons: a button that gets a rounded tint (and its
// tooltip) while hovered or pressed, and a surface that is always tinted, more so under the
// pointer. UI thread, while rendering; each holds the mouse state's lock only to read its flags.
#pragma once

#include <optional>
#include <string>

#include "elements/container.h"
#include "elements/hoverable.h"
#include "ui/builder/ui_builder.h"

namespace kivo::terminal::view {

enum class TooltipSide : std::uint8_t { Above, Below };

kivoui::elements::ElementPtr render_hover_button(kivoui::elements::MouseStateHandle state,
                                                 kivoui::elements::Container content,
                                                 std::optional<std::string> tooltip, TooltipSide side,
                                                 const kivo_core::ui::builder::UiBuilder& appearance);

kivoui::elements::ElementPtr render_hover_surface(kivoui::elements::MouseStateHandle state,
                                                  kivoui::elements::Container content,
                                                  const kivo_core::ui::theme::KivoTheme& theme);

}  // namespace kivo::terminal::view
