/*
 * Builds one row of an enum list from stored mouse state and turns clicks into selector actions.
 * The outer function looks up the row state by id, has the inner one draw the content for the
 * current hover and selection, then wraps the result with a cursor and click handler. Both share
 * the pencil's mouse state: the drawn button is tied to it, and the row's handler reads it to tell
 * a click on the pencil from one elsewhere on the row.
 */
#include "workflows/arg_selector_enum_row.h"

#include <string_view>

#include "elements/container.h"
#include "elements/flex/flex.h"
#include "elements/text/text.h"
#include "presenter/contexts.h"
#include "terminal/view/element_parts.h"
#include "ui/theme/theme_colors.h"
#include "ui_components/text.h"
#include "ui_components/themed.h"

namespace kivo::workflows {

namespace elements = kivoui::elements;
namespace theme_colors = kivo_core::ui::theme;
using kivo::terminal::element_parts::scaled;
using kivo_core::ui::color::Fill;

// Hashes the whole 22-character array by explicit length, so no terminator is needed. Equal ids
// hash equally, and a collision is settled by the map's equality check.
std::size_t SyncIdHash::operator()(const SyncId& id) const {
  if (const auto* server = std::get_if<SyncId::Server>(&id.value)) {
    return std::hash<std::string_view>{}(std::string_view(server->id.data(), server->id.size()));
  }
  const auto& client = std::get<SyncId::Client>(id.value);
  // Multiplying one half first makes the order of the halves matter; with a plain xor every id
  // whose halves are equal would give 0.
  return std::hash<std::uint64_t>{}(client.high ^ (client.low * 0x9E3779B97F4A7C15ull)) ^ 1;
}

elements::ElementPtr enum_row(const EnumRowStates& states, const kivo_core::ui::builder::UiBuilder& ui,
                              const std::optional<SyncId>& selected, const SyncId& id) {
  const auto found = states.find(id);
  // An id without state yields a null element, so the caller must check before using the result.
  if (found == states.end()) return nullptr;
  elements::Hoverable row(render_enum_row(found->second, ui, selected, id), found->second.row);
  // The handler runs after this call has returned, so it captures the id by value rather than the
  // reference parameter.
  row.with_cursor(kivoui::CursorShape::PointingHand)
      .on_click([id, button = found->second.edit_button](kivoui::presenter::EventContext& ctx,
                                                          const kivoui::core::AppContext&, kivoui::Vec2) {
        // The pencil inside the row takes its own clicks: editing an enum does not select it.
        if (button.with([](const elements::MouseState& s) { return s.is_mouse_over; })) return;
        ctx.dispatch_typed_action(WorkflowArgSelectorAction(WorkflowArgSelectorAction::Kind::SelectEnum, id));
      });
  return row.finish();
}

elements::ElementPtr render_enum_row(const EnumRowState& state, const kivo_core::ui::builder::UiBuilder& ui,
                                     const std::optional<SyncId>& selected, const SyncId& id) {
  const auto& theme = ui.theme;
  // Hover is read once here, so the pencil and the background agree within one build.
  const bool hovered = state.row.with([](const elements::MouseState& s) { return s.is_hovered; });
  const kivoui::Color label_color =
      scaled(theme_colors::main_text_color(theme, Fill::solid(theme_colors::foreground_overlay_10(theme))), 0.9f);
  kivoui::ui_components::Text label{state.name, ui.ui_font_family, ui.ui_font_size, label_color, ui.line_height_ratio};

  auto content = elements::Flex::row();
  content.cross_axis_alignment(elements::CrossAxisAlignment::Center);
  content.child(label.build());
  if (hovered) {
    std::optional<Fill> colour = Fill::solid(label_color);
    auto button = kivoui::ui_components::themed_button(ui, kivoui::ui_components::Icon::pencil_02, false,
                                                       state.edit_button, 0, colour);
    auto hoverable = std::move(button).build();
    hoverable.on_click([id](kivoui::presenter::EventContext& ctx, const kivoui::core::AppContext&, kivoui::Vec2) {
      ctx.dispatch_typed_action(WorkflowArgSelectorAction(WorkflowArgSelectorAction::Kind::EditEnum, id));
    });
    content.child(hoverable.finish());
  }

  elements::Container box(content.finish());
  box.with_padding({0, 8, 0, 8});
  // The check on the optional comes before its dereference; with nothing selected, only hover
  // highlights the row.
  if (hovered || (selected && *selected == id)) {
    // The theme gives a percentage: 10 becomes 0.1. The cast keeps the division in floating point.
    const float share = static_cast<float>(theme.details.foreground_button_opacity()) / 100.0f;
    const Fill overlay = Fill::solid(scaled(theme.foreground, share));
    box.with_background(kivoui::scene::Fill(Fill::blend(theme.background, overlay).to_color()));
  }
  return box.finish();
}

}  // namespace kivo::workflows
