// The workspace's share-session menu: from the tab bar's "Share" button the user shares the
// focused terminal session or a new one, stops one share or all of them, copies a session's link
// or goes to another shared session. The menu reads the app's registry of shared sessions each
// time it opens; its entries name views by id, so one whose view has gone does nothing.
#include <algorithm>
#include <utility>

#include "elements/container.h"
#include "elements/hoverable.h"
#include "elements/save_position.h"
#include "elements/size_elements.h"
#include "elements/stack/stack.h"
#include "elements/text/text.h"
#include "features/feature_flag.h"
#include "log.h"
#include "pane_group/terminal_pane.h"
#include "presenter/contexts.h"
#include "presenter/presenter.h"
#include "settings/theme.h"
#include "terminal/model/terminal_model.h"
#include "terminal/shared_session/manager.h"
#include "terminal/view/terminal_action.h"
#include "terminal/view/terminal_view.h"
#include "themes/built_in_themes.h"
#include "ui/theme/theme_colors.h"
#include "ui_components/menu/menu.h"
#include "workspace/workspace.h"
#include "core/app_context_impl.h"

namespace kivo::workspace {
namespace {

namespace el = kivoui::elements;
namespace ss = terminal::shared_session;
using kivoui::core::AppContext;
using kivoui::core::ViewContext;
using pane_group::PaneGroup;
using Item = ShareSessionMenuItem;
using Source = terminal::view::terminal_view_event::ShareSessionSource;

auto logger() { return kivo::log::get("kivo::workspace::view"); }

// Used both to place the menu and to style it: the right edges of menu and button line up only
// while the two agree.
constexpr float menu_width = 240;
constexpr std::string_view share_button_position = "workspace:share_session_button";

// Null for a missing pane, a pane of another type, or content that is not a `TerminalPane`, so
// callers test the result. The pointer is borrowed from the pane's content and must not outlive
// it.
const pane_group::TerminalPane* terminal_of(const pane_group::Pane* pane) {
  if (!pane || pane->id.pane_type != pane_group::PaneType::Terminal) return nullptr;
  return dynamic_cast<const pane_group::TerminalPane*>(pane->content.get());
}

// The pane of `group` whose terminal view is `view`.
std::optional<pane_group::PaneId> pane_of_view(const PaneGroup& group, kivoui::EntityId view) {
  // `terminal_of` accepts a null pane, and a non-null terminal implies a non-null pane, so
  // `pane->id` is read only once the pane is known to exist. Panes of other types are passed over.
  for (std::size_t i = 0; i < group.pane_count(); ++i) {
    const pane_group::Pane* pane = group.pane_at_index(i);
    if (const auto* terminal = terminal_of(pane); terminal && terminal->view().id() == view) return pane->id;
  }
  return std::nullopt;
}

// Registers before it reads, because the model must exist for `get_singleton_model`. This runs on
// each lookup, so repeated registration has to be harmless. It needs a mutable app; rendering has
// only a const one and checks for the model itself.
const ss::Manager& registry(AppContext& app) {
  ss::Manager::register_singleton(app);
  return app.read_model(app.get_singleton_model<ss::Manager>());
}

// Scales the alpha alone: 255 at 0.8 becomes 204. The clamp keeps the product in the range of a
// byte before the cast, where a larger float would be undefined behaviour.
kivoui::Color faded(kivoui::Color c, float fraction) {
  c.a = static_cast<std::uint8_t>(std::clamp(static_cast<float>(c.a) * fraction, 0.0f, 255.0f));
  return c;
}

}  // namespace

// Takes a snapshot: the entries are built once here and stored, and rendering only reads them. A
// share that starts or ends while the menu is open does not change the list, so the handlers look
// each id up again when an item is chosen.
void Workspace::open_share_session_menu(ViewContext& cx) {
  const ss::Manager& manager = registry(cx.app);
  const PaneGroup& group = cx.app.read_view(active_tab().pane_group);
  const auto* terminal = terminal_of(group.pane(group.focused_pane()));

  std::vector<ShareMenuEntry> entries;
  // Only entries of kind Item carry a value; separators and labels leave it empty.
  // `with_share_session_menu` dereferences it for that kind without a check, so keep the pairing.
  const auto item = [&](std::string label, Item chosen) {
    entries.push_back({ShareMenuEntry::Kind::Item, std::move(label), std::move(chosen)});
  };
  const auto separator = [&] { entries.push_back({ShareMenuEntry::Kind::Separator, {}, std::nullopt}); };

  // Stays empty when the focused pane is no terminal. An empty optional differs from every id, so
  // the filter below then lists all shared sessions under the others; otherwise it leaves out the
  // focused one, which has its own items above.
  std::optional<kivoui::EntityId> focused_view;
  if (terminal) {
    const auto& view = terminal->view();
    focused_view = view.id();
    if (manager.is_shared(cx.app, view.id())) {
      item("Copy link", Item{Item::CopyLink{view.id()}});
      item("Stop sharing", Item{Item::StopSharingSession{view.id()}});
      separator();
    } else {
      const auto status = cx.app.read_model(terminal->manager()).shared_session_status();
      // A pane that views someone else's session has nothing of its own to share.
      if (status == terminal::model::SharedSessionStatus::NotShared || terminal::model::is_sharer(status)) {
        item("Share current session", Item{Item::ShareSession{view.window_id(), view.id()}});
      }
    }
  }
  // Added in every case, so an opened menu has at least this entry, whatever pane has the focus.
  item("Share new session", Item{Item::ShareNewSession{}});
  const auto shared = manager.shared_sessions(cx.app);
  if (!shared.empty()) {
    separator();
    item("Stop sharing all", Item{Item::StopSharingAll{}});
  }
  // The others by title; two of the same title keep the order their shares started in.
  std::vector<std::pair<std::string, kivoui::EntityId>> others;
  for (const auto& entry : shared)
    if (entry.view != focused_view) others.emplace_back(ss::session_title(entry), entry.view);
  // Titles compare by character code, so capitals come before small letters: "Zeta", "api",
  // "build". With two sessions called "build", the one listed first by the registry stays first.
  std::stable_sort(others.begin(), others.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  if (!others.empty()) {
    separator();
    entries.push_back({ShareMenuEntry::Kind::Label, "Other shared sessions", std::nullopt});
    for (auto& [title, view] : others) item(std::move(title), Item{Item::FocusSharedSession{view}});
  }

  share_session_menu_ = std::move(entries);
  share_session_menu_state_.reset();
  share_session_menu_open_ = true;
  // Under the button when it was painted, its right edge on the button's; else at the top right.
  share_session_menu_position_ = {0, tab_bar_height};
  // The cached rectangle is the one `render_share_button` saves under the same name. A button
  // ending at x 900 puts the menu's left edge at 660; one ending at 200 would give -40, which is
  // raised to 0 so that the menu does not start outside the window.
  if (auto presenter = cx.app.presenter(window_)) {
    if (auto button = presenter->borrow()->position_cache().get(std::string(share_button_position))) {
      share_session_menu_position_ = {std::max(0.0f, button->max.x - menu_width), button->max.y + 2};
    }
  }
  cx.notify();
}

// Clears only the flag. The old entries stay until the next opening replaces them, and rendering
// ignores them while the flag is false.
void Workspace::on_share_session_menu_closed(ViewContext& cx) {
  share_session_menu_open_ = false;
  focus_active_tab_pane(cx);
  cx.notify();
}

void Workspace::focus_active_tab_pane(ViewContext& cx) const {
  cx.app.update_view(active_tab().pane_group, [](PaneGroup& group, ViewContext& gcx) { group.focus(gcx); });
}

// The id is resolved at the time of the click. If the view is no longer shared, the clipboard
// keeps its content and no toast appears, so the message is never shown without a copy.
void Workspace::copy_shared_session_link(AppContext& app, kivoui::WindowId window, kivoui::EntityId terminal_view_id) {
  const auto id = registry(app).session_ids(app, terminal_view_id);
  if (!id) return;
  app.platform().clipboard().write({ss::session_link(*id), std::nullopt, std::nullopt});
  ToastStack::post(app, window, Toast{"Sharing link copied"});
  logger()->info("Copied Shared Session Link");
}

void Workspace::offer_shared_session_link(kivoui::EntityId terminal_view_id, ViewContext& cx) {
  // The clipboard is the user's: the link goes there only when they ask.
  ToastButton copy{"Copy link", [window = window_, terminal_view_id](ViewContext& scx) {
                     copy_shared_session_link(scx.app, window, terminal_view_id);
                   }};
  cx.app.update_view(toast_stack_, [&](DismissibleToastStack& stack, ViewContext& scx) {
    stack.add_toast(Toast{"Session shared", std::move(copy)}, scx);
  });
}

void Workspace::share_session_in_new_tab(ViewContext& cx) {
  add_tab(std::nullopt, cx);
  logger()->info("Started Shared Session in New Tab");
}

// Does nothing for a view that is not shared now, so a stale menu entry or a second call for the
// same id has no effect.
void Workspace::stop_sharing_session(kivoui::EntityId terminal_view_id, ViewContext& cx) {
  const auto view = registry(cx.app).shared_terminal_view(cx.app, terminal_view_id);
  if (!view) return;
  // The view's own stop: its pane group ends the share and tells the viewers.
  cx.app.update_view(*view, [](terminal::view::TerminalView& v, ViewContext& vcx) {
    v.handle_action(terminal::view::TerminalAction(terminal::view::action::StopSharingCurrentSession{Source::GlobalShareButton}),
                    vcx);
  });
}

void Workspace::handle_share_session_menu_item(const ShareSessionMenuItem& chosen, ViewContext& cx) {
  // The `if constexpr` chain compiles each branch only for its own alternative, which lets it use
  // that type's fields. A new alternative without a branch would compile and silently do nothing.
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, Item::ShareSession>) {
          // Closed since the menu opened: nothing to share. A tab closed into the undo stack
          // keeps its view, but is no longer one of this window's tabs.
          const auto view = cx.app.view_handle<terminal::view::TerminalView>(e.window, e.terminal_view);
          if (!view) return;
          // Looks through all tabs, not just the active one, so a pane moved to another tab of
          // this window since the menu opened still counts.
          const bool in_a_tab = std::any_of(tabs_.begin(), tabs_.end(), [&](const TabData& tab) {
            return pane_of_view(cx.app.read_view(tab.pane_group), e.terminal_view).has_value();
          });
          if (!in_a_tab) return;
          cx.app.update_view(*view, [](terminal::view::TerminalView& v, ViewContext& vcx) {
            v.handle_action(terminal::view::TerminalAction(terminal::view::action::OpenShareSessionModal{Source::GlobalShareButton}),
                            vcx);
          });
        } else if constexpr (std::is_same_v<E, Item::ShareNewSession>) {
          share_session_in_new_tab(cx);
        } else if constexpr (std::is_same_v<E, Item::StopSharingSession>) {
          stop_sharing_session(e.terminal_view_id, cx);
        } else if constexpr (std::is_same_v<E, Item::StopSharingAll>) {
          // Each entry goes through the single stop, which looks its view up again; one whose
          // share has ended meanwhile is skipped and the rest still stop.
          for (const auto& entry : registry(cx.app).shared_sessions(cx.app)) stop_sharing_session(entry.view, cx);
        } else if constexpr (std::is_same_v<E, Item::CopyLink>) {
          copy_shared_session_link(cx.app, window_, e.terminal_view_id);
        } else if constexpr (std::is_same_v<E, Item::FocusSharedSession>) {
          // The active tab first, as the menu was opened on it; then the window's other tabs.
          const auto focus_in = [&](std::size_t tab) {
            // Reports whether the tab holds the view, and changes nothing if it does not. On a
            // match the tab is made active before its pane gets the focus.
            const auto pane = pane_of_view(cx.app.read_view(tabs_[tab].pane_group), e.terminal_view_id);
            if (!pane) return false;
            if (tab != active_tab_index_) set_active_tab(tab, cx);
            cx.app.update_view(tabs_[tab].pane_group,
                               [&](PaneGroup& group, ViewContext& gcx) { group.focus_pane(*pane, true, gcx); });
            return true;
          };
          (void)active_tab();
          // With tab 2 active out of four, the order is 2, 0, 1, 3. `set_active_tab` may change
          // the active index during the loop, but only on a match, and the loop ends right there.
          if (!focus_in(active_tab_index_)) {
            for (std::size_t tab = 0; tab < tabs_.size(); ++tab)
              if (tab != active_tab_index_ && focus_in(tab)) break;
          }
          // A joined session in another window gets the keys there.
          if (const auto joined = registry(cx.app).joined_terminal_view(cx.app, e.terminal_view_id)) {
            cx.app.focus(joined->window_id(), joined->id());
          }
        }
      },
      chosen.value);
}

