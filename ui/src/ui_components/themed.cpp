/*
 * Turns the current theme into ready-made interface pieces. The colour helpers pick a text colour
 * for a given background and then thin its alpha, and the text, title row and label functions
 * build on them. Icons go from enum value to asset path to IconSpec, which themed_button()
 * combines with the theme's state styles. Apart from the icon path table, which is built once,
 * results are computed anew on each call.
 */
#include "ui_components/themed.h"

#include <algorithm>
#include <array>

#include "elements/container.h"
#include "elements/empty.h"
#include "elements/flex/flex.h"
#include "elements/size_elements.h"
#include "elements/text/text.h"
#include "presenter/presenter.h"
#include "ui/theme/theme_colors.h"
#include "ui_components/styles.h"

namespace kivoui::ui_components {

namespace {

using kivo_core::ui::builder::UiBuilder;
using kivo_core::ui::color::Fill;
using kivo_core::ui::style::CornerRadius;
using kivo_core::ui::style::Lengths;
using kivo_core::ui::style::PaintFill;

// Indexed by the value of Icon, so the order here must match the enum exactly, and the size must
// be the last value plus one (158 + 1). The repeated "kivo-drive" fills slots 38 and 39 for two
// enumerators that share an asset; dropping one would shift every later icon. The names are asset
// file names, and some, such as "Alpha descending", can't be derived from the enumerator.
constexpr std::array<std::string_view, 159> icon_names = {
    "layout-left",
    "plus",
    "copy",
    "copy-05",
    "copy-07",
    "notebook",
    "workflow",
    "x-close",
    "dots-vertical",
    "dots-horizontal",
    "trash-02",
    "terminal",
    "terminal-input",
    "chevron-right-2",
    "chevron-down-2",
    "user-plus-01",
    "folder",
    "find",
    "globe-01",
    "search",
    "lightbulb",
    "gear",
    "keyboard",
    "ai-assistant",
    "pencil-line",
    "share-01",
    "log-out-01",
    "move",
    "block-text",
    "block-command",
    "block-bulletedlist",
    "block-ordered-list",
    "block-horizontal-rule",
    "block-embed",
    "block-tasklist",
    "block-header",
    "cloud-offline",
    "create-team",
    "kivo-drive",
    "kivo-drive",
    "arrow-left",
    "arrow-right",
    "arrow-narrow-up",
    "arrow-narrow-down",
    "link-external-02",
    "check-circle-broken",
    "link-03",
    "refresh",
    "alert-triangle",
    "laptop",
    "tool-01",
    "calendar-date",
    "gift-01",
    "calendar-check-01",
    "Alpha descending",
    "Alpha ascending",
    "reverse-left",
    "pencil-02",
    "sort",
    "check",
    "filter-funnel",
    "filter-funnel-filled",
    "bug",
    "code-01",
    "code-02",
    "explain",
    "rocket",
    "rocket-01",
    "regex",
    "case-sensitive",
    "import",
    "download-02",
    "x-circle",
    "search-small",
    "vim-normal-mode",
    "vim-insert-mode",
    "vim-visual-mode",
    "vim-replace-mode",
    "info",
    "link-horizontal",
    "clock",
    "maximize-01",
    "sharing",
    "distribute-spacing-vertical",
    "chevron-left",
    "chevron-down",
    "chevron-right",
    "chevron-up",
    "arrow-drop-down",
    "alert-circle",
    "edit-bold",
    "edit-italic",
    "edit-underline",
    "edit-code",
    "edit-strikethrough",
    "stars-01",
    "agentmode",
    "loading-02",
    "warning",
    "help-circle",
    "thumbs-up",
    "thumbs-down",
    "repeat-01",
    "edit-01",
    "edit-03",
    "eye",
    "slash",
    "clock-refresh",
    "paperclip",
    "env-var-collection",
    "corner-right",
    "dashed-rectangle",
    "corners-of-box",
    "microphone",
    "stop",
    "minus-circle",
    "minus",
    "key",
    "onepassword",
    "lastpass",
    "slash-circle-01",
    "users-02",
    "navigation",
    "autoupdate",
    "bell",
    "gitbranch",
    "check-skinny",
    "lock-unlocked-01",
    "download-01",
    "corner-down-left",
    "powershell",
    "git-bash",
    "ubuntu",
    "debian",
    "kali",
    "linux",
    "cancelled",
    "book-open",
    "dots-0",
    "dots-1",
    "dots-2",
    "dots-3",
    "blinker-0",
    "blinker-1",
    "blinker-2",
    "package-check",
    "liftoff-0",
    "liftoff-1",
    "liftoff-2",
    "liftoff-3",
    "liftoff-4",
    "flip-forward",
    "flip-backward",
    "brush-01",
    "gaming-pad-01",
    "neurology",
    "lightning-02",
    "orbit",
    "plus-circle",
};

constexpr float themed_button_size = 24;

Color scaled_alpha(Color c, float factor) {
  const float a = std::clamp(static_cast<float>(c.a) * factor, 0.0f, 255.0f);
  return c.with_alpha(static_cast<std::uint8_t>(a));
}

// Readable on the faint foreground box the themed texts and icons sit on.
Color text_on_faint_box(const UiBuilder& theme) {
  return scaled_alpha(kivo_core::ui::theme::main_text_color(theme.theme, Fill::solid(kivo_core::ui::theme::foreground_overlay_10(theme.theme))), 0.9f);
}

}  // namespace

std::string_view svg_path(Icon icon) {
  // Built on the first call and kept until the program ends, which is what lets the function
  // return a view: it points into these strings. Icon::chevron_left, value 84, gives
  // "bundled/svg/chevron-left.svg". The index is not checked, so the argument must be one of the
  // enumerators.
  static const auto paths = [] {
    std::array<std::string, icon_names.size()> out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = "bundled/svg/" + std::string(icon_names[i]) + ".svg";
    return out;
  }();
  return paths[static_cast<std::size_t>(icon)];
}

IconSpec icon_with_color(Icon icon, const Fill& fill) { return {std::string(svg_path(icon)), fill.to_color(), 1}; }

Text themed_text(const UiBuilder& theme, std::string text, bool soft_wrap) {
  UiComponentStyles style;
  style.font_family = theme.ui_font_family;
  style.font_size = theme.ui_font_size;
  style.border_width = 1;
  style.corner_radius = kivo_core::ui::style::all_corners(CornerRadius::points(4));
  style.padding = Lengths{5, 5, 15, 15};
  style.background = PaintFill::solid(kivo_core::ui::theme::foreground_overlay_10(theme.theme));
  style.border_color = PaintFill::solid(scaled_alpha(theme.theme.foreground, 0.1f));
  style.font_color = text_on_faint_box(theme);
  // The style sets no weight and no margin, so the text keeps the defaults of Text for both.
  // Wrapping is not a style member and has to be set on the text itself.
  auto t = Text::styled(std::move(text), style);
  t.soft_wrap = soft_wrap;
  return t;
}

// The background here is only an input for choosing a readable colour; nothing is painted. It has
// to agree with what the row really draws: the faint overlay when selected, the accent at 0.8 of
// its alpha otherwise. An opaque text colour ends up with alpha 229.
Fill label_text_color(bool selected, const UiBuilder& theme) {
  const Fill background = selected ? Fill::solid(kivo_core::ui::theme::foreground_overlay_10(theme.theme))
                                   : theme.theme.accent.scale_alpha(0.8f);
  return Fill::solid(scaled_alpha(kivo_core::ui::theme::main_text_color(theme.theme, background), 0.9f));
}

// Chooses against the same backgrounds as label_text_color(), so both texts of a row match, but
// keeps 0.6 of the alpha: 255 becomes 153.
Fill label_secondary_text_color(bool selected, const UiBuilder& theme) {
  const Fill background = selected ? Fill::solid(kivo_core::ui::theme::foreground_overlay_10(theme.theme))
                                   : theme.theme.accent.scale_alpha(0.8f);
  return Fill::solid(scaled_alpha(kivo_core::ui::theme::main_text_color(theme.theme, background), 0.6f));
}

elements::ElementPtr divider_element(const UiBuilder& theme) {
  // Of the four side flags only the third, the bottom one, is set.
  scene::Border line{scaled_alpha(theme.theme.foreground, 0.1f), 1, {}, false, false, true, false};
  return elements::Container(std::make_unique<elements::Empty>())
      .with_border(std::move(line))
      .with_margin({.bottom = 15})
      .finish();
}

elements::ElementPtr icon_title_row(std::string title, elements::ElementPtr icon,
                                    const kivo_core::ui::appearance::Appearance& appearance) {
  const auto& fonts = appearance.fonts();
  const float m = fonts.font_size;
  auto text = elements::Text(std::move(title), fonts.font_family, m)
                  .with_properties({fonts::Style::Normal, fonts::Weight::Bold})
                  .with_line_height_ratio(1.2f)
                  .with_color(text_on_faint_box(appearance.ui_builder()))
                  .soft_wrap(true)
                  .with_selectable(true, default_selection_color)
                  .finish();
  // The icon is forced into a square tied to the font size, whatever size it would take itself: a
  // size of 13 gives 15 x 15. The 8 pixels between icon and title are the title's left margin.
  auto row = elements::Flex::row()
                 .child(exactly(std::move(icon), {m + 2, m + 2}))
                 .child(elements::Container(std::move(text)).with_margin({.left = 8}).finish())
                 .finish();
  return elements::Container(std::move(row)).finish();
}

elements::ElementPtr styled_child_view(const UiComponentStyles& style, EntityId child_view) {
  auto box = decorated(std::make_unique<presenter::ChildView>(child_view), style).finish();
  // One of the two dimensions is enough to take this path. The size applies to the decorated box,
  // not to the bare child view; with neither set, the wrapper below adds no limit of its own.
  if (style.width || style.height) return sized(std::move(box), style);
  return std::make_unique<elements::ConstrainedBox>(std::move(box), elements::SizeConstraint::unbounded());
}

Button themed_button(const UiBuilder& theme, Icon icon, bool active, elements::MouseStateHandle mouse_state,
                     std::uint8_t kind, std::optional<Fill>& colour_override) {
  const auto styles = kivo_core::ui::builder::icon_button_styles(theme, themed_button_size, 4, false, kind != 0, std::nullopt);
  // Every state is the same 24 x 24 box, told apart by its fill and icon colour.
  UiComponentStyles box;
  box.width = box.height = themed_button_size;
  box.corner_radius = kivo_core::ui::style::all_corners(CornerRadius::points(4));
  // Padding of 4 on both sides leaves 16 of the 24 pixels for the icon; the zero border width
  // keeps a border from taking more.
  box.padding = Lengths::uniform(4);
  box.border_width = 0;
  auto state = [&](const UiComponentStyles& s) {
    // The box is merged over the theme's style, so its size, corners, padding and border win,
    // while fills come from the theme. A state without a font colour falls back to the common icon
    // colour.
    auto out = s.merge(box);
    if (!out.font_color) out.font_color = styles.icon_color;
    return out;
  };
  // An override wins over `kind`, and any `kind` other than 0 gives the accent.
  const Fill icon_fill = colour_override ? *colour_override
                         : kind == 0     ? Fill::solid(theme.theme.foreground)
                                         : theme.theme.accent;
  Button button(ButtonContent{ButtonContent::Icon{icon_with_color(icon, icon_fill)}}, std::move(mouse_state),
                state(styles.states.default_style));
  button.with_hovered_styles(state(styles.states.hovered))
      .with_clicked_styles(state(styles.states.pressed))
      .with_tooltip_below()
      .with_cursor(CursorShape::PointingHand);
  if (styles.states.disabled) button.with_disabled_styles(state(*styles.states.disabled));
  // Applied after the hovered, clicked and disabled styles are in place, so that the colour covers
  // them too. The reset empties the caller's own variable through the reference: passing it again
  // for a second button gives that one the colour of its `kind`.
  if (colour_override) {
    UiComponentStyles coloured;
    coloured.font_color = colour_override->to_color();
    button.with_style(coloured);
    colour_override.reset();
  }
  if (active) button.active();
  return button;
}

}  // namespace kivoui::ui_components
