// The appearance as the application's singleton model (theme, fonts, line-height ratio and the
// style source every component reads).
//
// A theme change marks every view of every open window as updated, emits the appearance event
// of a theme change and notifies observers; a line-height change marks the views and emits the
// event with the old and new ratio, without notifying.
#pragma once

#include "core/app_context.h"
#include "ui/appearance/appearance.h"

namespace kivoui_extras::appearance {

using kivo_core::ui::appearance::Appearance;

void register_appearance(Appearance appearance, kivoui::core::AppContext& app);
const Appearance& get(const kivoui::core::AppContext& app);

void set_theme(kivo_core::ui::theme::KivoTheme theme, kivoui::core::AppContext& app);
void set_line_height_ratio(float ratio, kivoui::core::AppContext& app);

}  // namespace kivoui_extras::appearance