el::ElementPtr Workspace::render_share_button(const AppContext& app) const {
  const auto& theme =
      themes::current_theme(app.read_model(app.get_singleton_model<settings::theme::ThemeSettings>())).theme;
  const bool hovered = share_button_state_.get().is_hovered;
  // A border while any session of this user is shared.
  const bool sharing = app.has_singleton_model<ss::Manager>() &&
                       !app.read_model(app.get_singleton_model<ss::Manager>()).shared_sessions(app).empty();
  auto text = std::make_unique<el::Text>("Share", font_, 12);
  text->with_color(hovered ? theme.foreground : faded(theme.foreground, 0.8f)).clip(1);
  el::Container box(std::move(text));
  box.with_padding({2, 8, 2, 8}).with_corner_radius(kivoui::scene::CornerRadius::points(4));
  if (hovered) box.with_background(kivoui::scene::Fill(kivo_core::ui::theme::foreground_overlay_10(theme)));
  if (sharing) box.with_border(kivoui::scene::Border::all(1, kivoui::scene::Fill(theme.accent.to_color())));
  el::Hoverable button(box.finish(), share_button_state_);
  // Handlers get a const app, so the click only dispatches an action and leaves the change of
  // state to the workspace.
  button.on_click([](kivoui::presenter::EventContext& ctx, const AppContext&, kivoui::Vec2) {
    ctx.dispatch_typed_action(WorkspaceAction(WorkspaceAction::OpenShareSessionMenu{}));
  });
  // The position is saved inside the margin, so the cached rectangle is the button's own and the
  // menu lines up with its visible edge.
  el::Container margin(std::make_unique<el::SavePosition>(button.finish(), std::string(share_button_position)));
  margin.with_margin({0, 4, 0, 0});
  return margin.finish();
}

