// The workspace's tab bar: the tabs in order, each with its title and close button, the new-tab
// button with its tooltip, and the free space after them. Everything the user does with the bar
// becomes a `WorkspaceAction` dispatched to the workspace.
#include <algorithm>
#include <limits>

#include "elements/align.h"
#include "elements/container.h"
#include "elements/draggable.h"
#include "elements/drop_target.h"
#include "elements/empty.h"
#include "elements/event_handler.h"
#include "elements/flex/flex.h"
#include "elements/save_position.h"
#include "elements/scroll/clipped.h"
#include "elements/size_elements.h"
#include "elements/stack/stack.h"
#include "elements/text/text.h"
#include "features/feature_flag.h"
#include "keymap/keystroke.h"
#include "presenter/contexts.h"
#include "presenter/presenter.h"
#include "pane_group/pane_header.h"
#include "root_view/window_controls.h"
#include "settings/theme.h"
#include "text_layout/text_layout.h"
#include "themes/built_in_themes.h"
#include "ui/builder/ui_builder.h"
#include "ui/theme/theme_colors.h"
#include "ui_components/tooltip.h"
#include "workspace/network_status.h"
#include "workspace/workspace.h"

namespace kivo::workspace {
namespace {

namespace el = kivoui::elements;
using kivoui::Color;
using kivoui::Vec2;
using kivoui::core::AppContext;
using kivo_core::ui::theme::KivoTheme;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float tab_min_width = 60;
constexpr float tab_max_width = 200;
constexpr float tab_height = 28;

Color faded(Color c, float fraction) {
  c.a = static_cast<std::uint8_t>(std::clamp(static_cast<float>(c.a) * fraction, 0.0f, 255.0f));
  return c;
}

template <class V>
void dispatch(kivoui::presenter::EventContext& ctx, V value) {
  ctx.dispatch_typed_action(WorkspaceAction(std::move(value)));
}

// A label too long for its place loses its start: a tab's title of a long command or path is
// shortened there by the shell already, and its end tells most.
el::ElementPtr label(std::string text, kivoui::fonts::FamilyId font, float size, Color colour) {
  auto t = std::make_unique<el::Text>(std::move(text), font, size);
  t->with_color(colour).clip(kivoui::text_layout::clip_at_start);
  return t;
}

bool contains(const kivoui::Rect& r, Vec2 p) {
  return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y;
}

const themes::ThemeRecord& theme_record(const AppContext& app) {
  return themes::current_theme(app.read_model(app.get_singleton_model<settings::theme::ThemeSettings>()));
}

// The colour blended over the background at `share` of its strength.
Color over(Color colour, Color background, float share) {
  auto mix = [&](std::uint8_t a, std::uint8_t b) {
    const float mixed = static_cast<float>(a) * share + static_cast<float>(b) * (1 - share);
    return static_cast<std::uint8_t>(std::clamp(mixed, 0.0f, 255.0f));
  };
  return {mix(colour.r, background.r), mix(colour.g, background.g), mix(colour.b, background.b), 255};
}

// A tooltip hung 4 points under the hovered control, its left edge on the control's.
void add_tooltip_below(el::Stack& stack, const KivoTheme& theme, kivoui::fonts::FamilyId font, std::string text,
                       std::string hint) {
  kivo_core::ui::builder::UiBuilder builder{theme, font};
  el::OffsetPositioning below;
  below.x.anchor_point = el::AnchorPoint::Start;
  below.x.child_alignment = el::ChildAlignment::Start;
  below.y.anchor_point = el::AnchorPoint::End;
  below.y.child_alignment = el::ChildAlignment::Start;
  below.y.offset = 4;
  stack.overlay_child(kivoui::ui_components::Tooltip{kivo_core::ui::builder::tooltip_box_style(builder),
                                                     std::move(text), std::move(hint)}
                          .build_with_secondary_text(),
                      std::move(below));
}

}  // namespace

el::ElementPtr Workspace::render_tab_bar_row(const AppContext& app) const {
  el::Hoverable hover(render_tab_bar(app), tab_bar_hover_state_);
  // The tabs keep their width while the pointer is over the bar: closing one leaves the next
  // tab's close button under the pointer.
  hover.on_hover([](bool hovered, kivoui::presenter::EventContext& ctx, const AppContext&, Vec2) {
    if (!hovered) {
      dispatch(ctx, WorkspaceAction::TabHoverWidthEnd{});
      return;
    }
    if (auto first = ctx.position_cache().get(std::string(tab_position_prefix) + "0"))
      dispatch(ctx, WorkspaceAction::TabHoverWidthStart{first->max.x - first->min.x});
  });
  auto row = std::make_unique<el::ConstrainedBox>(hover.finish(),
                                                  el::SizeConstraint{{0, tab_bar_height}, {inf, tab_bar_height}});
  // A pane's header dropped on the bar away from the tabs moves the pane into a new last tab.
  auto target = std::make_unique<el::DropTarget>(
      std::move(row), std::make_shared<kivoui::AnyBox>(kivoui::AnyBox::make(pane_group::TabBarDropTargetData{
                          {pane_group::TabBarLocation::AfterTabIndex{tabs_.size()}}})));
  return std::make_unique<el::SavePosition>(std::move(target), "workspace_view:tab_bar");
}

el::ElementPtr Workspace::render_tab_bar(const AppContext& app) const {
  const themes::ThemeRecord& record = theme_record(app);
  const KivoTheme& theme = record.theme;
  const Color background = theme.background.to_color();
  const Color text = theme.foreground;
  const Color active_fill = kivo_core::ui::theme::foreground_overlay_10(theme);
  const Color hover_fill = kivo_core::ui::theme::foreground_overlay_5(theme);

  auto row = el::Flex::row();
  row.cross_axis_alignment(el::CrossAxisAlignment::Center);

  for (std::size_t i = 0; i < tabs_.size(); ++i) {
    const TabData& tab = tabs_[i];
    const bool active = i == active_tab_index_;
    const bool hovered = tab.mouse_state.get().is_hovered;
    const std::string position = pane_group::tab_position_id(i);

    auto content = el::Flex::row();
    content.cross_axis_alignment(el::CrossAxisAlignment::Center).main_axis_size(el::MainAxisSize::Max);
    const bool renaming = renaming_tab_index_ == i;
    if (renaming) {
      // The rename editor takes the title's place; its own keys commit or cancel.
      content.child(std::make_unique<el::FlexItem>(
          std::make_unique<el::ConstrainedBox>(std::make_unique<kivoui::presenter::ChildView>(tab_rename_editor_.id()),
                                               el::SizeConstraint{{0, 16}, {inf, 18}}),
          1.0f));
    } else {
      // Clipped to its share of the tab: a long title stops short of the close button.
      content.child(std::make_unique<el::FlexItem>(
          std::make_unique<el::Clipped>(
              label(app.read_view(tab.pane_group).title(app), font_, 12, active ? text : faded(text, 0.6f))),
          1.0f));
    }
    // The close button shows on the active tab and under the pointer.
    const bool close_shown = active || hovered;
    if (close_shown) {
      const bool close_hovered = tab.close_button_state.get().is_hovered;
      el::Container close(label("\u00d7", font_, 14, close_hovered ? text : faded(text, 0.6f)));
      close.with_padding({0, 4, 0, 4}).with_corner_radius(kivoui::scene::CornerRadius::points(3));
      if (close_hovered) close.with_background(kivoui::scene::Fill(active_fill));
      el::Hoverable button(close.finish(), tab.close_button_state);
      button.on_click([i](kivoui::presenter::EventContext& ctx, const AppContext&, Vec2) {
        dispatch(ctx, WorkspaceAction::CloseTab{i});
      });
      content.child(std::make_unique<el::SavePosition>(button.finish(), position + " close"));
    }

    // A coloured tab is tinted with its terminal colour, more strongly while active.
    auto paint_background = [&](el::Container& body) {
      body.with_corner_radius(kivoui::scene::CornerRadius::points(4));
      if (tab.color < 8) {
        body.with_background(kivoui::scene::Fill(over(record.terminal_colors.normal[tab.color], background,
                                                      active ? 0.45f : hovered ? 0.3f : 0.2f)));
      } else if (active) {
        body.with_background(kivoui::scene::Fill(active_fill));
      } else if (hovered) {
        body.with_background(kivoui::scene::Fill(hover_fill));
      }
    };
    el::Container body(content.finish());
    body.with_padding({0, 10, 0, 4}).with_margin({0, 2, 0, 2});
    paint_background(body);
    // Squeezed below its minimum width (many tabs in a narrow window) a tab keeps only its title,
    // clipped to the width it gets: paddings and a close button wider than that would push the
    // tabs after it over the window's controls.
    el::Container squeezed(std::make_unique<el::Align>(std::make_unique<el::Clipped>(
        label(app.read_view(tab.pane_group).title(app), font_, 12, active ? text : faded(text, 0.6f)))));
    paint_background(squeezed);
    el::SizeConstraintSwitch fitted(body.finish());
    fitted.when({el::SizeConstraintSwitch::Condition::Kind::MaxWidthBelow, {tab_min_width, 0}}, squeezed.finish());
    el::Hoverable surface(std::make_unique<el::ConstrainedBox>(std::make_unique<el::SizeConstraintSwitch>(
                                                                   std::move(fitted)),
                                                               el::SizeConstraint{{0, tab_height}, {inf, tab_height}}),
                          tab.mouse_state);
    surface
        .on_click([i, close_shown, renaming, close_id = position + " close"](kivoui::presenter::EventContext& ctx,
                                                                             const AppContext&, Vec2 at) {
          // A click on the close button is the button's alone; one in the rename editor is the editor's.
          if (renaming) return;
          if (close_shown)
            if (auto close = ctx.position_cache().get(close_id); close && contains(*close, at)) return;
          dispatch(ctx, WorkspaceAction::ActivateTab{i});
        })
        .on_double_click([i, renaming, close_shown, close_id = position + " close"](
                             kivoui::presenter::EventContext& ctx, const AppContext&, Vec2 at) {
          if (renaming) return;
          if (close_shown)
            if (auto close = ctx.position_cache().get(close_id); close && contains(*close, at)) return;
          dispatch(ctx, WorkspaceAction::RenameTab{i});
        })
        .on_middle_click([i](kivoui::presenter::EventContext& ctx, const AppContext&, Vec2) {
          dispatch(ctx, WorkspaceAction::CloseTab{i});
        })
        .on_right_click([i](kivoui::presenter::EventContext& ctx, const AppContext&, Vec2 at) {
          dispatch(ctx, WorkspaceAction::ToggleTabRightClickMenu{i, at});
        });
    // Dragged along the bar, the tab trades places with the neighbour it passes.
    el::Draggable drag(surface.finish(), tab.drag_state);
    drag.with_threshold(4)
        .with_axis(el::DragAxis::HorizontalOnly)
        .with_bounds_fn([](const kivoui::presenter::PositionCache& positions, Vec2) {
          return positions.get("workspace_view:tab_bar");
        })
        .on_drag_start([](kivoui::presenter::EventContext& ctx, const AppContext&, kivoui::Rect) {
          dispatch(ctx, WorkspaceAction::StartTabDrag{});
        })
        .on_drag([i](kivoui::presenter::EventContext& ctx, const AppContext&, kivoui::Rect at,
                     el::Draggable::DropTarget) { dispatch(ctx, WorkspaceAction::DragTab{i, at}); })
        .on_drop([](kivoui::presenter::EventContext& ctx, const AppContext&, kivoui::Rect, el::Draggable::DropTarget) {
          dispatch(ctx, WorkspaceAction::DropTab{});
        });
    // A pane's header dropped on the tab joins it, or becomes a new tab beside it.
    auto dropped_on = std::make_unique<el::DropTarget>(
        drag.finish(), std::make_shared<kivoui::AnyBox>(kivoui::AnyBox::make(
                           pane_group::TabBarDropTargetData{{pane_group::TabBarLocation::TabIndex{i}}})));
    auto saved = std::make_unique<el::SavePosition>(std::move(dropped_on), position);
    const el::SizeConstraint width =
        tab_hover_width_ ? el::SizeConstraint{{*tab_hover_width_, 0}, {*tab_hover_width_, inf}}
                         : el::SizeConstraint{{tab_min_width, 0}, {tab_max_width, inf}};
    row.child(std::make_unique<el::FlexItem>(std::make_unique<el::ConstrainedBox>(std::move(saved), width), 1.0f));
  }

  // The new-tab button, its tooltip naming its key.
  {
    const bool hovered = new_tab_button_state_.get().is_hovered;
    el::Container plus(label("+", font_, 16, hovered ? text : faded(text, 0.8f)));
    plus.with_padding({0, 8, 0, 8}).with_corner_radius(kivoui::scene::CornerRadius::points(4));
    if (hovered) plus.with_background(kivoui::scene::Fill(active_fill));
    el::Stack stack;
    stack.child(
        std::make_unique<el::ConstrainedBox>(plus.finish(), el::SizeConstraint{{0, tab_height}, {inf, tab_height}}));
    if (hovered) {
      std::string hint;
      if (auto keystroke = kivoui::keymap::Keystroke::parse("ctrl-shift-T")) hint = keystroke->displayed();
      add_tooltip_below(stack, theme, font_, "New Tab", std::move(hint));
    }
    el::Hoverable button(stack.finish(), new_tab_button_state_);
    button.on_click([](kivoui::presenter::EventContext& ctx, const AppContext&, Vec2) {
      dispatch(ctx, WorkspaceAction::AddTab{});
    });
    el::Container margin(std::make_unique<el::SavePosition>(button.finish(), "new_tab_button"));
    margin.with_margin({0, 4, 0, 0});
    row.child(margin.finish());
  }

  // The free space takes what the tabs leave.
  row.child(std::make_unique<el::FlexItem>(std::make_unique<el::Empty>(), 0.5f));
  // Offline nothing can be shared: the bar says why instead.
  if (!NetworkStatus::online(app)) {
    const bool hovered = offline_indicator_state_.get().is_hovered;
    el::Container mark(label("Offline", font_, 12, text));
    mark.with_padding({3, 6, 3, 6});
    el::Stack stack;
    stack.child(std::make_unique<el::ConstrainedBox>(mark.finish(), el::SizeConstraint{{0, 24}, {inf, 24}}));
    if (hovered) add_tooltip_below(stack, theme, font_, "Offline. Some features may be unavailable.", "");
    el::Container margin(std::make_unique<el::SavePosition>(
        std::make_unique<el::Hoverable>(stack.finish(), offline_indicator_state_), "workspace:offline_indicator"));
    margin.with_margin({0, 0, 0, 4});
    row.child(margin.finish());
  } else if (kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::CreatingSharedSessions)) {
    row.child(render_share_button(app));
  }
  // The window has no decorations: its controls end the bar.
  row.child(root_view::render_window_controls({0, 0}, root_view::display_state(app, window_), window_control_states_,
                                              app));

