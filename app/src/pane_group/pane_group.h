// The content of one tab: a split tree of panes, the focused pane, the tab's active terminal
// session and the focus history.
//
// Contract: UI thread only, inside updates of the view. After construction the group always
// holds at least one pane and `focused_pane` names a pane of `panes`; the group never removes its
// last pane itself: it emits `TabEmptied` and the workspace closes the tab.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/app_context.h"
#include "pane_group/pane.h"
#include "pane_group/snapshot.h"
#include "pane_group/split_tree.h"
#include "quit_warning/quit_warning.h"
#include "terminal/share_block_modal/share_block_modal.h"
#include "terminal/shared_session/share_modal.h"

namespace kivo::pane_group {

enum class PaneActivationSource : std::uint8_t { Click = 0, Hover = 1 };

// The pane group's typed action, bound to the "pane_group:" key bindings.
struct PaneGroupAction : kivoui::ActionBase<PaneGroupAction> {
  struct Add { Direction direction; };
  struct Remove { PaneId pane; };
  struct RemoveActive {};
  struct Activate { PaneId pane; PaneActivationSource source = PaneActivationSource::Click; };
  struct Resize { kivoui::Vec2 position; };
  struct StartResizing { std::uint64_t border_id; kivoui::Vec2 position; SplitDirection axis; };
  struct EndResizing {};
  struct ResizeLeft {};
  struct ResizeRight {};
  struct ResizeUp {};
  struct ResizeDown {};
  struct NavigatePrev {};
  struct NavigateNext {};
  struct NavigateLeft {};
  struct NavigateRight {};
  struct NavigateUp {};
  struct NavigateDown {};
  struct ToggleMaximizePane {};
  struct HandleFocusChange {};
  using Value = std::variant<Add, Remove, RemoveActive, Activate, Resize, StartResizing, EndResizing, ResizeLeft,
                             ResizeRight, ResizeUp, ResizeDown, NavigatePrev, NavigateNext, NavigateLeft,
                             NavigateRight, NavigateUp, NavigateDown, ToggleMaximizePane, HandleFocusChange>;

  template <class V>
  explicit PaneGroupAction(V v) : value(std::move(v)) {}
  std::string debug() const override;
  Value value;
};

// The answers of the banner that says the user's own shell does not run here.
struct ShellFallbackBannerAction : kivoui::ActionBase<ShellFallbackBannerAction> {
  enum class Kind : std::uint8_t { LearnMore = 0, DontShowAgain = 1 };
  explicit ShellFallbackBannerAction(Kind k) : kind(k) {}
  std::string debug() const override {
    return kind == Kind::LearnMore ? "ShellFallbackBannerAction::LearnMore" : "ShellFallbackBannerAction::DontShowAgain";
  }
  Kind kind;
};

// Where "Learn more" on that banner leads.
inline constexpr std::string_view shell_fallback_docs_url = "https://docs.kivo.dev/getting-started/supported-shells";

// What the group tells the workspace that owns its tab.
struct PaneGroupEvent {
  struct AppStateChanged {};   // the layout or focus changed: save it
  struct TabEmptied { bool closed = false; };  // closed: by a close, so the tab may be reopened
  struct TitleChanged {};
  struct LayoutChanged {};
  struct ActiveSessionChanged {};
  struct MaximizeToggled {};
  struct PaneFocused {};
  struct BorderDragStarted {};
  // Ask before the pane closes: the workspace shows the warning over the tab.
  struct ShowCloseWarning {
    quit_warning::QuitWarning warning;
  };
  // The user closes a pane whose session they share: the workspace asks first or stops the share.
  struct CloseSharedSession {
    PaneId pane = {};
  };
  // A pane's header was dropped between tabs: the workspace moves the pane into a tab of its own
  // at `tab_index`.
  struct PaneDroppedOnTabBar {
    PaneId pane = {};
    std::size_t tab_index = 0;
  };
  // A pane's header was dropped onto the tab at `tab_index`: the pane joins that tab.
  struct PaneDroppedOnTab {
    std::size_t tab_index = 0;
    PaneId pane = {};
  };
  // The group's tab becomes the active one (a pane of it was asked for from outside).
  struct FocusTab {};
  std::variant<AppStateChanged, TabEmptied, TitleChanged, LayoutChanged, ActiveSessionChanged, MaximizeToggled,
               PaneFocused, BorderDragStarted, ShowCloseWarning, CloseSharedSession, PaneDroppedOnTabBar, PaneDroppedOnTab,
               FocusTab>
      value;
};

// The source of a new tab's first panes.
struct InitialPanes {
  struct NewSession {
    std::optional<std::string> directory;
    std::optional<std::string> shell;
  };
  struct Restore {
    PaneNodeSnapshot root;
  };
  // A pane taken out of another group (`PaneGroup::take_pane`), which becomes this group's only one.
  struct Given {
    std::shared_ptr<Pane> pane = {};
  };
  // One pane that views someone else's shared session.
  struct JoinSharedSession {
    std::string session_id = {};
  };
  std::variant<NewSession, Restore, Given, JoinSharedSession> value;
};

class PaneGroup final : public kivoui::core::View {
 public:
  PaneGroup(InitialPanes initial, std::optional<std::string> custom_title, kivoui::core::ViewContext& cx);

