// The style source every themed component takes its looks from, and the builders of the shared
// looks: button variants in their four states, text-only and container styles, tooltip boxes,
// key caps, chips, switches, check boxes, option groups, toggle menus and icon buttons.
//
// Every colour is derived from the theme with the colour arithmetic of ui/color and ui/theme.
// A `UiBuilder` is replaced whole whenever the theme, the UI font or the line-height ratio
// changes, and builders never cache, so the next render picks up new colours. Pure functions.
#pragma once

#include <optional>
#include <string_view>

#include "ui/style/ui_component_styles.h"
#include "ui/theme/kivo_theme.h"

namespace kivo_core::ui::builder {

using color::Fill;
using style::UiComponentStyles;

struct UiBuilder {
  theme::KivoTheme theme;
  style::FamilyId ui_font_family = 0;
  float ui_font_size = 12.0f;
  float larger_ui_font_size = 14.0f;
  float line_height_ratio = 1.2f;
};

enum class ButtonVariant : std::uint8_t { Basic, Secondary, Accent, Outlined, Warn, Error, TextOnly };

// Theme fill to paint fill: vertical gradients run (0, 0) to (0, 1), horizontal (0, 0) to (1, 0).
style::PaintFill paint_fill(const Fill& fill);

// The readable text colour for text on `fill`, its alpha multiplied by `share` (0.9, 0.6, 0.4).
color::Color text_color(const UiBuilder& builder, const Fill& fill, float share);

// Font, size 12, border 1, corners 4, padding 5/5/15/15, and the given fills.
UiComponentStyles button_base_style(const UiBuilder& builder, std::optional<Fill> background,
                                    std::optional<Fill> border, std::optional<Fill> font_color);
UiComponentStyles text_only_style(style::FamilyId family, float font_size, const Fill& font_color);

UiComponentStyles button_default_style(const UiBuilder& builder, ButtonVariant variant);
UiComponentStyles button_hover_style(const UiBuilder& builder, ButtonVariant variant);
UiComponentStyles button_pressed_style(const UiBuilder& builder, ButtonVariant variant);

struct ButtonStateStyles {
  UiComponentStyles default_style;
  UiComponentStyles hovered;
  UiComponentStyles pressed;
  std::optional<UiComponentStyles> disabled;
};

ButtonStateStyles button_styles(const UiBuilder& builder, ButtonVariant variant);
// The same states with `override_styles` merged into each, unless `merge` is false.
ButtonStateStyles button_styles(const UiBuilder& builder, ButtonVariant variant,
                                const UiComponentStyles& override_styles, bool merge = true);

UiComponentStyles outlined_container_style(const UiBuilder& builder);
UiComponentStyles tooltip_box_style(const UiBuilder& builder);
UiComponentStyles keyboard_shortcut_style(const UiBuilder& builder);
UiComponentStyles chip_style(const UiBuilder& builder);

struct ThreeStyles {
  UiComponentStyles first;
  UiComponentStyles second;
  UiComponentStyles third;
};

ThreeStyles accent_text_styles(const UiBuilder& builder);
// `kit_default` is the component kit's default colour, the first switch background.
ThreeStyles switch_styles(const UiBuilder& builder, color::Color kit_default);
ThreeStyles option_group_styles(const UiBuilder& builder, float font_size);
ThreeStyles toggle_menu_styles(const UiBuilder& builder, float font_size, std::optional<Fill> first,
                               std::optional<Fill> second, std::optional<Fill> third);

inline constexpr std::string_view check_mark_icon = "bundled/svg/check-thick.svg";
inline constexpr std::string_view copy_icon = "bundled/svg/copy.svg";

struct CheckBoxStyles {
  UiComponentStyles unchecked;
  UiComponentStyles checked;
  color::Color check_mark_color = color::Color::white();
};
CheckBoxStyles check_box_styles(const UiBuilder& builder, std::optional<float> font_size);

struct IconButtonStyles {
  color::Color icon_color;
  ButtonStateStyles states;
};
IconButtonStyles copy_icon_button_styles(const UiBuilder& builder, float icon_size);
IconButtonStyles icon_button_styles(const UiBuilder& builder, float height, float padding, bool round,
                                    bool accent, std::optional<Fill> icon_fill);

struct ShortcutHintButtonStyles {
  UiComponentStyles button;
  float label_font_size;
  float label_line_height = 1.2f;
  color::Color label_color;
  color::Color secondary_color;
  UiComponentStyles key_cap;
};
ShortcutHintButtonStyles button_with_shortcut_hint_styles(const UiBuilder& builder);

}  // namespace kivo_core::ui::builder
