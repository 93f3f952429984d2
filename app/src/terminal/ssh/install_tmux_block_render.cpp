// The install-tmux block's element tree: header, command line, explanation with its link, the
// proposed script (or the choice of two) behind its header, and the confirmation buttons.

#include <string_view>

#include "core/app_context.h"
#include "elements/container.h"
#include "elements/flex/flex.h"
#include "elements/image.h"
#include "elements/size_elements.h"
#include "elements/text/text.h"
#include "elements/text_button.h"
#include "keymap/keystroke.h"
#include "terminal/view/element_parts.h"
#include "presenter/contexts.h"
#include "terminal/ssh/install_tmux_block.h"
#include "ui/theme/theme_colors.h"
#include "ui_components/keyboard_shortcut.h"
#include "ui_components/styled_box.h"
#include "ui_components/text.h"

namespace kivo::terminal::ssh {

namespace {

using element_parts::icon;
using element_parts::padded;
using element_parts::row;

namespace builder = kivo_core::ui::builder;
namespace elements = kivoui::elements;
using elements::ElementPtr;
using kivoui::Color;
using kivoui::Vec2;

constexpr std::string_view kIcon = "bundled/svg/kivo-drive.svg";
constexpr std::string_view kChevronRight = "bundled/svg/chevron-right.svg";
constexpr std::string_view kChevronDown = "bundled/svg/chevron-down.svg";
constexpr std::string_view kLink = "Why do I need tmux?";

template <class A>
void dispatch(kivoui::presenter::EventContext& ctx, A action) {
  ctx.dispatch_typed_action(InstallTmuxBlockTypedAction{SshInstallTmuxBlockAction{std::move(action)}});
}

ElementPtr ui_text(const builder::UiBuilder& ui, std::string text, float size, Color color) {
  return kivoui::ui_components::Text{std::move(text), ui.ui_font_family, size, color, ui.line_height_ratio}.build();
}

// Centred on the cross axis, children side by side.
// A button face with its label and the key cap of the keystroke that does the same.
ElementPtr shortcut_button(const builder::UiBuilder& ui, builder::ButtonVariant variant, std::string label,
                           std::string_view keystroke, const elements::MouseStateHandle& mouse,
                           SshInstallTmuxBlockAction action) {
  const auto styles = builder::button_styles(ui, variant);
  const auto cap_style = builder::keyboard_shortcut_style(ui);
  auto button = elements::Button::build(mouse, [&](const elements::MouseState& state) {
    const auto& style = state.pending_press ? styles.pressed : state.is_mouse_over ? styles.hovered : styles.default_style;
    auto content = row();
    content.child(kivoui::ui_components::Text::styled(label, style).build());
    if (auto key = kivoui::keymap::Keystroke::parse(keystroke)) {
      content.child(padded(kivoui::ui_components::KeyboardShortcut(*key, cap_style).build_single_text(), {0, 8, 0, 0}));
    }
    return kivoui::ui_components::styled_box(content.finish(), style);
  });
  button.on_click([action = std::move(action)](kivoui::presenter::EventContext& ctx, const kivoui::core::AppContext&,
                                               Vec2) {
    ctx.dispatch_typed_action(InstallTmuxBlockTypedAction{action});
  });
  return button.finish();
}

}  // namespace

ElementPtr SshInstallTmuxBlock::render_header() const {
  const auto& ui = look_.appearance;
  auto header = row();
  header.main_axis_size(elements::MainAxisSize::Max).main_axis_alignment(elements::MainAxisAlignment::SpaceBetween);
  auto title = row();
  title.child(icon(kIcon, ui.theme.foreground, ui.larger_ui_font_size + 2));
  title.child(padded(ui_text(ui, std::string(kTitle), ui.larger_ui_font_size, ui.theme.foreground), {0, 8, 0, 0}));
  header.child(title.finish());
  if (offers_denylist_item()) {
    const auto styles = builder::button_styles(ui, builder::ButtonVariant::TextOnly);
    elements::TextButton item{styles.default_style, styles.hovered, styles.pressed, false,
                              std::string("Never Kivoify this host"), denylist_mouse_, nullptr};
    header.child(item.build()
                     .on_click([host = *host_](kivoui::presenter::EventContext& ctx, const kivoui::core::AppContext&,
                                               Vec2) { dispatch(ctx, install_tmux_action::AddSshHostToDenylist{host}); })
                     .finish());
  }
  return header.finish();
}

ElementPtr SshInstallTmuxBlock::render_explanation() const {
  const auto& ui = look_.appearance;
  const std::string sentence(explanation());
  const std::size_t link_start = sentence.size();
  kivoui::text_layout::TextStyle link_style;
  link_style.foreground_color = ui.theme.accent.to_color();
  elements::TextHighlight highlight;
  for (std::size_t i = link_start; i < link_start + kLink.size(); ++i) highlight.char_indices.push_back(i);
  highlight.style = link_style;
  elements::Text text(sentence + std::string(kLink), ui.ui_font_family, ui.ui_font_size);
  text.with_color(ui.theme.foreground)
      .with_line_height_ratio(ui.line_height_ratio)
      .soft_wrap()
      .with_highlight(std::move(highlight))
      .with_hoverable_range(link_mouse_, link_start, link_start + kLink.size(), kivoui::CursorShape::PointingHand,
                            [](bool, kivoui::presenter::EventContext&, const kivoui::core::AppContext&) {})
      .with_clickable_range(
          [](const kivoui::event::ModifiersState&, kivoui::presenter::EventContext& ctx,
             const kivoui::core::AppContext&) { ctx.open_url(std::string(kWhyTmuxDocsUrl)); },
          link_start, link_start + kLink.size());
  return text.finish();
}

ElementPtr SshInstallTmuxBlock::render_script() const {
  const auto& ui = look_.appearance;
  const Color sub_text = kivo_core::ui::theme::foreground_overlay_60(ui.theme);
  auto column = elements::Flex::column();
  column.cross_axis_alignment(elements::CrossAxisAlignment::Stretch);
  if (const auto labels = option_labels()) {
    auto styles = builder::toggle_menu_styles(ui, ui.ui_font_size, std::nullopt, std::nullopt, std::nullopt);
    for (auto* style : {&styles.first, &styles.second, &styles.third}) {
      style->padding = kivo_core::ui::style::Lengths{4, 4, 10, 10};
      style->corner_radius = kivo_core::ui::style::all_corners(kivo_core::ui::style::CornerRadius::points(4));
    }
    const kivoui::ui_components::ToggleMenu toggle(
        {labels->first, labels->second},
        [](std::size_t, kivoui::presenter::EventContext& ctx, const kivoui::core::AppContext&) {
          dispatch(ctx, install_tmux_action::OnToggleInstallScriptChoice{});
        },
        std::move(styles), selection_, 0);
    column.child(padded(toggle.build(), {0, 0, 8, 0}));
  }
  const auto [label, chevron_down] = script_header();
  auto header = row();
  header.child(icon(chevron_down ? kChevronDown : kChevronRight, sub_text, ui.ui_font_size));
  header.child(padded(ui_text(ui, std::string(label), ui.ui_font_size, sub_text), {0, 4, 0, 0}));
  elements::Hoverable clickable(header.finish(), script_header_mouse_);
  clickable.with_cursor(kivoui::CursorShape::PointingHand)
      .on_click([](kivoui::presenter::EventContext& ctx, const kivoui::core::AppContext&, Vec2) {
        dispatch(ctx, install_tmux_action::ToggleVisibility{});
      });
  column.child(clickable.finish());
  if (!script_collapsed_) {
    auto script = elements::Flex::column();
    std::string_view rest = shown_script();
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      const std::string_view line = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      // An empty line keeps its height.
      script.child(kivoui::ui_components::Text{line.empty() ? std::string(" ") : std::string(line),
                                               look_.terminal_font_family, look_.terminal_font_size,
                                               ui.theme.foreground, ui.line_height_ratio}
                       .build());
    }
    column.child(padded(script.finish(), {8, 16, 0, 0}));
  }
  elements::Container box(column.finish());
  box.with_padding(elements::Edges::all(8))
      .with_corner_radius(kivoui::scene::CornerRadius::points(4))
      .with_border(kivoui::scene::Border::all(1, kivo_core::ui::theme::foreground_overlay_15(ui.theme)));
  return box.finish();
}

