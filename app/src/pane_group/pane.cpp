/*
 * Draws the frame and header around one pane's content and turns what the user does to the header
 * into events for the pane group. Rendering reads the pane's state model and its linked presence
 * model; the mouse and drag callbacks it installs dispatch typed header actions, and
 * `handle_header_action` translates these into `PaneViewEvent`s, so the view itself never changes
 * the group's layout. During a drag the painted rectangles decide which tab place or pane side is
 * meant. New terminal panes come from a factory kept in a singleton model, which has to be
 * registered before a factory is set or a pane is requested.
 */
#include "pane_group/pane.h"

#include <algorithm>
#include <limits>

#include "appearance/terminal_font.h"
#include "elements/align.h"
#include "elements/container.h"
#include "elements/hoverable.h"
#include "elements/scroll/clipped.h"
#include "elements/drop_target.h"
#include "elements/event_handler.h"
#include "elements/flex/flex.h"
#include "elements/save_position.h"
#include "elements/size_elements.h"
#include "elements/text/text.h"
#include "log.h"
#include "settings/theme.h"
#include "text_layout/text_layout.h"
#include "themes/built_in_themes.h"
#include "ui/theme/theme_colors.h"
#include "pane_group/pane_group.h"
#include "pane_group/participant_avatars.h"
#include "terminal/shared_session/presence.h"
#include "elements/empty.h"
#include "presenter/presenter.h"

