// The title chip the onboarding blocks (the SSH tmux install, a subshell made ready) open with:
// the block's title in a rounded box, after a check mark once the step has succeeded.
#pragma once

#include <string>

#include "core/color.h"
#include "elements/element.h"
#include "fonts/types.h"
#include "ui/theme/kivo_theme.h"

namespace kivo::terminal::view::onboarding_block {

struct ChipLook {
  kivo_core::ui::theme::KivoTheme theme;
  kivoui::fonts::FamilyId terminal_font_family = 0;
  float terminal_font_size = 13;
  kivoui::Color check_mark = kivoui::Color{0x4c, 0xaf, 0x50, 0xff};  // the palette's green
};

// The chip's background: the theme's background as one colour (a gradient's opaque mean).
kivoui::Color chip_background(const kivo_core::ui::theme::KivoTheme& theme);

kivoui::elements::ElementPtr render_icon(std::string title, const ChipLook& look, bool check_mark);

}  // namespace kivo::terminal::view::onboarding_block