  std::string_view ui_name() const override { return "PaneGroup"; }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext& app) const override;
  kivoui::keymap::KeymapContext keymap_context(const kivoui::core::AppContext& app) const override;
  void on_focus(std::optional<kivoui::EntityId> focused, kivoui::core::ViewContext& cx) override;

  // Registers the typed action handler and the default key bindings; once, at start-up.
  static void register_actions(kivoui::core::AppContext& app);

  void handle_action(const PaneGroupAction& action, kivoui::core::ViewContext& cx);
  void handle_pane_event(const PaneId& pane, const PaneEvent& event, kivoui::core::ViewContext& cx);
  void handle_pane_view_event(const PaneId& pane, const PaneViewEvent& event, kivoui::core::ViewContext& cx);

  // Splits `target` in `direction` with a new terminal pane in the active session's directory,
  // running `shell` (an executable; none: the one the settings choose).
  void split_pane(Direction direction, PaneId target, std::optional<std::string> shell, kivoui::core::ViewContext& cx);
  // The shell a terminal pane was started with, for a split of it to start the same; none for
  // other kinds and for a pane that runs the one the settings choose.
  std::optional<std::string> launch_shell(const PaneId& pane, const kivoui::core::AppContext& app) const;
  // Panes are taken by value: callers pass `focused_pane()`, which these operations change.
  // The user's close: the pane goes unless a warning must be shown first.
  void close_pane(PaneId pane, kivoui::core::ViewContext& cx);
  // Takes the pane out of this group, its shell still running, for another group to hold. The
  // focus and the active session move to the panes that stay before it goes; the group's last
  // pane leaves its tab empty (`TabEmptied{false}`). None when the group has no such pane.
  std::optional<Pane> take_pane(const PaneId& pane, kivoui::core::ViewContext& cx);
  void remove_pane(PaneId pane, kivoui::core::ViewContext& cx);
  // The group is dropped for good (its closed tab is not coming back): every pane's session ends.
  void shut_down(kivoui::core::ViewContext& cx);
  bool focus_pane(PaneId pane, bool focus_view, kivoui::core::ViewContext& cx);
  bool focus_pane_and_record(PaneId pane, kivoui::core::ViewContext& cx);
  // The pane is focused and its tab asked to become the active one.
  void reveal_pane(PaneId pane, kivoui::core::ViewContext& cx);
  void navigate_focus(Direction direction, kivoui::core::ViewContext& cx);
  // Gives the keyboard focus to the focused pane's content.
  void focus(kivoui::core::ViewContext& cx) const;

  PaneNodeSnapshot snapshot(const kivoui::core::AppContext& app) const;
  // The focused pane's title, or the custom title the user gave the tab.
  std::string title(const kivoui::core::AppContext& app) const;
  const std::optional<std::string>& custom_title() const { return custom_title_; }
  // The user's name for the tab; none gives the focused pane's title back.
  void set_custom_title(std::optional<std::string> title, kivoui::core::ViewContext& cx);

  const PaneTree& tree() const { return *tree_; }
  // Counted in the pane map, which a failed tree operation cannot leave behind.
  std::size_t pane_count() const { return panes_.size(); }
  // A pane's header is being dragged.
  bool is_pane_dragging() const { return pane_drag_.has_value(); }
  // Processes running in the group's panes, for the warning before its tab closes.
  std::uint32_t running_processes(const kivoui::core::AppContext& app) const;
  // Panes whose session the user shares, for the same warning.
  std::uint32_t shared_sessions(const kivoui::core::AppContext& app) const;
  // Every pane of the group follows the user's choice of prompt.
  void apply_prompt_mode(bool honor_ps1, kivoui::core::AppContext& app) const;
  // The pane at that place of the reading order, or none.
  const Pane* pane_at_index(std::size_t index) const;
  void hide_pane_for_drag(const PaneId& pane, kivoui::core::ViewContext& cx);
  void hide_pane_for_job(const PaneId& pane, kivoui::core::ViewContext& cx);
  // A pane taken out of another group of the window joins this one at its right edge; the focus
  // stays where it was.
  void add_moved_pane(Pane pane, kivoui::core::ViewContext& cx);
  // A header dropped on `target`: the dragged pane moves beside it (nothing when direction is none).
  void drop_pane(const PaneId& moved, const PaneId& target, std::optional<Direction> direction,
                 kivoui::core::ViewContext& cx);
  const PaneId& focused_pane() const { return focused_pane_; }
  std::optional<kivoui::EntityId> active_session() const { return active_session_; }
  const Pane* pane(const PaneId& id) const;
  PaneFocusState focus_state(const kivoui::core::AppContext& app, const PaneId& id) const;

  // ---- The banner over the panes while a session runs another shell in place of the user's own ----
  // Its line, naming the shell that really runs; none while no pane stands in or once dismissed.
  std::optional<std::string> shell_fallback_banner_text(const kivoui::core::AppContext& app) const;
  void handle_shell_fallback_banner_action(const ShellFallbackBannerAction& action, kivoui::core::ViewContext& cx);

