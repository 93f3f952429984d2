// The themes that come with the program: one record per built-in theme kind.
//
// Themes read from files are not loaded yet: a kind the table does not hold gets the "Dark"
// record, as the theme lookup falls back to it. Pure data, any thread.
#pragma once

#include <string_view>

#include "scene/primitives.h"
#include "settings/theme.h"
#include "terminal/model/grid/terminal_palette.h"
#include "ui/theme/kivo_theme.h"

namespace kivo::themes {

struct ThemeRecord {
  std::string_view name;
  kivo_core::ui::theme::KivoTheme theme;
  terminal::model::grid::TerminalColors terminal_colors;
};

// The record of a built-in kind; the "Dark" record for any other.
const ThemeRecord& theme_for_kind(const settings::theme::ThemeKind& kind);

// The theme chosen in the settings.
const ThemeRecord& current_theme(const settings::theme::ThemeSettings& settings);

// A theme fill as the scene paints it: gradients run top to bottom or left to right.
kivoui::scene::Fill scene_fill(const kivo_core::ui::color::Fill& fill);

}  // namespace kivo::themes