namespace kivo::pane_group {

// Supplies the header title of a pane without a title source, and the type part of the id written
// to the log. A value without a case of its own leaves the switch and gets the last return.
std::string_view display_name(PaneType type) {
  switch (type) {
    case PaneType::Terminal: return "Terminal";
    case PaneType::Notebook: return "Notebook";
    case PaneType::File: return "File";
    case PaneType::Code: return "Code";
    case PaneType::CodeDiff: return "Code Diff";
    case PaneType::EnvVarCollection: return "Environment Variable Collection";
    case PaneType::Workflow: return "Workflow";
    case PaneType::Settings: return "Settings";
    case PaneType::AIFact: return "AI Fact";
  }
  return "Unknown";
}

std::string PaneId::to_string() const {
  // A terminal pane whose view id is 7 reads "Pane Terminal (7)".
  return "Pane " + std::string(display_name(pane_type)) + " (" + std::to_string(pane_view_id.value) + ")";
}

// The id is captured by value because the callback outlives this call. The group looks the id up
// again at each event, so an event from a pane that has since left the group is dropped there, not
// here.
void PaneContent::attach(const PaneId& id, kivoui::core::ViewContext& group_cx) {
  group_cx.subscribe_to<PaneGroup, PaneEvent>(
      content_view(), [id](PaneGroup& group, const PaneEvent& event, kivoui::core::ViewContext& cx) {
        group.handle_pane_event(id, event, cx);
      });
}

// The header's drag excludes drop targets of other types, so `Other` stands for a drag over
// neither a pane nor the tab bar. A null pointer, meaning no target at all, ends there too.
PaneDragDropLocation PaneDragDropLocation::from_drop_target(const kivoui::AnyBox* data) {
  if (data)
    if (const auto* pane = data->get<PaneDropTargetData>()) return {PaneGroup{pane->id}};
  if (data)
    if (const auto* bar = data->get<TabBarDropTargetData>()) return {TabBar{bar->location}};
  return {Other{}};
}

// The result pairs a flag with an index. With the flag true the pane joins the tab at that index;
// with it false the pane becomes a tab inserted at that index. The centre of the dragged rectangle
// decides, by the quarter of the tab it lies in.
TabBarDropPlace tab_bar_drop_place(const TabBarLocation& location, const kivoui::Rect& dragged,
                                   const TabRectLookup& tab_rect) {
  const auto* tab = std::get_if<TabBarLocation::TabIndex>(&location.value);
  // Behind a tab there is nothing to cut into quarters: the index given with the location is the
  // insertion place as it stands.
  if (!tab) return {false, std::get<TabBarLocation::AfterTabIndex>(location.value).index};
  std::size_t n = tab->index;
  auto rect = tab_rect(n);
  // A tab without a painted rectangle cannot be cut either, so the whole of it counts as a hit.
  if (!rect) return {true, n};
  const float x = dragged.min.x + (dragged.max.x - dragged.min.x) * 0.5f;
  // The drop target is the smallest one that the dragged rectangle touches: a rectangle as wide
  // as a tab may name the neighbour of the tab under its centre, which is the tab to cut.
  if (x < rect->min.x || x >= rect->max.x) {
    // The scan stops at the first index that has no painted rectangle, so it relies on tabs being
    // painted without gaps in their numbering. If no tab contains the centre, the named tab stays,
    // and a centre outside its span falls to one of its outer quarters.
    for (std::size_t i = 0;; ++i) {
      auto other = tab_rect(i);
      if (!other) break;
      // The range is half open, so a centre exactly on the edge shared by two tabs belongs to the
      // right one alone.
      if (x >= other->min.x && x < other->max.x) {
        n = i;
        rect = other;
        break;
      }
    }
  }
  const float left = rect->min.x;
  const float right = rect->max.x;
  const float middle = left + (right - left) * 0.5f;
  // For a tab from 100 to 200 the middle is 150 and the limits are 125 and 175. A centre at 110
  // inserts before the tab, one at 150 joins it, and one at 180 inserts after it.
  const float first_quarter = (left + middle) * 0.5f;
  const float last_quarter = (right + middle) * 0.5f;
  if (x < first_quarter) return {false, n};
  if (x < last_quarter) return {true, n};
  // Past the last tab this index equals the number of tabs, which means appending.
  return {false, n + 1};
}

// The pane's id is built from the view's own id. `PaneGroup::insert` builds the same id from the
// finished handle, so both sides name the pane alike without passing the id around.
PaneView::PaneView(PaneType type, kivoui::EntityId content, kivoui::core::ModelHandle<PaneState> state,
                   PaneContent::TitleSource title, kivoui::core::ViewContext& cx)
    : type_(type),
      id_{type, cx.view_id()},
      window_(cx.window_id()),
      content_(content),
      state_(std::move(state)),
      title_(std::move(title)),
      font_(appearance::terminal_font_family(cx.app)) {
  // The header shows whether the pane has the focus.
  cx.subscribe<PaneView, PaneState::FocusStateChanged>(
      state_, [](PaneView&, const PaneState::FocusStateChanged&, kivoui::core::ViewContext& vcx) { vcx.notify(); });
  // A linked presence model: the header follows who takes part.
  cx.observe<PaneView>(state_.id(), [](PaneView& view, kivoui::EntityId, kivoui::core::ViewContext& vcx) {
    // Linking a presence model only notifies the state model, so this observer, not the focus
    // subscription above, is what learns of it.
    view.watch_presence(vcx);
  });
}

void PaneState::set_presence(const kivoui::core::ModelHandle<terminal::shared_session::SessionPresence>& handle,
                             kivoui::core::ModelContext<PaneState>& cx) {
  // `PaneView::watch_presence` reads this field when the notification reaches it, and starts
  // following the model it finds here.
  presence = handle;
  cx.notify();
}

// Runs at each notification of the state model, so it has to cope with being called many times for
// the same presence model.
void PaneView::watch_presence(kivoui::core::ViewContext& cx) {
  const auto& presence = cx.app.read_model(state_).presence;
  // Comparing with the id watched last keeps repeated notifications from adding a further observer
  // for the same model, each of which would ask for its own redraw.
  if (presence && watched_presence_ != presence->id()) {
    watched_presence_ = presence->id();
    cx.observe<PaneView>(presence->id(), [](PaneView&, kivoui::EntityId, kivoui::core::ViewContext& vcx) { vcx.notify(); });
  }
  // Needed even if no new model was linked: the state itself has changed, and the header is drawn
  // from it.
  cx.notify();
}

// Has to follow the same rule as the header test in `render`. If one of them changes alone,
// callers would reckon with a header that is not drawn, or miss one that is.
bool PaneView::shows_header(const kivoui::core::AppContext& app) const {
  const PaneState& state = app.read_model(state_);
  if (state.focus_state != PaneFocusState::OnlyPane) return true;
  // A presence that is linked but not active counts as none.
  return state.presence && app.read_model(*state.presence).active();
}

// Forwards a press on an avatar or its menu to the presence model, which owns the open menu; the
// view itself holds only the menu's display state.
void PaneView::handle_avatar_action(const ParticipantAvatarAction& action, kivoui::core::ViewContext& cx) {
  // The handle is copied out of the state model, so the update below does not hang on a reference
  // into that model.
  const auto presence = cx.app.read_model(state_).presence;
  if (!presence) return;
  using terminal::shared_session::SessionPresence;
  cx.app.update_model(*presence, [&](SessionPresence& p, SessionPresence::Context& pcx) {
    std::visit(
        [&](const auto& a) {
          using A = std::decay_t<decltype(a)>;
          if constexpr (std::is_same_v<A, ParticipantAvatarAction::OpenMenu>) {
            // Cleared before opening, so that the menu of one participant does not start with what
            // the menu of another left behind.
            avatar_menu_state_.reset();
            p.open_menu(a.participant_id, pcx);
          } else if constexpr (std::is_same_v<A, ParticipantAvatarAction::CloseMenu>) {
            p.close_menu(pcx);
          } else {
            // This branch takes whatever alternative is left and needs it to have an `action`
            // member, so a new kind of avatar action without one fails to compile here.
            p.choose(a.action, pcx);
          }
        },
        action.value);
  });
}

// Asked anew at each rendering, so a source that reads live data gives the current title. A
// content without a source shows the name of its type.
std::string PaneView::title(const kivoui::core::AppContext& app) const {
  return title_ ? title_(app) : std::string(display_name(type_));
}

namespace {

namespace el = kivoui::elements;
using kivoui::core::AppContext;

// The drag preview: 200 by 28 inside its 4-pixel padding.
constexpr float drag_preview_width = 200;
constexpr float drag_preview_height = 28;

// A colour at a fraction of its opacity: the alpha byte scaled, clamped and truncated.
kivoui::Color faded(kivoui::Color c, float fraction) {
  // The conversion drops the fraction: an alpha of 255 at 0.9 gives 229.5 and is stored as 229.
  // The clamp keeps a fraction above 1 from overflowing the byte.
  c.a = static_cast<std::uint8_t>(std::clamp(static_cast<float>(c.a) * fraction, 0.0f, 255.0f));
  return c;
}

// Wraps one alternative in the action type that `PaneView::handle_header_action` visits, so the
// callbacks below need only name the alternative.
template <class V>
void dispatch_header(kivoui::presenter::EventContext& ctx, V value) {
  ctx.dispatch_typed_action(PaneHeaderAction(std::move(value)));
}

// The drag preview darkens what it passes over by the theme's click opacity and is edged with the
// foreground at 10 % over the background.
struct DragPreviewLook {
  // Black, with only its alpha taken from the theme, so what lies below shows through darkened.
  kivoui::Color fill;
  kivoui::Color border;
  kivoui::Color text;
};

// A context without theme settings still gets a usable look, from a default theme whose foreground
// is set to a light grey.
DragPreviewLook drag_preview_look(const AppContext& app) {
  using namespace kivo_core::ui::theme;
  KivoTheme fallback;
  fallback.foreground = kivoui::Color{225, 225, 230, 255};
  const KivoTheme& theme = app.has_singleton_model<settings::theme::ThemeSettings>()
                               ? themes::current_theme(app.read_model(app.get_singleton_model<settings::theme::ThemeSettings>())).theme
                               : fallback;
  // The opacity is a percentage and becomes an alpha byte: 20 gives 255 * 20 / 100 = 51.
  const auto darkness = static_cast<std::uint8_t>(255 * theme.details.button_click_opacity() / 100);
  const kivoui::Color fill{0, 0, 0, darkness};
  // The text colour is chosen against the chip's own fill rather than the theme's background,
  // since the fill is what it is drawn on.
  return {fill, foreground_overlay_10(theme), faded(main_text_color(theme, kivo_core::ui::color::Fill::solid(fill)), 0.9f)};
}

// The title, the close mark and the drag preview share this, so their size and clipping stay the
// same.
el::ElementPtr header_text_element(const std::string& text, kivoui::fonts::FamilyId font, kivoui::Color colour) {
  auto t = std::make_unique<el::Text>(text, font, 12);
  t->with_color(colour).clip(kivoui::text_layout::clip_at_start);
  return t;
}

}  // namespace

// Builds the tree from the inside out: header strip, drag wrapper, column with the content, avatar
// menu, hover handler, drop target. It changes no model; whatever the user does comes back as a
// dispatched action.
el::ElementPtr PaneView::render(const AppContext& app) const {
  const PaneState& pane_state = app.read_model(state_);
  PaneFocusState focus = pane_state.focus_state;
  const terminal::shared_session::SessionPresence* presence =
      pane_state.presence ? &app.read_model(*pane_state.presence) : nullptr;
  // From here on a set pointer means a session that is shared right now, so the later tests need
  // not ask again.
  if (presence && !presence->active()) presence = nullptr;
  // Only the focused pane can be maximized, so a maximized one is lit like a focused one.
  bool lit = focus == PaneFocusState::Focused || focus == PaneFocusState::Maximized;
  const kivoui::Color header_text = app.has_singleton_model<settings::theme::ThemeSettings>()
                                        ? themes::current_theme(app.read_model(app.get_singleton_model<settings::theme::ThemeSettings>()))
                                              .theme.foreground
                                        : kivoui::Color{225, 225, 230, 255};
  const kivoui::Color header_dim_text = faded(header_text, 0.6f);
  std::string title_text = title(app);
  constexpr float inf = std::numeric_limits<float>::infinity();

  // Header: a row cut 1:2:1, the title centred in its middle half, the controls in the right
  // quarter. They show while the pointer is over the header, and always while the session is
  // shared, whose participants they show.
  const bool compact = !title_area_state_.get().is_hovered && !presence;
  // This empty box takes the first share of the row. Without it the title would be centred in what
  // the controls leave and sit too far left: 400 pixels are cut into 100, 200 and 100.
  auto left = std::make_unique<el::Container>(std::make_unique<el::Empty>());
  left->with_padding({0, 4, 0, 0});
  auto centre = el::Flex::row();
  centre.main_axis_size(el::MainAxisSize::Max)
      .main_axis_alignment(el::MainAxisAlignment::Center)
      .cross_axis_alignment(el::CrossAxisAlignment::Center);
  // Clipped on its own, so a long title ends at its middle share instead of running under the
  // controls.
  centre.child(std::make_unique<el::Clipped>(header_text_element(title_text, font_, lit ? header_text : header_dim_text)));
  auto controls = el::Flex::row();
  controls.main_axis_size(el::MainAxisSize::Max)
      .main_axis_alignment(el::MainAxisAlignment::End)
      .cross_axis_alignment(el::CrossAxisAlignment::Center);
  // The row of avatars may come back null, in which case the controls get no child for it.
  if (presence)
    if (auto avatars = participant_avatars_row(*presence, id_, font_)) controls.child(std::move(avatars));
  // A tab's only pane is closed with its tab.
  if (!compact && focus != PaneFocusState::OnlyPane) {
    auto close = std::make_unique<el::EventHandler>(std::make_unique<el::ConstrainedBox>(
        std::make_unique<el::Align>(header_text_element("x", font_, header_dim_text)),
        el::SizeConstraint::strict({pane_header_row_height, pane_header_row_height})));
    // Reports the press as handled, because the strip around the button has a press handler of its
    // own that stands for a click on the header.
    close->on_left_mouse_down = [](kivoui::presenter::EventContext& ctx, const AppContext&, kivoui::Vec2) {
      dispatch_header(ctx, PaneHeaderAction::Close{});
      return true;
    };
    // Records where the button is painted, under a name made from the pane's position id.
    controls.child(std::make_unique<el::SavePosition>(std::move(close), id_.position_id() + " close"));
  }
  auto right = std::make_unique<el::Container>(controls.finish());
  right->with_padding({0, 0, 0, 4});
  auto row = el::Flex::row();
  row.cross_axis_alignment(el::CrossAxisAlignment::Center).main_axis_size(el::MainAxisSize::Max);
  row.child(std::make_unique<el::FlexItem>(std::move(left), 1.0f));
  row.child(std::make_unique<el::FlexItem>(centre.finish(), 2.0f));
  row.child(std::make_unique<el::FlexItem>(std::move(right), 1.0f));
  // The title is bright on the focused pane and faded on the others; a long one is cut.
  auto strip = std::make_unique<el::Container>(std::make_unique<el::Clipped>(std::make_unique<el::ConstrainedBox>(
      row.finish(), el::SizeConstraint{{0, pane_header_row_height}, {inf, pane_header_row_height}})));
  strip->with_padding({pane_header_padding, 0, pane_header_padding, 0});
  // The hover state lives in the view, not in this short-lived tree: the element writes it, and
  // the next rendering reads it to decide whether the close button shows.
  auto surface = std::make_unique<el::EventHandler>(el::Hoverable(std::move(strip), title_area_state_).finish());
  // Acts on the press, not on the release. A drag starts only after the pointer has moved beyond
  // the threshold below, so pressing a header to drag it asks for the focus first.
  surface->on_left_mouse_down = [](kivoui::presenter::EventContext& ctx, const AppContext&, kivoui::Vec2) {
    dispatch_header(ctx, PaneHeaderAction::Clicked{});
    return true;
  };

  // While dragged, a chip with the title follows the pointer, kept inside the window.
  const DragPreviewLook preview = drag_preview_look(app);
  auto chip_column = el::Flex::column();
  chip_column.main_axis_size(el::MainAxisSize::Max)
      .main_axis_alignment(el::MainAxisAlignment::Center)
      .cross_axis_alignment(el::CrossAxisAlignment::Center);
  chip_column.child(header_text_element(title_text, font_, preview.text));
  auto chip = std::make_unique<el::Container>(std::make_unique<el::ConstrainedBox>(
      chip_column.finish(), el::SizeConstraint::strict({drag_preview_width, drag_preview_height})));
  chip->with_background(preview.fill)
      .with_border(kivoui::scene::Border::all(2, kivoui::scene::Fill(preview.border)))
      .with_corner_radius(kivoui::scene::CornerRadius::points(8))
      .with_padding(el::Edges::all(4));
  // The drag state is a member of the view for the same reason as the hover state: a drag lasts
  // over many renderings, each of which makes a new element.
  el::Draggable header(std::move(surface), drag_);
  header.with_preview(std::move(chip))
      .with_threshold(5)
      // Its centre stays inside the window, not all of it: the drop rules read the centre, which
      // must reach the outer quarter of the first tab and the outer side of a pane at the edge.
      .with_bounds_fn([](const kivoui::presenter::PositionCache&, kivoui::Vec2 window) {
        // With 4 pixels of padding on each side the chip is 208 by 36, so half of it is 104 by 18.
        // In a window of 800 by 600 its left edge may go down to -104 and its right edge up to
        // 904, which lets the centre run from 0 to 800.
        const kivoui::Vec2 half{(drag_preview_width + 8) / 2, (drag_preview_height + 8) / 2};
        return std::optional(kivoui::Rect{{-half.x, -half.y}, {window.x + half.x, window.y + half.y}});
      })
      .with_drop_target_exclusion([](const kivoui::AnyBox& target, const AppContext&) {
        // True leaves the target out. Other drop targets of the window are passed over, so a
        // header cannot land on something that `from_drop_target` does not know.
        return !target.is<PaneDropTargetData>() && !target.is<TabBarDropTargetData>();
      })
      .on_drag_start([](kivoui::presenter::EventContext& ctx, const AppContext&, kivoui::Rect) {
        dispatch_header(ctx, PaneHeaderAction::DragStarted{});
      })
      .on_drag([](kivoui::presenter::EventContext& ctx, const AppContext&, kivoui::Rect at, el::Draggable::DropTarget t) {
        dispatch_header(ctx, PaneHeaderAction::Dragged{PaneDragDropLocation::from_drop_target(t.get()), at});
      })
      .on_drop([](kivoui::presenter::EventContext& ctx, const AppContext&, kivoui::Rect, el::Draggable::DropTarget t) {
        // No rectangle is passed on: the side or the tab place was settled by the last drag event,
        // which the group has stored.
        dispatch_header(ctx, PaneHeaderAction::Dropped{PaneDragDropLocation::from_drop_target(t.get())});
      });

  auto column = el::Flex::column();
  column.main_axis_size(el::MainAxisSize::Max).cross_axis_alignment(el::CrossAxisAlignment::Stretch);
  // A tab's only pane needs no header (the tab itself names it and closes it) unless it shows who
  // shares its session.
  if (focus != PaneFocusState::OnlyPane || presence) column.child(header.finish());
  // With the content left out during a drag over the tab bar, the column holds the header alone.
  if (show_content_)
    column.child(std::make_unique<el::FlexItem>(std::make_unique<kivoui::presenter::ChildView>(content_), 1.0f));
  el::ElementPtr body = column.finish();
  if (presence) {
    const kivoui::Color menu_background = app.has_singleton_model<settings::theme::ThemeSettings>()
                                              ? themes::current_theme(app.read_model(app.get_singleton_model<settings::theme::ThemeSettings>()))
                                                    .theme.background.to_color()
                                              : kivoui::Color{40, 40, 40, 255};
    body = with_participant_avatar_menu(std::move(body), *presence, id_, AvatarMenuLook{font_, menu_background, header_text},
                                        avatar_menu_state_);
  }
  if (focus == PaneFocusState::Unfocused) {
    // The pointer over an unfocused pane may focus it (the group checks focus-on-hover).
    auto hover = std::make_unique<el::EventHandler>(std::move(body));
    // Installed on unfocused panes only, so moving over the focused one dispatches nothing.
    // Returning false leaves the movement to the content as well, which needs it for its own
    // hovering.
    hover->on_mouse_moved = [id = id_](kivoui::presenter::EventContext& ctx, const AppContext&, kivoui::Vec2) {
      ctx.dispatch_typed_action(PaneGroupAction(PaneGroupAction::Activate{id, PaneActivationSource::Hover}));
      return false;
    };
    body = std::move(hover);
  }
  // Outermost, so that header and content alike accept a drop. The attached id is what
  // `PaneDragDropLocation::from_drop_target` reads back in the header being dragged.
  return std::make_unique<el::DropTarget>(std::move(body),
                                          std::make_shared<kivoui::AnyBox>(kivoui::AnyBox::make(PaneDropTargetData{id_})));
}

void PaneView::set_show_content(bool show, kivoui::core::ViewContext& cx) {
  // Each drag step calls this, so an unchanged value must not cause a redraw.
  if (show_content_ == show) return;
  show_content_ = show;
  cx.notify();
}

void PaneView::handle_header_action(const PaneHeaderAction& action, kivoui::core::ViewContext& cx) {
  std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, PaneHeaderAction::Close>) {
          cx.emit(PaneViewEvent{PaneViewEvent::Close{}});
        } else if constexpr (std::is_same_v<A, PaneHeaderAction::DragStarted>) {
          header_dragging_ = true;
          // Gives the group a drag without a target at once, so a drop that comes before the first
          // movement moves nothing.
          cx.emit(PaneViewEvent{PaneViewEvent::DraggedOutside{}});
        } else if constexpr (std::is_same_v<A, PaneHeaderAction::Dragged>) {
          header_dragging_ = true;
          auto presenter = cx.app.presenter(window_);
          // Finds no rectangle if the window has no presenter or nothing was painted under that
          // name; both cases are handled by the callers below.
          auto painted = [&](const std::string& id) -> std::optional<kivoui::Rect> {
            return presenter ? presenter->borrow()->position_cache().get(id) : std::nullopt;
          };
          if (const auto* bar = std::get_if<PaneDragDropLocation::TabBar>(&a.location.value)) {
            // Done before the place is computed and undone below as soon as the drag leaves the
            // bar.
            set_show_content(false, cx);
            auto place = tab_bar_drop_place(bar->location, a.position,
                                            [&](std::size_t index) { return painted(tab_position_id(index)); });
            cx.emit(PaneViewEvent{PaneViewEvent::DraggedOverTabBar{place}});
            return;
          }
          set_show_content(true, cx);
          const auto* over = std::get_if<PaneDragDropLocation::PaneGroup>(&a.location.value);
          if (!over) {
            cx.emit(PaneViewEvent{PaneViewEvent::DraggedOutside{}});
            return;
          }
          // The group saves each pane's rectangle under this same position id when it draws its
          // tree.
          auto rect = painted(over->target.position_id());
          if (!rect) {
            kivo::log::get("kivo::pane_group::pane::view::header")
                ->error("Attempting to move to pane that does not exist with id: {}", over->target.to_string());
            return;
          }
          // Back at a pane's centre, an earlier side no longer holds: a drop there moves nothing.
          if (auto direction = pane_drop_direction(*rect, a.position)) {
            cx.emit(PaneViewEvent{PaneViewEvent::DraggedOverPane{over->target, *direction}});
          } else {
            cx.emit(PaneViewEvent{PaneViewEvent::DraggedOutside{}});
          }
        } else if constexpr (std::is_same_v<A, PaneHeaderAction::Dropped>) {
          header_dragging_ = false;
          // The content comes back wherever the drop landed, since the pane may well stay where it
          // was and must not be left with its header alone.
          set_show_content(true, cx);
          if (std::holds_alternative<PaneDragDropLocation::TabBar>(a.location.value)) {
            cx.emit(PaneViewEvent{PaneViewEvent::DroppedOnTabBar{}});
          } else {
            cx.emit(PaneViewEvent{PaneViewEvent::Dropped{}});
          }
          // The dragging flag has changed even if the content was visible all along, and in that
          // case the call above asked for no redraw.
          cx.notify();
        } else {
          // Whatever is not handled above is taken as a click, so a new kind of header action
          // needs its own branch before this one.
          cx.emit(PaneViewEvent{PaneViewEvent::Clicked{}});
        }
      },
      action.value);
}

