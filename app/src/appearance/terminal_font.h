// The font family the terminal paints with, in its least form until the appearance manager
// loads font families: the family the settings name, loaded on first use; the bundled Hack when
// that family cannot be loaded. UI thread only.
#pragma once

#include "core/app_context.h"
#include "fonts/types.h"

namespace kivo::appearance {

inline constexpr std::string_view bundled_monospace_family = "Hack";

// Without the font settings (a window of its own in a test), the bundled family.
kivoui::fonts::FamilyId terminal_font_family(kivoui::core::AppContext& app);
kivoui::fonts::FamilyId bundled_font_family(kivoui::core::AppContext& app);

}  // namespace kivo::appearance
