/*
 * Builds a banner shown among the terminal's blocks as one row of icon, title, extra texts and
 * buttons, with an optional group of trailing buttons and a close button after it. The style
 * chooses the background and an opacity factor, which dims the title and the button labels alike.
 * Sizes derive from the UI font size, so the parts grow together. Rendering consumes the banner:
 * its texts and actions are moved into the elements, while the mouse states are shared with them.
 */
#include "terminal/view/inline_banner.h"

#include <algorithm>
#include <cmath>

#include "core/app_context.h"
#include "elements/align.h"
#include "elements/container.h"
#include "elements/empty.h"
#include "elements/flex/flex.h"
#include "elements/image.h"
#include "elements/size_elements.h"
#include "elements/text/text.h"
#include "terminal/view/element_parts.h"
#include "ui/color/contrast.h"
#include "ui/theme/theme_colors.h"
#include "ui_components/hover_tooltip.h"
#include "ui_components/text.h"

namespace kivo::terminal::view::inline_banner {

namespace {

using element_parts::padded;
using element_parts::row;
using element_parts::scaled;

namespace elements = kivoui::elements;
using elements::ElementPtr;
using kivoui::Color;
using kivoui::Vec2;
namespace theme_colors = kivo_core::ui::theme;

// `top` composed over `base`, as one opaque-or-not colour.
Color over(Color base, Color top) {
  // The channels are mixed by top's alpha alone; base's alpha enters only into the alpha of the
  // result.
  const float a = static_cast<float>(top.a) / 255.0f;
  const auto mix = [&](std::uint8_t b, std::uint8_t t) {
    return static_cast<std::uint8_t>(std::lround(static_cast<float>(t) * a + static_cast<float>(b) * (1 - a)));
  };
  // What top leaves uncovered is filled in by base's alpha. Base alpha 102 under top alpha 153
  // gives 0.6 + 0.4 * 0.4 = 0.76, stored as 194.
  const float alpha = a + static_cast<float>(base.a) / 255.0f * (1 - a);
  return {mix(base.r, top.r), mix(base.g, top.g), mix(base.b, top.b),
          static_cast<std::uint8_t>(std::lround(std::min(alpha, 1.0f) * 255.0f))};
}

// A banner button: the label in the UI font at the small size, 4 to each side, corners of 4,
// and on hover the main text colour at 22.5 % behind it.
ElementPtr render_button(const kivo_core::ui::builder::UiBuilder& ui, InlineBannerButton button, float factor) {
  const float small = ui.ui_font_size - 2.0f;
  const Color main_text = theme_colors::main_text_color(ui.theme, ui.theme.background);
  // Read once while rendering, so the tint shows the pointer's state as of this render.
  const bool hovered = button.mouse.with([](const elements::MouseState& s) { return s.is_mouse_over; });
  elements::Container face(kivoui::ui_components::Text{button.label, ui.ui_font_family, small,
                                                       scaled(button.label_color, factor),
                                                       ui.line_height_ratio}
                               .build());
  face.with_padding({0, 4, 0, 4}).with_corner_radius(kivoui::scene::CornerRadius::points(4));
  // Scaling truncates: an opaque text colour gets alpha 57 here, from 57.375.
  if (hovered) face.with_background(scaled(main_text, 0.225f));
  // The mouse state is passed on without a move because the tooltip below has to follow the same
  // one.
  elements::Hoverable clickable(face.finish(), button.mouse);
  clickable.with_cursor(kivoui::CursorShape::PointingHand)
      .on_click([action = std::move(button.action)](kivoui::presenter::EventContext& ctx,
                                                    const kivoui::core::AppContext&, Vec2) {
        // Calling an empty std::function would throw, so a button without an action ignores its
        // clicks.
        if (action) action(ctx);
      });
  ElementPtr shown = clickable.finish();
  if (button.tooltip) {
    // The vertical offset grows with the label's font size: at a UI size of 12, small is 10 and
    // the tooltip is shifted by -28.
    shown = kivoui::ui_components::with_hover_tooltip(ui, button.mouse, std::move(shown), *button.tooltip,
                                                      std::nullopt, kivoui::ui_components::TooltipPlacement::CenterStart,
                                                      kivoui::ui_components::TooltipPlacement::CenterStart,
                                                      {0, -(small * 2 + 8)});
  }
  // The margin goes outside the hoverable, so the gaps between buttons neither tint nor take
  // clicks.
  elements::Container margin(std::move(shown));
  margin.with_margin({0, 4, 0, 4});
  return margin.finish();
}

}  // namespace

// The accent styles follow the theme's accent colour, while Subtle is a fixed translucent black
// whatever the theme.
Color banner_background(InlineBannerStyle style, const kivo_core::ui::theme::KivoTheme& theme) {
  const Color accent = theme.accent.to_color();
  switch (style) {
    case InlineBannerStyle::Accent: return scaled(accent, 0.8f);
    case InlineBannerStyle::Neutral: return theme_colors::foreground_overlay_10(theme);
    // Black at alpha 153 over the accent at 40 % keeps two fifths of each accent channel: 200
    // becomes 80. An opaque accent ends with alpha 194, so the banner stays translucent.
    case InlineBannerStyle::Muted: return over(scaled(accent, 0.4f), Color{0, 0, 0, 153});
    case InlineBannerStyle::Subtle: return Color{0, 0, 0, 51};
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  return accent;
}

// Applied to the title and button labels but not to the icon or the close button, which have
// colours of their own.
float text_opacity_factor(InlineBannerStyle style) {
  switch (style) {
    case InlineBannerStyle::Accent:
    case InlineBannerStyle::Neutral: return 1.0f;
    case InlineBannerStyle::Muted: return 0.9f;
    case InlineBannerStyle::Subtle: return 0.5f;
  }
  return 1.0f;
}

// Only the width takes the factor, so a wide icon keeps the height of the others. A UI size of 12
// gives 15 by 15 at factor 1 and 30 by 15 at factor 2.
Vec2 icon_size(float ui_font_size, float width_factor) {
  const float small = ui_font_size - 2.0f;
  return {1.5f * small * width_factor, 1.5f * small};
}

ElementPtr render_inline_banner(InlineBannerStyle style, const kivo_core::ui::builder::UiBuilder& ui,
                                InlineBanner banner) {
  const float size = ui.ui_font_size;
  const float small = size - 2.0f;
  const float factor = text_opacity_factor(style);
  const Color main_text = theme_colors::main_text_color(ui.theme, ui.theme.background);

  auto main_row = row();
  if (banner.icon) {
    const Vec2 box = icon_size(size, banner.icon->width_factor);
    // A custom colour is used as given; only the accent fallback goes through the contrast
    // adjustment.
    const Color color = banner.icon->custom_color.value_or(kivo_core::ui::color::ensure_minimum_contrast(
        ui.theme.accent.to_color(), theme_colors::foreground_overlay_10(ui.theme), false));
    main_row.child(padded(std::make_unique<elements::ConstrainedBox>(elements::Icon(banner.icon->path, color).finish(),
                                                                     elements::SizeConstraint::strict(box)),
                          {0, 20, 0, 0}));
  }
  // A banner of buttons alone starts with its first button.
  if (!banner.title.empty()) {
    elements::Text title(banner.title, ui.ui_font_family, size);
    // The two factors are applied in turn, each truncating: for Subtle an opaque text colour goes
    // from alpha 255 to 229 and then to 114.
    title.with_color(scaled(scaled(main_text, 0.9f), factor)).with_line_height_ratio(1.2f);
    title.with_properties(kivoui::fonts::Properties{.style = kivoui::fonts::Style::Normal, .weight = kivoui::fonts::Weight::Bold});
    main_row.child(padded(title.finish(), {0, 20, 0, 20}));
  } else {
    // The padded empty element holds some room where the title would have been.
    main_row.child(padded(std::make_unique<elements::Empty>(), {0, 16, 0, 0}));
  }
  if (banner.extra_texts) {
    // The extra texts are flexible with equal weight, unlike the icon, title and buttons around
    // them, which are added as plain children. Moving them out leaves null pointers in the
    // banner's vector.
    for (auto& text : *banner.extra_texts) main_row.child(std::make_unique<elements::FlexItem>(std::move(text), 1.0f));
  }
  for (auto& button : banner.buttons) main_row.child(render_button(ui, std::move(button), factor));

  auto outer = row();
  // The main row is the outer row's only flexible child, so the trailing group is added at its own
  // size.
  outer.child(std::make_unique<elements::FlexItem>(main_row.finish(), 1.0f));
  // Without either part no right-hand row is added at all.
  if (banner.trailing_buttons || banner.close_action) {
    auto right = row();
    if (banner.trailing_buttons) {
      for (auto& button : *banner.trailing_buttons) {
        elements::Container spaced(render_button(ui, std::move(button), factor));
        // Comes on top of the button's own margin of 4, so there is 20 on that side.
        spaced.with_margin({0, 0, 0, 16});
        right.child(spaced.finish());
      }
    }
    if (banner.close_action) {
      const bool hovered = banner.close_mouse_state.with([](const elements::MouseState& s) { return s.is_mouse_over; });
      elements::Container face(std::make_unique<elements::ConstrainedBox>(
          elements::Icon("bundled/svg/close.svg", scaled(main_text, 0.6f)).finish(),
          elements::SizeConstraint::strict({2 * small, 2 * small})));
      face.with_corner_radius(kivoui::scene::CornerRadius::points(4));
      if (hovered) face.with_background(scaled(main_text, 0.1f));
      elements::Hoverable close(face.finish(), banner.close_mouse_state);
      // The optional was tested above, so it can be dereferenced here; the function inside may
      // still be empty, which the handler checks at the click.
      close.on_click([action = std::move(*banner.close_action)](kivoui::presenter::EventContext& ctx,
                                                                const kivoui::core::AppContext&, Vec2) {
        if (action) action(ctx);
      });
      // The padding is added around the hoverable, which keeps it out of the close button's hover
      // and click area.
      right.child(padded(close.finish(), {0, 0, 0, 15}));
    }
    outer.child(right.finish());
  }
  elements::Container box(outer.finish());
  box.with_padding({1, 0, 0, 0}).with_background(banner_background(style, ui.theme));
  return box.finish();
}

}  // namespace kivo::terminal::view::inline_banner