  // ---- Sharing ----
  // The terminal pane's "Share session": opens the share dialog over the group for that pane.
  void share_session(const PaneId& pane, std::optional<std::size_t> selected_block, kivoui::core::ViewContext& cx);
  void handle_share_session_modal_event(const terminal::shared_session::ShareSessionModalEvent& event,
                                        kivoui::core::ViewContext& cx);
  // Ends the pane's share and tells its viewers.
  void stop_sharing(const PaneId& pane, kivoui::core::ViewContext& cx);
  // Ends every share of the group's panes (its tab is closing).
  void stop_all_sharing(kivoui::core::ViewContext& cx);
  // The pane the share dialog is open for.
  const std::optional<PaneId>& share_session_modal_pane() const { return share_session_modal_pane_; }
  const kivoui::core::ViewHandle<terminal::shared_session::ShareSessionModal>& share_session_modal() const {
    return *share_session_modal_;
  }
  // "Share block...": the share-block dialog over the group for that block of the pane's session.
  void share_block(const PaneId& pane, std::size_t block_index, kivoui::core::ViewContext& cx);
  const kivoui::core::ViewHandle<terminal::share_block_modal::ShareBlockModal>& share_block_modal() const {
    return *share_block_modal_;
  }

 private:
  PaneId insert(std::unique_ptr<PaneContent> content, kivoui::core::ViewContext& cx);
  void attach(const Pane& pane, kivoui::core::ViewContext& cx);
  void subscribe_to_pane_view(const PaneId& pane, kivoui::core::ViewContext& cx);
  void set_pane_focus_state(const PaneId& pane, PaneFocusState state, kivoui::core::ViewContext& cx);
  void after_pane_removed(PaneId pane, bool focus_view, kivoui::core::ViewContext& cx);
  bool is_focused_pane_maximized(const kivoui::core::AppContext& app) const;
  // The window is active and focus-on-hover is on.
  bool hover_activates(const kivoui::core::AppContext& app) const;
  // Maximizes the focused pane or gives it back its place; a lone pane stays as it is.
  void toggle_maximized(kivoui::core::ViewContext& cx);
  kivoui::Vec2 pane_size(const kivoui::core::AppContext& app, const PaneId& pane) const;
  Geometry geometry(const kivoui::core::AppContext& app) const;
  template <class E>
  void emit(kivoui::core::ViewContext& cx, E event) {
    cx.emit(PaneGroupEvent{std::move(event)});
  }

  struct Restored {
    PaneNode node;
    std::size_t count = 0;
    std::optional<PaneId> focused;
    std::optional<PaneId> active;
  };
  std::optional<Restored> restore_node(const PaneNodeSnapshot& snapshot, kivoui::Vec2 size,
                                       kivoui::core::ViewContext& cx);
  PaneNodeSnapshot snapshot_node(const PaneNode& node, const kivoui::core::AppContext& app) const;

  struct DraggedBorder {
    std::uint64_t border_id;
    kivoui::Vec2 previous;
    SplitDirection axis;
  };

  kivoui::WindowId window_;
  std::unordered_map<PaneId, Pane, PaneIdHash> panes_;
  std::optional<PaneTree> tree_;
  std::vector<PaneId> focus_history_;  // most recently focused last, each pane at most once
  PaneId focused_pane_;
  std::optional<kivoui::EntityId> active_session_;  // a terminal pane's view id
  std::optional<DraggedBorder> dragged_border_;
  // A header being dragged, and the pane and side it would drop on.
  struct PaneDrag {
    PaneId moved;
    std::optional<PaneId> target;
    std::optional<Direction> direction;
    std::optional<TabBarDropPlace> tab_bar;  // over the tab bar: where in it
  };
  std::optional<PaneDrag> pane_drag_;
  std::optional<std::string> custom_title_;
  // Panes moved to another group: their views still report here, and are not this group's any more.
  std::vector<PaneId> given_away_;
  kivoui::elements::ElementPtr with_shell_fallback_banner(kivoui::elements::ElementPtr content,
                                                         const kivoui::core::AppContext& app) const;
  bool shell_fallback_banner_dismissed_ = false;
  kivoui::elements::MouseStateHandle shell_fallback_learn_more_;
  kivoui::elements::MouseStateHandle shell_fallback_dont_show_;
  // Sharing: the share dialog and the pane it is open for.
  void add_sharing_children(kivoui::core::ViewContext& cx);
  kivoui::elements::ElementPtr with_sharing_modals(kivoui::elements::ElementPtr content,
                                                   const kivoui::core::AppContext& app) const;
  std::optional<kivoui::core::ViewHandle<terminal::shared_session::ShareSessionModal>> share_session_modal_;
  std::optional<PaneId> share_session_modal_pane_;
  std::optional<kivoui::core::ViewHandle<terminal::share_block_modal::ShareBlockModal>> share_block_modal_;
};

}  // namespace kivo::pane_group
