// The tooltip over the hovered secret or link of the block list: a secret's reveal, hide and copy
// items, a link's open item, placed just above the first cell of what is hovered.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "elements/event_handler.h"
#include "elements/flex/flex.h"
#include "elements/stack/stack.h"
#include "platform/open_url.h"
#include "terminal/grid_renderer/grid_renderer.h"
#include "terminal/view/terminal_view.h"
#include "ui/builder/ui_builder.h"
#include "ui_components/tooltip.h"

namespace kivo::terminal::view {

namespace {

namespace el = kivoui::elements;

// One clickable line of the tooltip. The hint is secondary text beside the label and is left empty
// for the secret items.
struct TooltipItem {
  std::string label;
  std::string hint;
  std::function<void(el::EventContext&)> on_click;
};

}  // namespace

// Returns the content untouched when there is nothing to show, and otherwise wraps it in a stack
// with the tooltip column on top. An open context menu suppresses the tooltip.
el::ElementPtr TerminalView::with_hover_tooltip(el::ElementPtr content, const kivoui::core::AppContext& app) const {
  const TerminalFrameState& frame = *frame_;
  if ((!frame.hovered_secret && !frame.hovered_url) || open_context_menu_ || !session_.model) return content;
  std::vector<TooltipItem> items;
  std::optional<std::string> anchor;
  if (const auto& secret = frame.hovered_secret) {
    // Stays empty when the secret's grid or its handle can no longer be found. The secret then
    // adds no items, while a hovered link can still add its own.
    std::optional<bool> revealed;
    {
      // The lock covers only the lookup. The flag is copied out, so nothing built afterwards
      // refers into the secret index.
      std::lock_guard guard(session_.model->lock());
      if (const model::grid::GridHandler* grid = grid_of(*secret)) {
        const auto& all = grid->secret_index().all();
        if (const auto found = all.find(secret->handle); found != all.end()) revealed = found->second.is_revealed;
      }
    }
    if (revealed) {
      // The handle is part of the position name, so the tooltip is anchored to this secret and not
      // to another one on screen.
      anchor = std::string(grid_renderer::first_cell_in_secret_position) + std::to_string(secret->handle);
      // Copied because the click handlers outlive this call, while the hovered secret in the frame
      // state can change before a click.
      const SecretInGrid which = *secret;
      const auto dispatch = [](TerminalAction action) {
        return [action = std::move(action)](el::EventContext& ctx) { ctx.dispatch_typed_action(action); };
      };
      // A revealed secret offers only hiding; a hidden one can be revealed, or copied without
      // being revealed first. The flag in the toggle action is the state wanted after the click.
      if (*revealed) {
        items.push_back({"Hide secret", {}, dispatch(TerminalAction(action::ToggleGridSecret{which, false}))});
      } else {
        items.push_back({"Reveal secret", {}, dispatch(TerminalAction(action::ToggleGridSecret{which, true}))});
        items.push_back({"Copy secret", {}, dispatch(TerminalAction(action::CopyGridSecret{which}))});
      }
    }
  }
  // Taken before the link's item is added, so the note about secrets at the bottom does not appear
  // for a link alone.
  const bool secret_involved = !items.empty();
  if (const auto& url = frame.hovered_url) {
    // When a link and a secret are both hovered, the items share one column and the secret's
    // anchor is kept.
    if (!anchor) anchor = std::string(grid_renderer::first_cell_in_link_position);
    // The same links a Ctrl-click opens.
    items.push_back({"Open Link", "[Ctrl + Click]", [target = url->url](el::EventContext& ctx) {
                       // The target is the handler's own copy of the URL, so a click opens the
                       // link this tooltip was built for. A URL that fails the check does nothing.
                       if (kivoui::platform::is_openable_url(target)) ctx.open_url(target);
                     }});
  }
  if (items.empty() || !anchor) return content;

  const grid_renderer::RenderParams params = render_params(app);
  const kivo_core::ui::builder::UiBuilder builder{params.theme, params.font_family};
  const auto style = kivo_core::ui::builder::tooltip_box_style(builder);
  auto column = el::Flex::column();
  for (auto& item : items) {
    auto handler = std::make_unique<el::EventHandler>(
        kivoui::ui_components::Tooltip{style, std::move(item.label), std::move(item.hint)}.build_with_secondary_text());
    // The item acts on the press, not the release, and returns true to report the press as
    // handled.
    handler->on_left_mouse_down = [click = std::move(item.on_click)](el::EventContext& ctx, const el::AppContext&, kivoui::Vec2) {
      click(ctx);
      return true;
    };
    column.child(std::move(handler));
  }
  if (secret_involved) column.child(kivoui::ui_components::Tooltip::build(style, "*Secrets are not sent to Kivo's server."));

  el::OffsetPositioning at;
  at.x.position_id = *anchor;
  at.x.anchor_point = el::AnchorPoint::Start;
  at.x.child_alignment = el::ChildAlignment::Start;
  at.y.position_id = *anchor;
  at.y.anchor_point = el::AnchorPoint::Start;
  // The column's bottom edge is matched to the cell's top edge, so it grows upward as items are
  // added. With the cell's top at y = 100, the offset of -2 puts that bottom edge at 98.
  at.y.child_alignment = el::ChildAlignment::End;
  at.y.offset = -2;
  el::Stack stack;
  stack.child(std::move(content));
  stack.overlay_child(std::make_unique<el::Flex>(std::move(column)), std::move(at));
  return stack.finish();
}

}  // namespace kivo::terminal::view