namespace {

// The factory lives in a singleton model so that each application context has its own.
struct TerminalPaneFactoryModel {
  // Empty until `set_terminal_pane_factory` fills it; `new_terminal_pane` tests for that.
  TerminalPaneFactory factory;
};

// Until the terminal manager installs its factory, a pane is an empty view that says so in the log.
class BlankPaneView final : public kivoui::core::View {
 public:
  std::string_view ui_name() const override { return "BlankPane"; }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext&) const override {
    return std::make_unique<kivoui::elements::Empty>();
  }
};

}  // namespace

void register_terminal_pane_factory_model(kivoui::core::AppContext& app) {
  app.add_singleton_model<TerminalPaneFactoryModel>([](auto&) { return TerminalPaneFactoryModel{}; });
}

// Replaces the factory held so far. Panes that exist already are not touched, only later requests
// go to the new one.
void set_terminal_pane_factory(kivoui::core::AppContext& app, TerminalPaneFactory factory) {
  app.update_model(app.get_singleton_model<TerminalPaneFactoryModel>(),
                   [&](TerminalPaneFactoryModel& model, auto&) { model.factory = std::move(factory); });
}

std::unique_ptr<PaneContent> new_terminal_pane(const TerminalPaneRequest& request, kivoui::core::ViewContext& cx) {
  // Copied out of the model: the factory adds views and models of its own.
  TerminalPaneFactory factory = cx.app.read_model(cx.app.get_singleton_model<TerminalPaneFactoryModel>()).factory;
  if (factory) return factory(request, cx);
  kivo::log::get("kivo::pane_group")->warn("No terminal pane factory is installed; the pane stays blank");
  auto view = cx.app.add_view<BlankPaneView>(cx.window_id(), [](auto&) { return BlankPaneView(); });
  // The saved form repeats the directory, shell and identity of the request, so saving a tab with
  // a blank pane keeps what is needed to open the real one later.
  return std::make_unique<ViewPaneContent>(PaneType::Terminal, std::move(view).into_any(), "Terminal",
                                           TerminalPaneSnapshot{request.uuid.value_or(""), request.directory,
                                                                request.shell, request.is_active, false});
}

}  // namespace kivo::pane_group