  return row.finish();
}

kivoui::ui_components::MenuStyle Workspace::menu_style(const AppContext& app, float width) const {
  const KivoTheme& theme = theme_record(app).theme;
  kivoui::ui_components::MenuStyle style;
  style.font_family = font_;
  style.font_size = 12;
  style.width = width;
  style.background = theme.background.to_color();
  style.foreground = theme.foreground;
  style.disabled_foreground = faded(theme.foreground, 0.4f);
  style.hovered_background = faded(theme.foreground, 0.12f);
  style.border = faded(theme.foreground, 0.16f);
  return style;
}

el::ElementPtr Workspace::with_tab_menu(el::ElementPtr content, const AppContext& app) const {
  if (!tab_menu_ || tab_menu_->entries.empty()) return content;
  const kivoui::ui_components::MenuStyle style = menu_style(app, 220);
  std::vector<kivoui::ui_components::MenuEntry> entries;
  for (const auto& e : tab_menu_->entries) {
    if (!e.action) {
      entries.emplace_back(kivoui::ui_components::MenuSeparator{});
      continue;
    }
    entries.emplace_back(kivoui::ui_components::MenuItem{
        e.label, e.shortcut, e.disabled,
        [chosen = *e.action](kivoui::presenter::EventContext& ctx) { ctx.dispatch_typed_action(chosen); }});
  }
  auto menu = std::make_unique<el::EventHandler>(kivoui::ui_components::build_menu(
      entries, tab_menu_state_, style,
      [](kivoui::presenter::EventContext& ctx) { dispatch(ctx, WorkspaceAction::CloseTabRightClickMenu{}); }));
  // The open menu holds the keys (the workspace has the focus): Escape closes it.
  menu->on_key_down = [](kivoui::presenter::EventContext& ctx, const AppContext&, const kivoui::event::KeyDown& down) {
    const auto& k = down.keystroke;
    if (k.key != "escape" || k.ctrl || k.alt || k.shift || k.cmd || k.meta) return false;
    dispatch(ctx, WorkspaceAction::CloseTabRightClickMenu{});
    return true;
  };
  el::OffsetPositioning at;
  at.x.offset = tab_menu_->position.x;
  at.y.offset = tab_menu_->position.y;
  el::Stack stack;
  stack.child(std::move(content));
  stack.overlay_child(std::move(menu), std::move(at));
  return stack.finish();
}

}  // namespace kivo::workspace