// Returns the content untouched while the menu is closed; otherwise the content becomes the
// stack's base and the menu an overlay on it.
el::ElementPtr Workspace::with_share_session_menu(el::ElementPtr content, const AppContext& app) const {
  if (!share_session_menu_open_ || share_session_menu_.empty()) return content;
  const kivoui::ui_components::MenuStyle style = menu_style(app, menu_width);
  std::vector<kivoui::ui_components::MenuEntry> entries;
  for (const auto& entry : share_session_menu_) {
    switch (entry.kind) {
      case ShareMenuEntry::Kind::Separator: entries.emplace_back(kivoui::ui_components::MenuSeparator{}); break;
      // A heading: shown like a disabled item, choosing it does nothing.
      case ShareMenuEntry::Kind::Label: entries.emplace_back(kivoui::ui_components::MenuItem{entry.label, {}, true, {}}); break;
      case ShareMenuEntry::Kind::Item:
        // The chosen item is copied into the callback, since reopening the menu replaces the
        // stored entries and a reference to one would dangle.
        entries.emplace_back(kivoui::ui_components::MenuItem{
            entry.label, {}, false, [chosen = *entry.item](kivoui::presenter::EventContext& ctx) {
              ctx.dispatch_typed_action(WorkspaceAction(WorkspaceAction::ShareSessionMenuItemSelected{chosen}));
            }});
        break;
    }
  }
  auto menu = kivoui::ui_components::build_menu(entries, share_session_menu_state_, style,
                                                [](kivoui::presenter::EventContext& ctx) {
                                                  ctx.dispatch_typed_action(
                                                      WorkspaceAction(WorkspaceAction::CloseShareSessionMenu{}));
                                                });
  el::OffsetPositioning at;
  // The position was worked out on opening and is not recomputed here, so the open menu stays put
  // even if the button moves.
  at.x.offset = share_session_menu_position_.x;
  at.y.offset = share_session_menu_position_.y;
  el::Stack stack;
  stack.child(std::move(content));
  stack.overlay_child(std::move(menu), std::move(at));
  return stack.finish();
}

}  // namespace kivo::workspace
