/*
 * Derives widget styles from the builder's theme, UI font and sizes, without changing the builder.
 * Most styles take the same path: a background is picked or composited from theme colors,
 * `text_color` finds a text color for it, and `button_base_style` or `text_only_style` fills in
 * the rest. Colors are combined as `Fill` values and pass through `paint_fill` only when they are
 * stored in a style as a background or border. `button_styles` gathers the looks of a button's
 * states and can merge a caller's overrides over them as the last step.
 */
#include "ui/builder/ui_builder.h"

#include "ui/color/contrast.h"
#include "ui/theme/theme_colors.h"

namespace kivo_core::ui::builder {
namespace {

using color::Color;

// This color and the next are fixed and opaque, so the background of warn and error buttons does
// not follow the theme; their text color still does.
constexpr Color warn_color{194, 128, 0, 255};
constexpr Color error_color{188, 54, 42, 255};
// Alphas run from 0 to 255: 204 is 80 percent, and the 76 below is just under 30 percent.
constexpr std::uint8_t hovered_alpha = 204;
constexpr std::uint8_t pressed_border_alpha = 76;

Fill solid(Color c) { return Fill::solid(c); }

// The foreground at `percent` of its alpha.
Fill foreground_at(const UiBuilder& b, float percent) {
  // Scales the alpha of the theme's foreground: one with alpha 200 at 10 percent ends near 20.
  return solid(b.theme.foreground).scale_alpha(percent / 100.0f);
}

// The foreground at `percent` composited onto `base`.
Fill foreground_onto(const UiBuilder& b, const Fill& base, float percent) {
  return Fill::blend(base, foreground_at(b, percent));
}

// Sets the alpha outright, as black needs no scaling of an earlier one: 20 percent is 0.2 * 255,
// about 51.
Fill black_at(float percent) {
  return solid(Color::black().with_alpha(color::to_channel(percent / 100.0f * 255.0f)));
}

// The border is composited from the background itself, which makes it a darker shade of whatever
// color is pressed.
Fill pressed_border(const Fill& background) {
  return Fill::blend(background, solid(Color::black().with_alpha(pressed_border_alpha)));
}

// Whatever is not Warn gets the error color, so call this only from the branches shared by Warn
// and Error.
Color variant_color(ButtonVariant variant) { return variant == ButtonVariant::Warn ? warn_color : error_color; }

Fill text_fill(const UiBuilder& b, const Fill& on, float share) { return solid(text_color(b, on, share)); }

// The text-only look in the UI font, its text readable on `on`.
UiComponentStyles text_only(const UiBuilder& b, const Fill& on, float share) {
  return text_only_style(b.ui_font_family, b.ui_font_size, text_fill(b, on, share));
}

// The text color is computed against `background`, so pass the fill that will really lie behind
// the text.
UiComponentStyles with_background(const UiBuilder& b, const Fill& background, const Fill& border) {
  return button_base_style(b, background, border, text_fill(b, background, 0.9f));
}

// Converts the type without scaling: 10 becomes 10.0, not 0.1. The division by 100 happens in
// `foreground_at` and `black_at`.
float percent(std::uint8_t value) { return static_cast<float>(value); }

}  // namespace

// Gradients get end points in unit coordinates: (0, 0) to (0, 1) for a vertical one and (0, 0) to
// (1, 0) for a horizontal one.
style::PaintFill paint_fill(const Fill& fill) {
  if (auto* s = std::get_if<color::Solid>(&fill.value)) return {style::PaintFill::Solid{s->color}};
  if (auto* v = std::get_if<color::VerticalGradient>(&fill.value)) {
    return {style::PaintFill::LinearGradient{v->top, v->bottom, {0, 0}, {0, 1}}};
  }
  // The last kind is fetched without a test, so a new alternative in `Fill` needs its own branch
  // above or `std::get` throws.
  auto& h = std::get<color::HorizontalGradient>(fill.value);
  return {style::PaintFill::LinearGradient{h.left, h.right, {0, 0}, {1, 0}}};
}

// The fill only decides which main text color is chosen. `share` then multiplies that color's own
// alpha: 230 with a share of 0.4 gives 92.
Color text_color(const UiBuilder& b, const Fill& fill, float share) {
  Color main = theme::main_text_color(b.theme, fill);
  return main.with_alpha(color::to_channel(static_cast<float>(main.a) * share));
}

// An absent background, border or font color stays unset in the result. The border width and the
// padding are set regardless, so a button takes the same room with and without a border color.
UiComponentStyles button_base_style(const UiBuilder& b, std::optional<Fill> background, std::optional<Fill> border,
                                    std::optional<Fill> font_color) {
  UiComponentStyles s;
  s.font_family = b.ui_font_family;
  s.font_size = b.ui_font_size;
  s.border_width = 1.0f;
  s.corner_radius = style::all_corners(style::CornerRadius::points(4));
  s.padding = style::Lengths{5, 5, 15, 15};
  if (background) s.background = paint_fill(*background);
  if (border) s.border_color = paint_fill(*border);
  if (font_color) s.font_color = font_color->to_color();
  return s;
}

// Leaves background, border, corner radius and padding unset, so the style describes text without
// a box.
UiComponentStyles text_only_style(style::FamilyId family, float font_size, const Fill& font_color) {
  UiComponentStyles s;
  s.font_family = family;
  s.font_size = font_size;
  s.font_color = font_color.to_color();
  return s;
}

UiComponentStyles button_default_style(const UiBuilder& b, ButtonVariant variant) {
  const auto& t = b.theme;
  switch (variant) {
    case ButtonVariant::Basic: {
      Fill background = foreground_onto(b, t.background, percent(t.details.foreground_button_opacity()));
      // The border repeats the background, so it does not show at rest, yet its width is already
      // reserved. Hovering can then recolor the border without shifting the layout.
      return with_background(b, background, background);
    }
    case ButtonVariant::Secondary:
      // With no background of its own, the button lets the theme background show through, so the
      // text color is chosen against that.
      return button_base_style(b, std::nullopt, foreground_at(b, 10), text_fill(b, t.background, 0.9f));
    case ButtonVariant::Accent: {
      Fill background = foreground_onto(b, t.accent, percent(t.details.accent_button_opacity()));
      return with_background(b, background, background);
    }
    case ButtonVariant::Outlined:
      return button_base_style(b, std::nullopt, foreground_at(b, 20), text_fill(b, t.background, 0.6f));
    case ButtonVariant::Warn:
    case ButtonVariant::Error: {
      Fill background = solid(variant_color(variant));
      return with_background(b, background, background);
    }
    case ButtonVariant::TextOnly:
      return text_only(b, t.background, 0.6f);
  }
  return {};
}

UiComponentStyles button_hover_style(const UiBuilder& b, ButtonVariant variant) {
  const auto& t = b.theme;
  const float hover = percent(t.details.button_hover_opacity());
  // A hovered background gets a border of the foreground at `border_percent` composited onto it.
  auto on = [&](const Fill& background, float border_percent = 20) {
    return with_background(b, background, foreground_onto(b, background, border_percent));
  };
  switch (variant) {
    case ButtonVariant::Basic:
      // The hover opacity is added to the resting one and composited once: a resting 5 and a hover
      // of 10 blend the foreground at 15 percent.
      return on(foreground_onto(b, t.background, hover + percent(t.details.foreground_button_opacity())));
    case ButtonVariant::Secondary:
      return on(solid(theme::foreground_overlay_15(t)), 10);
    case ButtonVariant::Accent:
      return on(foreground_onto(b, t.accent, hover + percent(t.details.accent_button_opacity())));
    case ButtonVariant::Outlined:
      // Hovering changes the border alone, from the faint foreground to the accent; the text keeps
      // its resting share of 0.6.
      return button_base_style(b, std::nullopt, t.accent, text_fill(b, t.background, 0.6f));
    case ButtonVariant::Warn:
    case ButtonVariant::Error:
      // The lower alpha is set before the border and text color are derived, so both are computed
      // from the translucent fill.
      return on(solid(variant_color(variant).with_alpha(hovered_alpha)));
    case ButtonVariant::TextOnly:
      return text_only(b, t.background, 0.9f);
  }
  return {};
}

UiComponentStyles button_pressed_style(const UiBuilder& b, ButtonVariant variant) {
  const auto& t = b.theme;
  const float click = percent(t.details.button_click_opacity());
  auto on = [&](const Fill& background) { return with_background(b, background, pressed_border(background)); };
  switch (variant) {
    case ButtonVariant::Basic:
      // Black goes onto the plain theme background, not onto the resting fill, so the foreground
      // tint of the resting button is dropped while it is pressed.
      return on(Fill::blend(t.background, black_at(click)));
    case ButtonVariant::Secondary:
      return button_hover_style(b, variant);  // pressing a secondary button keeps its hovered look
    case ButtonVariant::Accent:
      return on(Fill::blend(t.accent, black_at(click)));
    case ButtonVariant::Outlined:
      // Resting and hovered Outlined buttons have no background; pressing gives them the fill of a
      // resting Accent button.
      return on(foreground_onto(b, t.accent, percent(t.details.accent_button_opacity())));
    case ButtonVariant::Warn:
    case ButtonVariant::Error:
      // Returns from the translucent hover color to the opaque one, so a pressed button differs
      // from a resting one only by its darker border.
      return on(solid(variant_color(variant)));
    case ButtonVariant::TextOnly:
      return text_only(b, t.background, 0.9f);
  }
  return {};
}

ButtonStateStyles button_styles(const UiBuilder& b, ButtonVariant variant) {
  Fill overlay_15 = solid(theme::foreground_overlay_15(b.theme));
  // The disabled look ignores the variant except for TextOnly, which must not gain a box. Its text
  // has a share of 0.4, below the 0.6 and 0.9 of the other states.
  UiComponentStyles disabled =
      variant == ButtonVariant::TextOnly
          ? text_only(b, overlay_15, 0.4f)
          : button_base_style(b, overlay_15, overlay_15, text_fill(b, overlay_15, 0.4f));
  return {button_default_style(b, variant), button_hover_style(b, variant), button_pressed_style(b, variant),
          disabled};
}

ButtonStateStyles button_styles(const UiBuilder& b, ButtonVariant variant, const UiComponentStyles& override_styles,
                                bool merge) {
  ButtonStateStyles states = button_styles(b, variant);
  // With `merge` false the overrides are not looked at, and the plain styles of the variant are
  // returned.
  if (!merge) return states;
  states.default_style = states.default_style.merge(override_styles);
  states.hovered = states.hovered.merge(override_styles);
  states.pressed = states.pressed.merge(override_styles);
  // The disabled style is optional; an absent one stays absent and is not built from the overrides
  // alone.
  if (states.disabled) states.disabled = states.disabled->merge(override_styles);
  return states;
}

UiComponentStyles outlined_container_style(const UiBuilder& b) {
  UiComponentStyles s;
  s.background = paint_fill(b.theme.background);
  // The same 20 percent foreground that borders a resting Outlined button.
  s.border_color = paint_fill(foreground_at(b, 20));
  s.border_width = 1.0f;
  s.corner_radius = style::all_corners(style::CornerRadius::points(4));
  s.padding = style::Lengths::uniform(10);
  return s;
}

UiComponentStyles tooltip_box_style(const UiBuilder& b) {
  UiComponentStyles s;
  s.font_family = b.ui_font_family;
  // A fixed size, so tooltip text does not follow the builder's UI font size; `chip_style` does
  // the same.
  s.font_size = 10.0f;
  s.border_width = 1.0f;
  s.corner_radius = style::all_corners(style::CornerRadius::points(4));
  s.background = paint_fill(b.theme.background);
  s.border_color = paint_fill(foreground_at(b, 10));
  s.padding = style::Lengths{4, 4, 8, 8};
  s.font_color = text_color(b, b.theme.background, 0.9f);
  return s;
}

UiComponentStyles keyboard_shortcut_style(const UiBuilder& b) {
  UiComponentStyles s;
  s.font_family = b.ui_font_family;
  s.font_size = b.larger_ui_font_size;
  // The height is fixed and the width is left unset. `prompt_hint_style` merges its own values
  // over both, so a change here does not reach the prompt's key cap.
  s.height = 24.0f;
  s.background = paint_fill(foreground_at(b, 5));
  s.corner_radius = style::all_corners(style::CornerRadius::points(4));
  s.padding = style::Lengths{0, 0, 6, 6};
  s.margin = style::Lengths{0, 0, 3, 0};
  s.font_color = theme::hint_text_color(b.theme, b.theme.background).to_color();
  return s;
}

UiComponentStyles chip_style(const UiBuilder& b) {
  UiComponentStyles s;
  s.font_family = b.ui_font_family;
  s.font_size = 10.0f;
  s.border_width = 1.0f;
  s.corner_radius = style::all_corners(style::CornerRadius::points(4));
  s.background = paint_fill(solid(theme::foreground_overlay_10(b.theme)));
  s.border_color = paint_fill(foreground_at(b, 10));
  s.padding = style::Lengths{6, 6, 14, 14};
  s.font_color = text_color(b, b.theme.background, 0.9f);
  return s;
}

ThreeStyles accent_text_styles(const UiBuilder& b) {
  UiComponentStyles base;
  base.font_family = b.ui_font_family;
  base.font_size = b.ui_font_size;
  base.border_width = 1.0f;
  // The accent is adjusted for contrast before it is used as text, while the border below takes it
  // unchanged.
  base.font_color =
      color::adjust_for_contrast(b.theme.accent, solid(theme::foreground_overlay_10(b.theme)), /*relaxed=*/false)
          .to_color();
  // The base already has the border width but no border color, so the second and third styles add
  // only the color and all three keep the same width.
  UiComponentStyles bordered = base;
  bordered.border_color = paint_fill(b.theme.accent);
  return {base, bordered, bordered};
}

ThreeStyles switch_styles(const UiBuilder& b, Color kit_default) {
  Fill overlay_10 = solid(theme::foreground_overlay_10(b.theme));
  Fill font = text_fill(b, overlay_10, 0.9f);
  UiComponentStyles margin;
  margin.margin = style::Lengths{5, 5, 0, 5};
  auto state = [&](const Fill& background) {
    // The button style is merged over the margin. It sets no margin itself, so the one given above
    // survives.
    return margin.merge(button_base_style(b, background, solid(Color::white()), font));
  };
  // The third state takes a text color faded to 0.4 as its background, under the same white border
  // and font color as the others.
  return {state(solid(kit_default)), state(b.theme.accent), state(text_fill(b, overlay_10, 0.4f))};
}

CheckBoxStyles check_box_styles(const UiBuilder& b, std::optional<float> font_size) {
  Fill overlay_10 = solid(theme::foreground_overlay_10(b.theme));
  UiComponentStyles unchecked;
  unchecked.corner_radius = style::all_corners(style::CornerRadius::points(2));
  unchecked.font_size = font_size.value_or(12.0f);
  unchecked.border_width = 1.5f;
  unchecked.border_color = paint_fill(foreground_at(b, 10));
  // Copied before the font color is set: both styles share size, corners and border, and each then
  // gets its own font color, 0.6 unchecked and 0.9 checked.
  UiComponentStyles checked = unchecked;
  unchecked.font_color = text_color(b, overlay_10, 0.6f);
  checked.background = paint_fill(b.theme.accent);
  checked.font_color = text_color(b, overlay_10, 0.9f);
  return {unchecked, checked, Color::white()};
}

ThreeStyles option_group_styles(const UiBuilder& b, float font_size) {
  Fill overlay_10 = solid(theme::foreground_overlay_10(b.theme));
  // `button_base_style` fills in the builder's UI font size, so the requested size has to be
  // written afterwards.
  auto sized = [&](UiComponentStyles s) {
    s.font_size = font_size;
    return s;
  };
  return {sized(button_base_style(b, std::nullopt, text_fill(b, overlay_10, 0.6f), text_fill(b, overlay_10, 0.9f))),
          sized(button_base_style(b, b.theme.accent, b.theme.accent, text_fill(b, overlay_10, 0.9f))),
          sized(button_base_style(b, std::nullopt, text_fill(b, overlay_10, 0.4f), text_fill(b, overlay_10, 0.4f)))};
}

ThreeStyles toggle_menu_styles(const UiBuilder& b, float font_size, std::optional<Fill> first,
                               std::optional<Fill> second, std::optional<Fill> third) {
  Color font = text_color(b, solid(theme::foreground_overlay_10(b.theme)), 0.9f);
  auto make = [&](const Fill& background, float size) {
    UiComponentStyles s;
    s.font_family = b.ui_font_family;
    s.font_size = size;
    s.background = paint_fill(background);
    s.font_color = font;
    return s;
  };
  // `font_size` applies to the first style only; the other two use the builder's UI font size.
  // Each absent fill falls back to its own foreground overlay.
  return {make(first.value_or(solid(theme::foreground_overlay_5(b.theme))), font_size),
          make(second.value_or(solid(theme::foreground_overlay_15(b.theme))), b.ui_font_size),
          make(third.value_or(solid(theme::foreground_overlay_10(b.theme))), b.ui_font_size)};
}

IconButtonStyles copy_icon_button_styles(const UiBuilder& b, float icon_size) {
  Color icon = text_color(b, solid(theme::foreground_overlay_10(b.theme)), 0.9f);
  UiComponentStyles sized;
  sized.width = icon_size;
  sized.height = icon_size;
  UiComponentStyles active = sized;
  // The share is applied on top of the 0.9 already in `icon`, leaving 0.9 * 0.8 = 0.72 of the main
  // text color's alpha.
  active.font_color = icon.with_alpha(color::to_channel(static_cast<float>(icon.a) * 0.8f));
  // Hovered and pressed look the same, and there is no disabled style.
  return {icon, {sized, active, active, std::nullopt}};
}

IconButtonStyles icon_button_styles(const UiBuilder& b, float height, float padding, bool round, bool accent,
                                    std::optional<Fill> icon_fill) {
  Fill overlay_10 = solid(theme::foreground_overlay_10(b.theme));
  // A fill given by the caller is used as it is; only the default foreground icon is adjusted for
  // contrast.
  Color icon = icon_fill ? icon_fill->to_color()
                         : color::adjust_for_contrast(solid(b.theme.foreground), overlay_10, /*relaxed=*/true)
                               .to_color();
  UiComponentStyles default_style;
  default_style.height = height;
  default_style.padding = style::Lengths::uniform(padding);
  // The radius is relative to the button's size: 50 percent turns a square button into a circle,
  // and 20 percent only rounds its corners.
  default_style.corner_radius = style::all_corners(style::CornerRadius::percent(round ? 50.0f : 20.0f));
  UiComponentStyles hovered = default_style;
  hovered.background = paint_fill(foreground_at(b, 10));
  // Each state starts from a copy: pressed keeps the hovered background and adds a border, while
  // disabled starts from the default style and so has neither.
  UiComponentStyles pressed = hovered;
  pressed.border_width = 1.0f;
  pressed.border_color = paint_fill(accent ? b.theme.accent : foreground_at(b, 10));
  UiComponentStyles disabled = default_style;
  disabled.font_color = text_color(b, solid(theme::foreground_overlay_15(b.theme)), 0.4f);
  return {icon, {default_style, hovered, pressed, disabled}};
}

ShortcutHintButtonStyles button_with_shortcut_hint_styles(const UiBuilder& b) {
  UiComponentStyles button;
  button.padding = style::Lengths{8, 8, 12, 12};
  return {button,
          b.ui_font_size + 2.0f,
          1.2f,
          text_color(b, b.theme.background, 0.9f),
          text_color(b, b.theme.background, 0.6f),
          keyboard_shortcut_style(b)};
}

}  // namespace kivo_core::ui::builder