ElementPtr SshInstallTmuxBlock::render_buttons() const {
  const auto& ui = look_.appearance;
  auto buttons = row();
  buttons.main_axis_size(elements::MainAxisSize::Max).main_axis_alignment(elements::MainAxisAlignment::End);
  buttons.child(shortcut_button(ui, builder::ButtonVariant::Secondary, "Cancel", "escape", cancel_mouse_,
                                install_tmux_action::Cancel{}));
  buttons.child(padded(shortcut_button(ui, builder::ButtonVariant::Accent, "Run", "enter", run_mouse_,
                                       install_tmux_action::InstallTmux{}),
                       {0, 8, 0, 0}));
  return buttons.finish();
}

ElementPtr SshInstallTmuxBlock::render(const kivoui::core::AppContext&) const {
  const auto& ui = look_.appearance;
  auto column = elements::Flex::column();
  column.cross_axis_alignment(elements::CrossAxisAlignment::Stretch);
  column.child(render_header());
  column.child(padded(kivoui::ui_components::Text{command_line_, look_.terminal_font_family, look_.terminal_font_size,
                                                  ui.theme.foreground, ui.line_height_ratio}
                          .build(),
                      {8, 0, 0, 0}));
  column.child(padded(render_explanation(), {8, 0, 8, 0}));
  column.child(render_script());
  if (progress_ == InstallTmuxProgress::AwaitingConfirmation) column.child(padded(render_buttons(), {8, 0, 0, 0}));
  elements::Container box(column.finish());
  box.with_padding(elements::Edges::all(12));
  elements::Hoverable block(box.finish(), block_mouse_);
  block.on_click([](kivoui::presenter::EventContext& ctx, const kivoui::core::AppContext&, Vec2) {
    dispatch(ctx, install_tmux_action::Focus{});
  });
  return block.finish();
}

}  // namespace kivo::terminal::ssh
