// The one renderer every inline banner of the terminal view is drawn by: a banner feature fills
// an `InlineBanner` description (title, further texts, buttons, a close action, an icon) and
// this pure function turns it into the element tree on the style's background.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/color.h"
#include "elements/element.h"
#include "elements/hoverable.h"
#include "presenter/contexts.h"
#include "ui/builder/ui_builder.h"

namespace kivo::terminal::view::inline_banner {

// What a click dispatches: the terminal action of the banner's feature, handed to the context.
using BannerAction = std::function<void(kivoui::presenter::EventContext&)>;

struct InlineBannerButton {
  std::string label;
  std::optional<std::string> tooltip;
  BannerAction action;
  kivoui::elements::MouseStateHandle mouse;
  kivoui::Color label_color = kivoui::Color::white();
  std::uint8_t style = 0;
};

struct InlineBannerIcon {
  std::string path;  // a bundled SVG
  float width_factor = 1;
  std::optional<kivoui::Color> custom_color;  // absent: the theme's accent, made readable
};

struct InlineBanner {
  std::string title;
  std::optional<std::vector<kivoui::elements::ElementPtr>> extra_texts;
  std::vector<InlineBannerButton> buttons;
  std::optional<std::vector<InlineBannerButton>> trailing_buttons;
  std::optional<BannerAction> close_action;
  kivoui::elements::MouseStateHandle close_mouse_state;
  std::optional<InlineBannerIcon> icon;
};

enum class InlineBannerStyle : std::uint8_t { Accent = 0, Neutral = 1, Muted = 2, Subtle = 3 };

// The style's background and the factor its texts' opacity is multiplied by.
kivoui::Color banner_background(InlineBannerStyle style, const kivo_core::ui::theme::KivoTheme& theme);
float text_opacity_factor(InlineBannerStyle style);
// The leading icon's box: 1.5 × (font size - 2) high, times the width factor wide.
kivoui::Vec2 icon_size(float ui_font_size, float width_factor);

kivoui::elements::ElementPtr render_inline_banner(InlineBannerStyle style, const kivo_core::ui::builder::UiBuilder& ui,
                                                  InlineBanner banner);

}  // namespace kivo::terminal::view::inline_banner
