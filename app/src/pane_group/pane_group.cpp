// GCC 12 wrongly takes the other alternatives of the group's event for uninitialized where the
// event is moved into its effect.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "pane_group/pane_group.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "elements/event_handler.h"
#include "elements/flex/flex.h"
#include "elements/rect.h"
#include "elements/save_position.h"
#include "elements/size_elements.h"
#include "fatal.h"
#include "log.h"
#include "presenter/presenter.h"
#include "channel/state.h"
#include "settings/general_settings.h"
#include "settings/session_settings.h"
#include "settings/pane.h"
#include "settings/theme.h"
#include "terminal/view/element_parts.h"
#include "themes/built_in_themes.h"
#include "platform/window_manager.h"
#include "pane_group/start_directory.h"
#include "pane_group/terminal_pane.h"

namespace kivo::pane_group {
namespace {

using kivoui::core::AppContext;
using kivoui::core::ViewContext;

auto logger() { return kivo::log::get("kivo::pane_group"); }

// A window without usable bounds is taken as 1024 x 768.
kivoui::Vec2 initial_size(const AppContext& app, kivoui::WindowId window) {
  // Bounds with no width or no height, as well as no bounds at all, lead to the default size, so
  // the first terminal never starts from an empty or negative area.
  auto bounds = app.window_bounds(window);
  kivoui::Rect r = bounds && bounds->width() > 0 && bounds->height() > 0 ? *bounds
                                                                          : kivoui::Rect{{0, 0}, {1024, 768}};
  // A 1-pixel margin on every side and the tab bar's 35 pixels at the top.
  return {r.width() - 2, r.height() - 37};
}

// Saved flexes that cannot size a node (not a number, zero, negative) give an even split.
void repair_flexes(std::vector<std::pair<PaneFlex, PaneNode>>& nodes) {
  // One bad value resets all of them, because the flexes mean something only in proportion to each
  // other: 0.7 beside a value that is not a number becomes 1 and 1. Infinity is refused as well.
  bool usable = std::all_of(nodes.begin(), nodes.end(),
                            [](const auto& n) { return std::isfinite(n.first) && n.first > 0; });
  if (usable) return;
  logger()->warn("Saved pane sizes are unusable; splitting evenly");
  for (auto& n : nodes) n.first = 1.0f;
}

// Joins several lambdas into one visitor. `std::visit` wants a match for each alternative, so a
// new event or action without a lambda here stops the build instead of being ignored.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

}  // namespace

std::string PaneGroupAction::debug() const {
  // Indexed by the position of the alternative in the action's variant, so the order has to be the
  // same as there. A swapped pair would only give wrong names in the log, but a missing entry at
  // the end would be read out of bounds.
  static constexpr const char* names[] = {
      "Add",          "Remove",        "RemoveActive", "Activate",     "Resize",        "StartResizing",
      "EndResizing",  "ResizeLeft",    "ResizeRight",  "ResizeUp",     "ResizeDown",    "NavigatePrev",
      "NavigateNext", "NavigateLeft",  "NavigateRight", "NavigateUp",  "NavigateDown",  "ToggleMaximizePane",
      "HandleFocusChange"};
  return std::string("PaneGroupAction::") + names[value.index()];
}

// Tries to fill the tree from what it was given, and falls back to one new terminal if that yields
// nothing. The focus and the active session are chosen next, and only then are the contents
// attached, since the handlers of their events work on all of these.
PaneGroup::PaneGroup(InitialPanes initial, std::optional<std::string> custom_title, ViewContext& cx)
    : window_(cx.window_id()), custom_title_(std::move(custom_title)) {
  kivoui::Vec2 size = initial_size(cx.app, window_);
  std::optional<PaneId> focused;
  std::optional<PaneId> active;
  if (auto* restore = std::get_if<InitialPanes::Restore>(&initial.value)) {
    // Without a surviving pane the tree stays unset, which leads to the new session further down.
    if (auto restored = restore_node(restore->root, size, cx)) {
      tree_.emplace(SplitDirection::Horizontal,
                    [&] {
                      // The restored node becomes the only entry of a horizontal root. The nodes
                      // are filled by hand because they are moved, and an initializer list would
                      // copy them.
                      std::vector<std::pair<PaneFlex, PaneNode>> nodes;
                      nodes.emplace_back(1.0f, std::move(restored->node));
                      return nodes;
                    }(),
                    restored->count);
      focused = restored->focused;
      active = restored->active;
    } else {
      logger()->warn("Error restoring pane tree: All child panes were invalid");
    }
  }
  // A pane handed over already has its view and state model, so only the wiring that `insert` does
  // for new panes is repeated here.
  if (auto* given = std::get_if<InitialPanes::Given>(&initial.value); given && given->pane) {
    Pane moved = std::move(*given->pane);
    PaneId id = moved.id;
    subscribe_to_pane_view(id, cx);
    panes_.emplace(id, std::move(moved));
    focus_history_.push_back(id);
    tree_.emplace(PaneTree::single(id));
  }
  add_sharing_children(cx);
  if (const auto* join = std::get_if<InitialPanes::JoinSharedSession>(&initial.value)) {
    PaneId id = insert(make_joined_terminal_pane(join->session_id, size, cx), cx);
    tree_.emplace(PaneTree::single(id));
  }
  // Reached for a plain new session, for a restore that gave nothing and for a given pane that was
  // empty. In the last two cases the request keeps its defaults.
  if (!tree_) {
    InitialPanes::NewSession fresh;
    if (auto* s = std::get_if<InitialPanes::NewSession>(&initial.value)) fresh = *s;
    PaneId id = insert(new_terminal_pane({fresh.directory, fresh.shell, size, std::nullopt, true,
                                          PaneFocusState::OnlyPane},
                                         cx),
                       cx);
    tree_.emplace(PaneTree::single(id));
  }
  // The search for the smallest id below dereferences its result, which needs at least one pane.
  if (panes_.empty()) kivo::fatal("At least one pane should have been created");
  // A saved tree without a focused pane gives the focus to the smallest id, so the choice does not
  // depend on the order of the map.
  focused_pane_ = focused ? *focused : std::min_element(panes_.begin(), panes_.end(), [](auto& a, auto& b) {
                                          return a.first < b.first;
                                        })->first;
  if (active) {
    active_session_ = active->pane_view_id;
  } else {
    // Without a saved active session it is the terminal with the smallest view id; a tab without
    // terminals has none.
    for (const auto& [id, pane] : panes_)
      if (id.pane_type == PaneType::Terminal && (!active_session_ || id.pane_view_id < *active_session_))
        active_session_ = id.pane_view_id;
  }
  for (const auto& [id, pane] : panes_) attach(pane, cx);
  // The state is set for each pane, since a new model starts as unfocused. A lone pane is told so,
  // which is what hides its header.
  for (const auto& [id, pane] : panes_)
    set_pane_focus_state(id, panes_.size() < 2       ? PaneFocusState::OnlyPane
                             : id == focused_pane_ ? PaneFocusState::Focused
                                                   : PaneFocusState::Unfocused,
                         cx);
}

// Makes the state model and the framing view and records the pane, but neither attaches the
// content nor puts the id into the tree. Both are left to the caller, because the constructor and
// `split_pane` need them at different moments.
PaneId PaneGroup::insert(std::unique_ptr<PaneContent> content, ViewContext& cx) {
  auto state = cx.app.add_model<PaneState>([](auto&) { return PaneState{}; });
  // Type, view and title source are read before the content is moved into the pane at the end.
  PaneType type = content->type();
  kivoui::EntityId content_view = content->content_view();
  auto title = content->title_source();
  auto view = cx.app.add_view<PaneView>(
      window_, [&](ViewContext& vcx) { return PaneView(type, content_view, state, std::move(title), vcx); });
  PaneId id{type, view.id()};
  subscribe_to_pane_view(id, cx);
  panes_.emplace(id, Pane{id, std::move(state), std::move(view), std::move(content)});
  // A new pane counts as the most recent one in the history even before it has had the focus.
  focus_history_.push_back(id);
  return id;
}

// The id travels by value with the callback. The subscription is not ended when a pane moves to
// another group; `given_away_` makes the handlers pass over its events instead.
void PaneGroup::subscribe_to_pane_view(const PaneId& id, ViewContext& cx) {
  cx.subscribe_to<PaneGroup, PaneViewEvent>(id.pane_view_id, [id](PaneGroup& group, const PaneViewEvent& event,
                                                                  ViewContext& gcx) {
    group.handle_pane_view_event(id, event, gcx);
  });
}

// To be called once for each pane that joins the group. A second call would deliver each content
// event twice, which is why `add_moved_pane` leaves it out for a pane that returns.
void PaneGroup::attach(const Pane& pane, ViewContext& cx) {
  pane.content->attach(pane.id, cx);
  pane.content->watch_state(pane.state, cx);
}

// Null for an id the group does not hold. The pointer must not be kept across a removal, since it
// points into the map.
const Pane* PaneGroup::pane(const PaneId& id) const {
  auto it = panes_.find(id);
  return it == panes_.end() ? nullptr : &it->second;
}

PaneFocusState PaneGroup::focus_state(const AppContext& app, const PaneId& id) const {
  const Pane* p = pane(id);
  // An unknown pane reads as unfocused, so callers can compare without looking it up first.
  return p ? app.read_model(p->state).focus_state : PaneFocusState::Unfocused;
}

void PaneGroup::set_pane_focus_state(const PaneId& pane, PaneFocusState state, ViewContext& cx) {
  auto it = panes_.find(pane);
  if (it == panes_.end()) return;
  // Goes through the model update so that the state can emit its change, which makes the pane's
  // header redraw.
  cx.app.update_model(it->second.state, [&](PaneState& s, auto& mc) { s.set_focus_state(state, mc); });
}

void PaneGroup::set_custom_title(std::optional<std::string> title, ViewContext& cx) {
  // Setting the same title again must not emit, as both events below tell the owner that something
  // is new. No title at all brings back that of the focused pane.
  if (title == custom_title_) return;
  custom_title_ = std::move(title);
  emit(cx, PaneGroupEvent::TitleChanged{});
  emit(cx, PaneGroupEvent::AppStateChanged{});
  cx.notify();
}

// Being maximized is a state of the focused pane, not of the tree: the layout is kept as it was,
// and only the rendering leaves the others out. Moving the focus therefore ends it too, since the
// old pane becomes unfocused.
void PaneGroup::toggle_maximized(ViewContext& cx) {
  if (pane_count() < 2) return;
  set_pane_focus_state(focused_pane_,
                       is_focused_pane_maximized(cx.app) ? PaneFocusState::Focused : PaneFocusState::Maximized, cx);
  cx.notify();
  emit(cx, PaneGroupEvent::MaximizeToggled{});
}

bool PaneGroup::is_focused_pane_maximized(const AppContext& app) const {
  return pane(focused_pane_) && focus_state(app, focused_pane_) == PaneFocusState::Maximized;
}

// Returns a lookup instead of a copy of the rectangles, so the tree asks only for the panes it
// needs. It sees what was last painted: a pane not painted yet has no rectangle, and neither has
// one in a window without a presenter.
Geometry PaneGroup::geometry(const AppContext& app) const {
  auto presenter = app.presenter(window_);
  return [presenter](const PaneId& id) -> std::optional<kivoui::Rect> {
    if (!presenter) return std::nullopt;
    return presenter->borrow()->position_cache().get(id.position_id());
  };
}

kivoui::Vec2 PaneGroup::pane_size(const AppContext& app, const PaneId& pane) const {
  // Before the first painting there is no rectangle, and the pane is taken to be as large as the
  // tab.
  if (auto rect = geometry(app)(pane)) return rect->size();
  return initial_size(app, window_);
}

// ---- Rendering and keymap context ----

namespace {

// Dividers are this wide, in logical pixels; the restore of a saved tree leaves room for them.
constexpr float divider_width = 2;

// The border between two nodes, a faint line in the theme's foreground: pressing it starts a drag
// of that border.
kivoui::elements::ElementPtr render_divider(const PaneBorder& border, SplitDirection axis, kivoui::Color colour) {
  constexpr float any = std::numeric_limits<float>::infinity();
  // Fixed to 2 pixels along the split and free from 0 to infinity across it, so the line stretches
  // over the full side of its neighbours.
  kivoui::Vec2 thin = axis == SplitDirection::Horizontal ? kivoui::Vec2{divider_width, 0} : kivoui::Vec2{0, divider_width};
  kivoui::Vec2 most = axis == SplitDirection::Horizontal ? kivoui::Vec2{divider_width, any} : kivoui::Vec2{any, divider_width};
  auto line = std::make_unique<kivoui::elements::rect::Rect>();
  line->with_background(kivoui::scene::Fill(colour));
  auto handler = std::make_unique<kivoui::elements::EventHandler>(
      std::make_unique<kivoui::elements::ConstrainedBox>(std::move(line), kivoui::elements::SizeConstraint{thin, most}));
  // The press only names the border and where the pointer was. The group then stores the drag and
  // follows the pointer from its own `render`, because the pointer soon leaves a line this thin.
  handler->on_left_mouse_down = [id = border.id, axis](kivoui::presenter::EventContext& ctx, const AppContext&,
                                                       kivoui::Vec2 position) {
    ctx.dispatch_typed_action(PaneGroupAction(PaneGroupAction::StartResizing{id, position, axis}));
    return true;
  };
  return handler;
}

// A branch counts as hidden only when each leaf below it is, so one shown pane deep inside keeps
// the whole branch in the layout.
bool all_hidden(const PaneNode& node, const PaneTree& tree) {
  if (const PaneId* id = node.leaf()) return tree.is_hidden(*id);
  for (const auto& [flex, child] : node.branch()->nodes)
    if (!all_hidden(child, tree)) return false;
  return true;
}

kivoui::elements::ElementPtr render_node(const PaneNode& node, const PaneTree& tree, kivoui::Color divider) {
  // The saved position carries the pane's position id, and that is where `geometry` and the header
  // drag find the rectangle. Without it neither resizing nor dropping would know where the pane
  // is.
  if (const PaneId* id = node.leaf())
    return std::make_unique<kivoui::elements::SavePosition>(
        std::make_unique<kivoui::presenter::ChildView>(id->pane_view_id), id->position_id());
  const PaneBranch& branch = *node.branch();
  auto flex = branch.axis == SplitDirection::Horizontal ? kivoui::elements::Flex::row()
                                                        : kivoui::elements::Flex::column();
  flex.main_axis_size(kivoui::elements::MainAxisSize::Max)
      .cross_axis_alignment(kivoui::elements::CrossAxisAlignment::Stretch);
  // Hidden panes are left out with one divider beside them; the others share their space.
  bool first = true;
  for (std::size_t i = 0; i < branch.nodes.size(); ++i) {
    if (all_hidden(branch.nodes[i].second, tree)) continue;
    // The border with index i - 1 lies before node i. With B hidden in A, B, C the row becomes A,
    // border 1, C; with A hidden it is B, border 1, C, as the first shown node has no divider
    // before it.
    if (!first) flex.child(render_divider(branch.borders[i - 1], branch.axis, divider));
    first = false;
    // Flexes are proportions, so the space of a hidden node is shared out by itself: of 1, 1 and 2
    // with the middle one hidden, the rest get a third and two thirds.
    flex.child(std::make_unique<kivoui::elements::FlexItem>(render_node(branch.nodes[i].second, tree, divider),
                                                            branch.nodes[i].first));
  }
  return flex.finish();
}

}  // namespace

kivoui::elements::ElementPtr PaneGroup::render(const AppContext& app) const {
  const auto& theme =
      themes::current_theme(app.read_model(app.get_singleton_model<settings::theme::ThemeSettings>())).theme;
  const kivoui::Color divider = terminal::element_parts::scaled(theme.foreground, 0.15f);
  // A maximized pane fills the tab alone.
  auto content = is_focused_pane_maximized(app) ? render_node(PaneNode{focused_pane_}, *tree_, divider)
                                             : render_node(tree_->root(), *tree_, divider);
  // The panes fill all of the tab's space.
  constexpr float all = std::numeric_limits<float>::infinity();
  kivoui::elements::ElementPtr filled = std::make_unique<kivoui::elements::ConstrainedBox>(
      std::move(content), kivoui::elements::SizeConstraint::strict({all, all}));
  filled = with_sharing_modals(with_shell_fallback_banner(std::move(filled), app), app);
  // The extra handler exists only during a border drag; otherwise the pointer's moves go straight
  // to the panes.
  if (!dragged_border_) return filled;
  // While a border is dragged, the pointer's moves anywhere in the tab move it.
  auto drag = std::make_unique<kivoui::elements::EventHandler>(std::move(filled));
  // Keeps the drag going where the pointer passes over a pane that handles the mouse itself.
  drag->always_run_handlers = true;
  drag->on_left_mouse_dragged = [](kivoui::presenter::EventContext& ctx, const AppContext&, kivoui::Vec2 position) {
    ctx.dispatch_typed_action(PaneGroupAction(PaneGroupAction::Resize{position}));
    return true;
  };
  // The release clears the stored border, and the next rendering leaves this handler out again.
  drag->on_left_mouse_up = [](kivoui::presenter::EventContext& ctx, const AppContext&, kivoui::Vec2) {
    ctx.dispatch_typed_action(PaneGroupAction(PaneGroupAction::EndResizing{}));
    return true;
  };
  return drag;
}

kivoui::keymap::KeymapContext PaneGroup::keymap_context(const AppContext& app) const {
  kivoui::keymap::KeymapContext context;
  context.add("PaneGroup");
  if (is_focused_pane_maximized(app)) context.add("PaneGroup_PaneMaximized");
  if (pane_count() == 1) context.add("PaneGroup_SinglePane");
  if (pane_count() >= 2) context.add("PaneGroup_MultiplePanes");
  // Splitting and navigating wait while a header is dragged.
  if (pane_drag_) context.add("PaneGroup_PaneDragging");
  return context;
}

void PaneGroup::on_focus(std::optional<kivoui::EntityId> focused, ViewContext& cx) {
  if (!focused) {
    // The group itself took the focus (a tab became active): hand it to the focused pane.
    focus(cx);
  } else {
    // The keyboard focus moved into a pane (a click, a view focusing itself): it becomes the focused pane.
    handle_action(PaneGroupAction(PaneGroupAction::HandleFocusChange{}), cx);
  }
}

void PaneGroup::focus(ViewContext& cx) const {
  // The keyboard focus goes to the content view, not to the frame around it.
  if (const Pane* p = pane(focused_pane_)) cx.focus(p->content->content_view());
}

// A title chosen by the user comes first, then that of the focused pane's content.
std::string PaneGroup::title(const AppContext& app) const {
  if (custom_title_) return *custom_title_;
  const Pane* p = pane(focused_pane_);
  return p ? p->content->title(app) : std::string();
}

// ---- Focus ----

bool PaneGroup::focus_pane(PaneId target, bool focus_view, ViewContext& cx) {
  // False means that nothing has changed: the pane has the focus already, it is alone, or the
  // group does not hold it. Callers use this to leave out their own events.
  if (target == focused_pane_ || pane_count() < 2 || !pane(target)) return false;
  // Also ends a maximized state, since that is held in the pane losing the focus.
  set_pane_focus_state(focused_pane_, PaneFocusState::Unfocused, cx);
  set_pane_focus_state(target, PaneFocusState::Focused, cx);
  focused_pane_ = target;
  emit(cx, PaneGroupEvent::TitleChanged{});
  // Focusing another kind of pane leaves the active session at the last terminal, so it still
  // names a shell while a notebook has the focus.
  if (target.pane_type == PaneType::Terminal) {
    active_session_ = target.pane_view_id;
    emit(cx, PaneGroupEvent::ActiveSessionChanged{});
  }
  cx.notify();
  // Callers pass false when the keyboard is already in the pane, or when it should not be pulled
  // there.
  if (focus_view) focus(cx);
  return true;
}

bool PaneGroup::focus_pane_and_record(PaneId target, ViewContext& cx) {
  // Comes before the test below, so a border drag ends even if the pane had the focus already.
  dragged_border_.reset();
  if (!focus_pane(target, true, cx)) return false;
  // Taken out and added at the end, so the history holds the pane once, with the most recent last.
  std::erase(focus_history_, target);
  focus_history_.push_back(target);
  emit(cx, PaneGroupEvent::AppStateChanged{});
  emit(cx, PaneGroupEvent::PaneFocused{});
  return true;
}

void PaneGroup::reveal_pane(PaneId target, ViewContext& cx) {
  if (!focus_pane_and_record(target, cx)) return;
  emit(cx, PaneGroupEvent::FocusTab{});
}

bool PaneGroup::hover_activates(const AppContext& app) const {
  const auto& manager = app.read_model(app.get_singleton_model<kivoui::platform::WindowManager>());
  // The pointer also crosses windows in the background, and those must not change their focused
  // pane.
  if (manager.state().active_window != window_) return false;
  return app.read_model(app.get_singleton_model<settings::pane::PaneSettings>()).get<settings::pane::FocusPaneOnHover>();
}

const Pane* PaneGroup::pane_at_index(std::size_t index) const {
  auto leaves = tree_->leaves();
  // Counts the panes in the order of the tree's leaves; an index beyond the last gives null.
  return index < leaves.size() ? pane(leaves[index]) : nullptr;
}

void PaneGroup::hide_pane_for_drag(const PaneId& target, ViewContext& cx) {
  // The pane stays in the tree and in the map; only the drawing skips it. Its reason lets
  // `show_dragged_panes` bring it back when the drag ends.
  tree_->hide_pane(target, HiddenPaneReason::Dragging);
  cx.notify();
  emit(cx, PaneGroupEvent::LayoutChanged{});
  emit(cx, PaneGroupEvent::AppStateChanged{});
}

void PaneGroup::hide_pane_for_job(const PaneId& target, ViewContext& cx) {
  // A reason of its own keeps this pane apart from those hidden by a drag.
  tree_->hide_pane(target, HiddenPaneReason::Job);
  cx.notify();
  emit(cx, PaneGroupEvent::LayoutChanged{});
  emit(cx, PaneGroupEvent::AppStateChanged{});
}

// Takes over a pane from another group, or back from one, and puts it at the right edge. It
// arrives unfocused; a caller that wants it in front has to focus it afterwards.
void PaneGroup::add_moved_pane(Pane moved, ViewContext& cx) {
  PaneId id = moved.id;
  if (pane(id)) return;
  // A pane coming back to a group it left is still wired to it from before.
  const bool returning = std::erase(given_away_, id) > 0;
  panes_.emplace(id, std::move(moved));
  // Taking the id off the list above matters for returning panes in another way too: while it is
  // listed, the event handlers ignore the pane.
  if (!returning) {
    subscribe_to_pane_view(id, cx);
    attach(panes_.at(id), cx);
  }
  tree_->add_pane_at_edge(id, Direction::Right);
  // The pane that was alone until now carries the state that hides its header, and has to become
  // an ordinary focused one.
  if (pane_count() == 2) set_pane_focus_state(focused_pane_, PaneFocusState::Focused, cx);
  set_pane_focus_state(id, PaneFocusState::Unfocused, cx);
  cx.notify();
  emit(cx, PaneGroupEvent::LayoutChanged{});
  emit(cx, PaneGroupEvent::AppStateChanged{});
}

void PaneGroup::drop_pane(const PaneId& moved, const PaneId& target, std::optional<Direction> direction,
                          ViewContext& cx) {
  // Comes first, so the dragged pane is visible again even if the drop turns out to move nothing.
  tree_->show_dragged_panes();
  // The lookups come before the move because only the last condition changes the tree: with no
  // side chosen or a pane gone meanwhile, the layout stays untouched.
  if (direction && pane(moved) && pane(target) && tree_->move_pane(moved, target, *direction)) {
    focus_pane_and_record(moved, cx);
    emit(cx, PaneGroupEvent::LayoutChanged{});
    emit(cx, PaneGroupEvent::AppStateChanged{});
  }
  // Outside the condition, since showing the dragged pane needs a redraw as well.
  cx.notify();
}

void PaneGroup::navigate_focus(Direction direction, ViewContext& cx) {
  // Several panes can border on one side of the focused pane, which is why there are candidates
  // and not one answer. They are judged by their painted rectangles.
  auto candidates = tree_->focus_candidates(focused_pane_, direction, geometry(cx.app));
  // A hidden pane cannot take the keys.
  std::erase_if(candidates, [&](const PaneId& id) { return tree_->is_hidden(id); });
  if (candidates.empty()) return;
  std::optional<PaneId> next;
  // Read from the newest entry back: with a history of A, C, B and the focus on B, candidates A
  // and C give C, the one used last.
  for (auto it = focus_history_.rbegin(); it != focus_history_.rend() && !next; ++it)
    if (std::find(candidates.begin(), candidates.end(), *it) != candidates.end()) next = *it;
  if (!next) {
    // None focused before: the first of them in reading order.
    for (const PaneId& leaf : tree_->leaves())
      if (std::find(candidates.begin(), candidates.end(), leaf) != candidates.end()) {
        next = leaf;
        break;
      }
  }
  if (next && focus_pane(*next, true, cx)) {
    std::erase(focus_history_, *next);
    focus_history_.push_back(*next);
  }
  emit(cx, PaneGroupEvent::AppStateChanged{});
}

// ---- Splitting and removing ----

std::optional<std::string> PaneGroup::launch_shell(const PaneId& id, const AppContext& app) const {
  const Pane* p = pane(id);
  if (!p || id.pane_type != PaneType::Terminal) return std::nullopt;
  // The shell is read from the saved form of the content, the place where a terminal pane states
  // it. Another kind of pane has none, and the new pane then starts without a given shell.
  LeafContents saved = p->content->snapshot(app);
  const auto* terminal = std::get_if<TerminalPaneSnapshot>(&saved);
  return terminal ? terminal->shell : std::nullopt;
}

// Makes a terminal beside the target and focuses it. The pane has to be created before the tree is
// changed, because its id comes from its view.
void PaneGroup::split_pane(Direction direction, PaneId target, std::optional<std::string> shell, ViewContext& cx) {
  if (!pane(target)) return;
  // The new pane's first PTY size is its own half of the target, not the whole tab.
  kivoui::Vec2 size = pane_size(cx.app, target);
  // Only the side along the split is halved: a target of 800 by 600 split to the right gives 400
  // by 600, before the header is taken off the height.
  if (axis_of(direction) == SplitDirection::Horizontal) {
    size.x /= 2;
  } else {
    size.y /= 2;
  }
  // Its content sits under its own header.
  size.y = std::max(0.0f, size.y - pane_header_height);
  // The active session's directory is the previous one.
  std::optional<std::string> previous;
  // Taken from the active session and not from the target, which may be a pane without a
  // directory.
  if (active_session_)
    if (const Pane* source = pane(PaneId{PaneType::Terminal, *active_session_}))
      previous = source->content->current_directory(cx.app);
  auto directory = new_session_directory(cx.app, WorkingDirectorySource::SplitPane, std::move(previous));
  PaneId id = insert(
      new_terminal_pane({directory, std::move(shell), size, std::nullopt, false, PaneFocusState::Unfocused}, cx), cx);
  // If the target has no place in the tree, the entries made by `insert` are taken back, so that
  // the map and the history name no pane that cannot be drawn. The content has not been attached
  // at this point.
  if (!tree_->insert_pane_next_to(target, id, direction)) {
    logger()->error("Pane not found");
    panes_.erase(id);
    std::erase(focus_history_, id);
    return;
  }
  // Attached only now that the pane has its place, so its events meet a group that can find it in
  // the tree.
  attach(panes_.at(id), cx);
  set_pane_focus_state(id, PaneFocusState::Unfocused, cx);
  // Moves the focus off the old pane as well, which turns a pane that was alone into an unfocused
  // one with a header.
  focus_pane_and_record(id, cx);
  emit(cx, PaneGroupEvent::LayoutChanged{});
}

void PaneGroup::apply_prompt_mode(bool honor_ps1, AppContext& app) const {
  // Each content decides for itself; the base class ignores the call, so kinds without a shell
  // need no check here.
  for (const auto& [id, pane] : panes_) pane.content->apply_prompt_mode(honor_ps1, app);
}

std::uint32_t PaneGroup::running_processes(const AppContext& app) const {
  std::uint32_t running = 0;
  // Kinds without processes of their own add 0 by default.
  for (const auto& [id, pane] : panes_) running += pane.content->running_processes(app);
  return running;
}

std::uint32_t PaneGroup::shared_sessions(const AppContext& app) const {
  std::uint32_t shared = 0;
  for (const auto& [id, pane] : panes_)
    if (pane.content->shares_session(app)) ++shared;
  return shared;
}

// The way to close a pane at the user's wish: it removes at once, or emits an event and leaves the
// pane in place until the answer comes. `remove_pane` is the step that asks nothing.
void PaneGroup::close_pane(PaneId target, ViewContext& cx) {
  // A pane moved to another tab is that tab's to close.
  if (std::find(given_away_.begin(), given_away_.end(), target) != given_away_.end()) return;
  const Pane* p = pane(target);
  // Ending a shared session concerns others too, so the owner of the tab decides how to ask;
  // nothing is removed here.
  if (p && p->content->shares_session(cx.app)) return emit(cx, PaneGroupEvent::CloseSharedSession{target});
  quit_warning::QuitWarningSummary summary;
  // For an unknown pane the summary stays empty, and the removal below logs that it was not found.
  if (p) summary.running_processes = p->content->running_processes(cx.app);
  // The warning counts tabs and windows as well: a busy pane means one of each, an idle pane
  // leaves both at zero.
  if (summary.running_processes > 0) summary.windows = summary.tabs = 1;
  bool setting = cx.app.read_model(cx.app.get_singleton_model<terminal::general_settings::GeneralSettings>())
                     .get<terminal::general_settings::ShowWarningBeforeQuitting>();
  // The integration driver closes busy panes unasked, but never in a release build.
  bool driver_skips = false;
#ifndef NDEBUG
  driver_skips = kivo_core::channel::ChannelState::channel() == kivo_core::channel::Channel::Integration;
#endif
  if (!quit_warning::should_warn(summary, setting) || driver_skips) {
    remove_pane(target, cx);
    return;
  }
  logger()->info("Displaying unsaved changes warning for pane");
  quit_warning::QuitWarning warning;
  warning.summary = summary;
  // Only ids are kept: a tab or window gone before the answer makes confirming do nothing.
  warning.on_confirm = [window = window_, group = cx.view_id(), target](AppContext& app) {
    // Looked up by id only when the user confirms. The callback may outlive the group, and this is
    // what tells.
    auto handle = app.view_handle<PaneGroup>(window, group);
    if (!handle) return;
    // Removes directly: going through `close_pane` again would show the same warning once more.
    app.update_view(*handle, [&](PaneGroup& g, ViewContext& gcx) { g.remove_pane(target, gcx); });
  };
  emit(cx, PaneGroupEvent::ShowCloseWarning{std::move(warning)});
}

// Drops a pane for good without asking. The order counts: the content hears of it while it is
// still held, focus and active session move on while the tree still knows the pane's neighbours,
// and the tree is cut last.
void PaneGroup::remove_pane(PaneId target, ViewContext& cx) {
  if (pane_count() == 1) {
    // The last pane stays in the group, and closing the tab is left to the owner. The flag is true
    // here and false when the shell ended by itself, which tells a tab worth reopening from one
    // that is not.
    emit(cx, PaneGroupEvent::TabEmptied{true});
    return;
  }
  auto it = panes_.find(target);
  if (it == panes_.end()) {
    logger()->error("Could not find data for pane id: {}", target.to_string());
  } else {
    it->second.content->on_removed(cx);
  }
  // Needs the target still among the leaves, to find the pane nearest to it. It must not add or
  // erase panes, because the iterator found above is used again right after it.
  after_pane_removed(target, true, cx);
  if (it != panes_.end()) panes_.erase(it);
  // A hidden pane can be closed too, and its entry would otherwise outlive it.
  tree_->forget_hidden(target);
  if (tree_->remove_pane(target)) {
    // The focus has already moved to the pane that is left, so it is the one that loses its
    // header.
    if (pane_count() == 1) set_pane_focus_state(focused_pane_, PaneFocusState::OnlyPane, cx);
  } else {
    logger()->error("Pane not found");
  }
  cx.notify();
  emit(cx, PaneGroupEvent::LayoutChanged{});
  emit(cx, PaneGroupEvent::AppStateChanged{});
}

void PaneGroup::shut_down(ViewContext& cx) {
  // Gives each content its last call when the whole tab goes. The panes stay in the map, since the
  // group is about to go with them.
  for (auto& [id, pane] : panes_) pane.content->on_removed(cx);
}

// Hands a pane over to another group alive. Unlike `remove_pane` it does not send the content its
// last call, because the session goes on elsewhere.
std::optional<Pane> PaneGroup::take_pane(const PaneId& target, ViewContext& cx) {
  // Giving away the only pane leaves the tab empty; the owner is told, and the pane is taken out
  // all the same.
  if (pane_count() == 1) emit(cx, PaneGroupEvent::TabEmptied{});
  auto it = panes_.find(target);
  if (it == panes_.end()) {
    logger()->error("Could not find data for pane id: {}", target.to_string());
    return std::nullopt;
  }
  // The focus and the active session leave it first: nothing here may still name it afterwards.
  if (pane_count() > 1) after_pane_removed(target, false, cx);
  tree_->forget_hidden(target);
  // A tab giving away its only pane keeps the leaf in its tree, so the tree itself never becomes
  // empty.
  if (pane_count() > 1 && !tree_->remove_pane(target)) logger()->error("Pane not found");
  Pane taken = std::move(it->second);
  panes_.erase(it);
  std::erase(focus_history_, target);
  // The subscriptions made by this group are still in force. This entry makes the handlers drop
  // what they deliver, until the pane comes back through `add_moved_pane`.
  given_away_.push_back(target);
  // If the pane taken was the only one, its id is no longer in the map and this does nothing.
  if (pane_count() == 1) set_pane_focus_state(focused_pane_, PaneFocusState::OnlyPane, cx);
  cx.notify();
  emit(cx, PaneGroupEvent::LayoutChanged{});
  emit(cx, PaneGroupEvent::AppStateChanged{});
  return taken;
}

// Chooses a new active session and a new focused pane before the old one disappears. Both follow
// the same rule: the most recently used live pane, else the nearest one in reading order.
void PaneGroup::after_pane_removed(PaneId removed, bool focus_view, ViewContext& cx) {
  auto leaves = tree_->leaves();
  // The removed pane is still in the map and the tree here, so it has to be excluded by name.
  // Hidden panes are passed over, as they could not show the focus.
  auto live = [&](const PaneId& id) { return id != removed && panes_.contains(id) && !tree_->is_hidden(id); };
  if (active_session_ && removed.pane_type == PaneType::Terminal && *active_session_ == removed.pane_view_id) {
    std::optional<kivoui::EntityId> next;
    for (auto it = focus_history_.rbegin(); it != focus_history_.rend() && !next; ++it)
      if (it->pane_type == PaneType::Terminal && live(*it)) next = it->pane_view_id;
    if (!next) {
      auto at = std::find(leaves.begin(), leaves.end(), removed);
      if (at != leaves.end()) {
        // A reverse iterator points one before its base, so this walk starts at the left
        // neighbour. With C removed from A, B, C, D it tries B, then A, and the next loop tries D.
        for (auto b = std::make_reverse_iterator(at); b != leaves.rend() && !next; ++b)
          if (b->pane_type == PaneType::Terminal && live(*b)) next = b->pane_view_id;
        for (auto f = std::next(at); f != leaves.end() && !next; ++f)
          if (f->pane_type == PaneType::Terminal && live(*f)) next = f->pane_view_id;
      }
    }
    // Without another terminal the tab has no active session.
    active_session_ = next;
    emit(cx, PaneGroupEvent::ActiveSessionChanged{});
  }
  // Handled after the active session, since focusing a terminal sets the active session again, to
  // the pane that really has the focus.
  if (focused_pane_ == removed) {
    // The most recently focused live pane; navigation moves the focus without the history, so
    // its entries are checked rather than taken by position.
    std::optional<PaneId> next;
    for (auto it = focus_history_.rbegin(); it != focus_history_.rend() && !next; ++it)
      if (live(*it)) next = *it;
    if (!next) {
      // The nearest shown pane before it in reading order, else the nearest after it.
      auto at = std::find(leaves.begin(), leaves.end(), removed);
      if (at != leaves.end()) {
        for (auto b = std::make_reverse_iterator(at); b != leaves.rend() && !next; ++b)
          if (live(*b)) next = *b;
        for (auto f = std::next(at); f != leaves.end() && !next; ++f)
          if (live(*f)) next = *f;
      }
    }
    if (next) {
      // This refuses to act on a group of one pane, so it has to run while the removed pane still
      // counts.
      focus_pane(*next, focus_view, cx);
    } else {
      logger()->error("[PaneGroup] Unable to locate a panel to activate after close");
    }
  } else {
    cx.notify();
  }
  // Erased last; the searches above skip it through `live`.
  std::erase(focus_history_, removed);
}

// ---- Events and actions ----

void PaneGroup::handle_pane_view_event(const PaneId& id, const PaneViewEvent& event, ViewContext& cx) {
  // The pane belongs to another group now, which has its own subscription. Handling the event here
  // as well would act on it twice.
  if (std::find(given_away_.begin(), given_away_.end(), id) != given_away_.end()) return;
  if (!pane(id)) {
    logger()->warn("Pane {} not found", id.to_string());
    return;
  }
  std::visit(Overloaded{
                 [&](const PaneViewEvent::DraggedOverPane& over) {
                   // The whole record is replaced at each step, so a tab place from an earlier
                   // moment cannot survive beside a pane target, or the other way round.
                   pane_drag_ = PaneDrag{id, over.target, over.direction, std::nullopt};
                 },
                 [&](const PaneViewEvent::DraggedOverTabBar& over) {
                   pane_drag_ = PaneDrag{id, std::nullopt, std::nullopt, over.place};
                 },
                 [&](const PaneViewEvent::DraggedOutside&) {
                   // Keeps the record without a target: the keymap still sees a drag in progress,
                   // but a drop would move nothing.
                   pane_drag_ = PaneDrag{id, std::nullopt, std::nullopt, std::nullopt};
                 },
                 [&](const PaneViewEvent::Dropped&) {
                   // Cleared before the drop is carried out, so the drag is over whatever the drop
                   // leads to.
                   auto drag = std::exchange(pane_drag_, std::nullopt);
                   if (drag && drag->moved == id && drag->target) drop_pane(id, *drag->target, drag->direction, cx);
                 },
                 [&](const PaneViewEvent::DroppedOnTabBar&) {
                   auto drag = std::exchange(pane_drag_, std::nullopt);
                   tree_->show_dragged_panes();
                   cx.notify();
                   // A record of another pane, or one without a tab place, leaves the layout as it
                   // is.
                   if (!drag || drag->moved != id || !drag->tab_bar) return;
                   // Over a tab the pane joins it; beside one it is to become a tab of its own at
                   // that index. The owner of the tabs does either, as the group knows only its
                   // own panes.
                   if (drag->tab_bar->over_tab) {
                     emit(cx, PaneGroupEvent::PaneDroppedOnTab{drag->tab_bar->tab_index, id});
                   } else if (pane_count() > 1) {
                     // A tab's only pane stays where it is: it is a tab of its own already.
                     emit(cx, PaneGroupEvent::PaneDroppedOnTabBar{id, drag->tab_bar->tab_index});
                   }
                 },
                 [&](const PaneViewEvent::Clicked&) { focus_pane_and_record(id, cx); },
                 [&](const PaneViewEvent::Close&) { close_pane(id, cx); },
             },
             event.value);
}

// Takes the messages of the contents themselves, in contrast to `handle_pane_view_event`, which
// takes those of the frame and its header.
void PaneGroup::handle_pane_event(const PaneId& id, const PaneEvent& event, ViewContext& cx) {
  if (std::find(given_away_.begin(), given_away_.end(), id) != given_away_.end()) return;
  if (!pane(id)) {
    logger()->warn("Session {} not found", id.to_string());
    return;
  }
  std::visit(Overloaded{
                 [&](const PaneEvent::Close&) { remove_pane(id, cx); },
                 [&](const PaneEvent::Split& split) {
                   // Splits beside the pane that asked, not beside the focused one, and passes
                   // that pane's shell on to the new one.
                   split_pane(split.direction, id, launch_shell(id, cx.app), cx);
                   emit(cx, PaneGroupEvent::AppStateChanged{});
                 },
                 [&](const PaneEvent::ToggleMaximized&) {
                   // Maximizing acts on the focused pane, so the one that asked has to have the
                   // focus first.
                   focus_pane_and_record(id, cx);
                   toggle_maximized(cx);
                 },
                 [&](const PaneEvent::FocusSelf&) { focus_pane_and_record(id, cx); },
                 [&](const PaneEvent::AppStateChanged&) { emit(cx, PaneGroupEvent::AppStateChanged{}); },
                 [&](const PaneEvent::SessionEnded& ended) {
                   // The view still shows the output of the ended shell, so the pane stays until
                   // it is closed.
                   if (ended.keep_pane) return;
                   // A tab whose last shell ended has nothing left to reopen.
                   if (pane_count() == 1) return emit(cx, PaneGroupEvent::TabEmptied{false});
                   // Skips the questions of `close_pane`: the session has already ended.
                   remove_pane(id, cx);
                 },
                 [&](const PaneEvent::TitleChanged&) {
                   // The pane's own header shows the title as well as its tab.
                   if (const Pane* changed = pane(id))
                     cx.app.update_view(changed->view, [](PaneView&, ViewContext& vcx) { vcx.notify(); });
                   emit(cx, PaneGroupEvent::TitleChanged{});
                 },
             },
             event.value);
}

void PaneGroup::handle_action(const PaneGroupAction& action, ViewContext& cx) {
  using A = PaneGroupAction;
  // Shared by the four keyboard resizes. The sign of the distance gives the direction along the
  // axis, and each press counts as a finished change that is reported at once.
  auto resize = [&](SplitDirection axis, float delta) {
    tree_->resize_pane(focused_pane_, axis, delta, geometry(cx.app));
    cx.notify();
    emit(cx, PaneGroupEvent::AppStateChanged{});
  };
  // Walks the leaves in a ring. Signed numbers are needed because the step may be -1.
  auto step = [&](int by) {
    auto leaves = tree_->leaves();
    auto at = std::find(leaves.begin(), leaves.end(), focused_pane_);
    if (at == leaves.end()) return;
    auto i = static_cast<std::ptrdiff_t>(at - leaves.begin());
    auto n = static_cast<std::ptrdiff_t>(leaves.size());
    // Adding the count before the remainder keeps the value from going negative: with 3 panes, a
    // step of -1 from index 0 gives (0 - 1 + 3) % 3 = 2, the last one.
    if (focus_pane(leaves[static_cast<std::size_t>((i + by + n) % n)], true, cx))
      emit(cx, PaneGroupEvent::AppStateChanged{});
  };
  std::visit(Overloaded{
                 [&](const A::Add& add) {
                   // Splits the focused pane, and the new one starts with the same shell.
                   split_pane(add.direction, focused_pane_, launch_shell(focused_pane_, cx.app), cx);
                   emit(cx, PaneGroupEvent::AppStateChanged{});
                 },
                 [&](const A::Remove& remove) { close_pane(remove.pane, cx); },
                 [&](const A::RemoveActive&) { close_pane(focused_pane_, cx); },
                 [&](const A::Activate& activate) {
                   if (!pane(activate.pane)) return;
                   // Moving the pointer over a pane focuses it only if the setting and the window
                   // allow it; other sources always pass.
                   if (activate.source == PaneActivationSource::Hover && !hover_activates(cx.app)) return;
                   focus_pane_and_record(activate.pane, cx);
                 },
                 [&](const A::StartResizing& start) {
                   emit(cx, PaneGroupEvent::BorderDragStarted{});
                   dragged_border_ = DraggedBorder{start.border_id, start.position, start.axis};
                   // The redraw installs the handler that follows the pointer over the whole tab.
                   cx.notify();
                 },
                 [&](const A::Resize& r) {
                   // A movement may still arrive after the drag has ended, for example when a
                   // focus change cleared it.
                   if (!dragged_border_) return;
                   // Measured from the last position, not from the press: a press at 400 followed
                   // by moves to 410 and 415 shifts the border by 10 and then by 5.
                   float delta = dragged_border_->axis == SplitDirection::Vertical
                                     ? r.position.y - dragged_border_->previous.y
                                     : r.position.x - dragged_border_->previous.x;
                   tree_->resize_border(dragged_border_->border_id, delta, geometry(cx.app));
                   // Stored even if the border could not follow all the way, so the next step
                   // counts from the pointer.
                   dragged_border_->previous = r.position;
                   cx.notify();
                 },
                 [&](const A::EndResizing&) {
                   dragged_border_.reset();
                   cx.notify();
                   // Reported once at the end rather than at each movement, since a drag sends
                   // many.
                   emit(cx, PaneGroupEvent::AppStateChanged{});
                 },
                 [&](const A::ResizeLeft&) { resize(SplitDirection::Horizontal, -10); },
                 [&](const A::ResizeRight&) { resize(SplitDirection::Horizontal, 10); },
                 [&](const A::ResizeUp&) { resize(SplitDirection::Vertical, -10); },
                 [&](const A::ResizeDown&) { resize(SplitDirection::Vertical, 10); },
                 [&](const A::NavigatePrev&) { step(-1); },
                 [&](const A::NavigateNext&) { step(1); },
                 [&](const A::NavigateLeft&) { navigate_focus(Direction::Left, cx); },
                 [&](const A::NavigateRight&) { navigate_focus(Direction::Right, cx); },
                 [&](const A::NavigateUp&) { navigate_focus(Direction::Up, cx); },
                 [&](const A::NavigateDown&) { navigate_focus(Direction::Down, cx); },
                 [&](const A::ToggleMaximizePane&) {
                   toggle_maximized(cx);
                 },
                 [&](const A::HandleFocusChange&) {
                   for (const PaneId& leaf : tree_->leaves()) {
                     const Pane* p = pane(leaf);
                     // The focus may lie in a view nested inside the content, so the question is
                     // whether the content contains it.
                     if (!p || !cx.app.view_contains_focus(window_, p->content->content_view())) continue;
                     // False, because the keyboard is already there; setting it again could take
                     // it from the nested view that has it.
                     focus_pane(leaf, false, cx);
                     // Recorded even if the pane was focused already, which brings a pane reached
                     // by navigation to the end of the history.
                     std::erase(focus_history_, leaf);
                     focus_history_.push_back(leaf);
                     return;
                   }
                 },
             },
             action.value);
}

// ---- Restore and snapshot ----

std::optional<PaneGroup::Restored> PaneGroup::restore_node(const PaneNodeSnapshot& snapshot, kivoui::Vec2 size,
                                                           ViewContext& cx) {
  if (const auto* leaf = std::get_if<LeafSnapshot>(&snapshot.node)) {
    const auto& saved = std::get<TerminalPaneSnapshot>(leaf->contents);
    std::optional<std::string> directory;
    std::error_code error;
    // A folder that has since gone is left out, and the pane starts without a given directory. The
    // overload with the error code reports a failed check as false instead of throwing.
    if (saved.cwd && std::filesystem::is_directory(*saved.cwd, error)) directory = saved.cwd;
    TerminalPaneRequest request{directory,
                                saved.shell,
                                size,
                                saved.uuid.empty() ? std::nullopt : std::optional(saved.uuid),
                                saved.is_active,
                                leaf->is_focused ? PaneFocusState::Focused : PaneFocusState::Unfocused};
    // Only inserted here; the constructor attaches the restored panes together once the tree
    // stands.
    PaneId id = insert(new_terminal_pane(request, cx), cx);
    Restored result{PaneNode{id}, 1, std::nullopt, std::nullopt};
    if (leaf->is_focused) result.focused = id;
    if (saved.is_active) result.active = id;
    return result;
  }
  const auto& branch = std::get<BranchSnapshot>(snapshot.node);
  std::size_t n = branch.children.size();
  if (n == 0) return std::nullopt;
  // Every saved child gets the same share of the branch, less the dividers.
  kivoui::Vec2 child_size = size;
  // Refers to the side along the split, so the next line changes just that one and the other keeps
  // the full length.
  float& along = branch.direction == SplitDirection::Horizontal ? child_size.x : child_size.y;
  // With 3 children in 904 pixels the two dividers take 4, which leaves 300 for each. This is only
  // the first size for the terminals; the saved flexes decide the layout.
  along = (along - static_cast<float>(n - 1) * divider_width) / static_cast<float>(n);
  Restored result;
  std::vector<std::pair<PaneFlex, PaneNode>> nodes;
  for (const auto& [flex, child] : branch.children) {
    auto restored = restore_node(child, child_size, cx);
    // An invalid child is dropped while its siblings stay, so one broken part does not cost the
    // whole tab.
    if (!restored) {
      logger()->warn("Unable to restore child pane: All child panes were invalid");
      continue;
    }
    result.count += restored->count;
    if (restored->focused) {
      // The first one found wins; a later one is logged and ignored, so the group ends up with a
      // single focused pane.
      if (result.focused) {
        logger()->error("Restored pane tree has more than one focused pane");
      } else {
        result.focused = restored->focused;
      }
    }
    if (restored->active) {
      if (result.active) {
        logger()->error("Restored pane tree has more than one active session");
      } else {
        result.active = restored->active;
      }
    }
    nodes.emplace_back(flex, std::move(restored->node));
  }
  // A branch that lost all its children is itself invalid, which the caller treats like an invalid
  // child.
  if (nodes.empty()) return std::nullopt;
  // Runs on the survivors only, so the bad flex of a dropped child does not reset the others.
  repair_flexes(nodes);
  // A branch of one surviving child is that child.
  result.node = PaneTree(branch.direction, std::move(nodes), result.count).into_root();
  return result;
}

PaneNodeSnapshot PaneGroup::snapshot_node(const PaneNode& node, const AppContext& app) const {
  if (const PaneId* id = node.leaf()) {
    LeafSnapshot leaf;
    leaf.is_focused = *id == focused_pane_;
    if (const Pane* p = pane(*id)) {
      leaf.contents = p->content->snapshot(app);
      if (auto* terminal = std::get_if<TerminalPaneSnapshot>(&leaf.contents)) {
        // Written from the group's own state, since a content does not know which session of the
        // tab is the active one.
        terminal->is_active = active_session_ && *active_session_ == id->pane_view_id;
        // The folder the shell is in now, not the one it started in.
        if (auto now = p->content->current_directory(app)) terminal->cwd = std::move(now);
      }
    } else {
      logger()->error("Failed to get session data for pane, so used a new uuid");
      // A leaf without a pane still yields a leaf, so the shape of the saved tree is kept. It is
      // marked active only if the group has no active session.
      leaf.contents = TerminalPaneSnapshot{"", std::nullopt, std::nullopt, !active_session_, false};
    }
    return {leaf};
  }
  BranchSnapshot branch;
  branch.direction = node.branch()->axis;
  // Flexes are saved beside the children they size, in tree order, which is how `restore_node`
  // reads them back.
  for (const auto& [flex, child] : node.branch()->nodes) branch.children.push_back({flex, snapshot_node(child, app)});
  return {std::move(branch)};
}

PaneNodeSnapshot PaneGroup::snapshot(const AppContext& app) const { return snapshot_node(tree_->root(), app); }

}  // namespace kivo::pane_group
