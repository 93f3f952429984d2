/*
 * Lays entries out as fixed-height rows in a bordered box, and computes the same layout as plain
 * numbers so a caller can place the box without building it. The caller's state ties frames
 * together: stepping moves the pick, and the next build highlights that row and binds Enter to its
 * handler. Pointer states and the pick are indexed by position in the entry list, separators
 * counted, so a changed list needs a reset.
 */
#include "ui_components/menu/menu.h"

#include "elements/container.h"
#include "elements/dismiss.h"
#include "elements/empty.h"
#include "elements/event_handler.h"
#include "elements/flex/flex.h"
#include "elements/size_elements.h"
#include "elements/text/text.h"
#include "presenter/contexts.h"

namespace kivoui::ui_components {

namespace {

using elements::ElementPtr;

constexpr float separator_height = 9;

// Both height calculations rest on this, so `separator` and `item_row` must draw exactly these
// heights.
float entry_height(const MenuEntry& entry, const MenuStyle& style) {
  return std::holds_alternative<MenuSeparator>(entry) ? separator_height : style.item_height;
}

ElementPtr fixed(ElementPtr child, Vec2 size) {
  return std::make_unique<elements::ConstrainedBox>(std::move(child), elements::SizeConstraint::strict(size));
}

ElementPtr separator(const MenuStyle& style) {
  const float inner = style.width - 2 * style.padding;
  elements::Container line(fixed(std::make_unique<elements::Empty>(), {inner, 1}));
  line.with_background(scene::Fill(style.border));
  elements::Container padded(std::make_unique<elements::Container>(std::move(line)));
  padded.with_padding({(separator_height - 1) / 2, 0, (separator_height - 1) / 2, 0});
  return std::make_unique<elements::Container>(std::move(padded));
}

ElementPtr item_row(const MenuItem& item, const elements::MouseStateHandle& mouse, bool picked, const MenuStyle& style) {
  const float inner = style.width - 2 * style.padding;
  const Color color = item.disabled ? style.disabled_foreground : style.foreground;
  auto row = elements::Flex::row();
  row.cross_axis_alignment(elements::CrossAxisAlignment::Center);
  // The flexible label takes the width left over, which pushes the shortcut to the right edge.
  row.child(std::make_unique<elements::FlexItem>(
      std::make_unique<elements::Text>(elements::Text(item.label, style.font_family, style.font_size).with_color(color)),
      1.0f));
  if (!item.shortcut.empty()) {
    row.child(std::make_unique<elements::Text>(
        elements::Text(item.shortcut, style.font_family, style.font_size).with_color(style.disabled_foreground)));
  }
  // The inset on both sides comes off the content width: by default 280 - 8 = 272 for the row, 264
  // for its content.
  elements::Container box(
      fixed(std::make_unique<elements::Flex>(std::move(row)), {inner - 2 * style.padding, style.item_height}));
  box.with_padding({0, style.padding, 0, style.padding});
  if (!item.disabled && (picked || mouse.get().is_mouse_over)) {
    box.with_background(scene::Fill(style.hovered_background)).with_corner_radius(scene::CornerRadius::points(4));
  }
  elements::Hoverable hoverable(std::make_unique<elements::Container>(std::move(box)), mouse);
  if (!item.disabled && item.on_select) {
    hoverable.on_click([select = item.on_select](elements::EventContext& ctx, const elements::AppContext&, Vec2) {
      select(ctx);
    });
  }
  // The highlight is chosen while building, so a hover change must request a new render to show.
  hoverable.on_hover([](bool, elements::EventContext& ctx, const elements::AppContext&, Vec2) { ctx.notify(); });
  hoverable.disabled(item.disabled);
  return hoverable.finish();
}

}  // namespace

void MenuState::select_step(const std::vector<MenuEntry>& entries, int step) {
  const auto n = static_cast<std::ptrdiff_t>(entries.size());
  if (n == 0) return;
  // With no pick the start lies just outside the list: -1 + 1 gives 0 going down, n - 1 gives the
  // last entry going up.
  std::ptrdiff_t at = selected_ ? static_cast<std::ptrdiff_t>(*selected_) : (step > 0 ? -1 : n);
  // At most n tries, so a list with nothing to choose ends with the pick unchanged.
  for (std::ptrdiff_t tried = 0; tried < n; ++tried) {
    // Adding n mends C++'s negative remainder: with n = 3, stepping up from 0 gives (-1 + 3) % 3 =
    // 2.
    at = ((at + step) % n + n) % n;
    const auto* item = std::get_if<MenuItem>(&entries[static_cast<std::size_t>(at)]);
    if (item && !item->disabled) {
      selected_ = static_cast<std::size_t>(at);
      return;
    }
  }
}

float menu_height(const std::vector<MenuEntry>& entries, const MenuStyle& style) {
  float height = 2 * style.padding;
  for (const auto& entry : entries) height += entry_height(entry, style);
  return height;
}

// With the default style, the item after one item and a separator has its centre at 4 + 24 + 9 +
// 12 = 49.
std::optional<float> menu_item_center(const std::vector<MenuEntry>& entries, std::size_t index,
                                      const MenuStyle& style) {
  if (index >= entries.size() || std::holds_alternative<MenuSeparator>(entries[index])) return std::nullopt;
  float top = style.padding;
  for (std::size_t i = 0; i < index; ++i) top += entry_height(entries[i], style);
  return top + style.item_height / 2;
}

ElementPtr build_menu(const std::vector<MenuEntry>& entries, MenuState& state, const MenuStyle& style,
                      std::function<void(elements::EventContext&)> on_dismiss) {
  auto column = elements::Flex::column();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (const auto* item = std::get_if<MenuItem>(&entries[i])) {
      column.child(item_row(*item, state.item(i), state.selected() == i, style));
    } else {
      column.child(separator(style));
    }
  }
  // The box's padding is taken off here because the container adds it back.
  elements::Container box(fixed(std::make_unique<elements::Flex>(std::move(column)),
                                {style.width - 2 * style.padding, menu_height(entries, style) - 2 * style.padding}));
  box.with_padding(elements::Edges::all(style.padding))
      .with_background(scene::Fill(style.background))
      .with_border(scene::Border::all(1, scene::Fill(style.border)))
      .with_corner_radius(scene::CornerRadius::points(6));
  auto menu = std::make_unique<elements::Dismiss>(
      std::make_unique<elements::Container>(std::move(box)),
      [dismiss = std::move(on_dismiss)](elements::EventContext& ctx, const elements::AppContext&) {
        if (dismiss) dismiss(ctx);
      },
      true);
  // The pick may be past the end of a shorter list or sit on a separator; both count as no pick.
  const auto* picked = state.selected() && *state.selected() < entries.size()
                           ? std::get_if<MenuItem>(&entries[*state.selected()])
                           : nullptr;
  if (!picked || picked->disabled || !picked->on_select) return menu;
  auto keys = std::make_unique<elements::EventHandler>(std::move(menu));
  keys->on_key_down = [choose = picked->on_select](elements::EventContext& ctx, const elements::AppContext&,
                                                  const event::KeyDown& down) {
    const auto& k = down.keystroke;
    // Returning false for other keys, and for Enter with a modifier, reports the key as unhandled.
    if (k.key != "enter" || k.ctrl || k.alt || k.shift || k.cmd || k.meta) return false;
    choose(ctx);
    return true;
  };
  return keys;
}

}  // namespace kivoui::ui_components
