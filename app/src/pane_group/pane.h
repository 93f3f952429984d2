// What a pane group holds for each pane: its focus state model, the pane view that frames the
// content, and the content itself behind an interface, so that any kind of view can be a pane.
//
// Terminal panes are made through the factory registered with `set_terminal_pane_factory`; the
// terminal manager installs it. The factory adds the session's terminal view to the group's window
// (`group_cx.window_id()`), starts its PTY at `request.size`, and returns a `PaneContent` of type
// `Terminal` whose `attach` subscribes the group to the terminal view's own events and forwards
// them as `PaneEvent`s through `PaneGroup::handle_pane_event` (an ended shell as `SessionEnded`).
// UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "core/app_context.h"
#include "elements/draggable.h"
#include "elements/hoverable.h"
#include "pane_group/pane_header.h"
#include "pane_group/pane_id.h"
#include "pane_group/snapshot.h"
#include "pane_group/split_tree.h"
#include "ui_components/menu/menu.h"

namespace kivo::terminal::shared_session {
class SessionPresence;
}

namespace kivo::pane_group {

class PaneGroup;
struct ParticipantAvatarAction;

enum class PaneFocusState : std::uint8_t { Focused = 0, Unfocused = 1, Maximized = 2, OnlyPane = 3 };

// The per-pane model that the pane view and the keymap context read.
struct PaneState {
  // Emitted on every write, also one that keeps the value.
  struct FocusStateChanged {
    PaneFocusState previous;
  };
  PaneFocusState focus_state = PaneFocusState::Unfocused;
  // The participants of the pane's session, shown in its header while the session is shared or
  // viewed (then a tab's only pane has a header too). Linking notifies, it emits nothing.
  std::optional<kivoui::core::ModelHandle<terminal::shared_session::SessionPresence>> presence = {};

  void set_focus_state(PaneFocusState state, kivoui::core::ModelContext<PaneState>& cx) {
    PaneFocusState previous = focus_state;
    focus_state = state;
    cx.emit(FocusStateChanged{previous});
  }
  // Out of line: GCC 12 warns falsely on the inlined notification.
  void set_presence(const kivoui::core::ModelHandle<terminal::shared_session::SessionPresence>& handle,
                    kivoui::core::ModelContext<PaneState>& cx);
};

// What a pane's content view tells its pane group (emitted by the content view, or forwarded by
// the pane content's attach step from the view's own events).
struct PaneEvent {
  struct Close {};  // remove the pane at once: the pane checked for itself
  struct Split {
    Direction direction;
  };
  struct ToggleMaximized {};
  struct FocusSelf {};
  struct AppStateChanged {};
  // The pane's session ended; a pane whose view keeps it open stays.
  struct SessionEnded {
    bool keep_pane = false;
  };
  struct TitleChanged {};
  std::variant<Close, Split, ToggleMaximized, FocusSelf, AppStateChanged, SessionEnded, TitleChanged> value;
};

// One pane's content. The default attach step subscribes the group to `PaneEvent`s of the
// content view; a kind whose view speaks its own event type overrides it and forwards them.
class PaneContent {
 public:
  virtual ~PaneContent() = default;
  virtual PaneType type() const = 0;
  virtual kivoui::EntityId content_view() const = 0;
  virtual std::string title(const kivoui::core::AppContext& app) const = 0;
  virtual LeafContents snapshot(const kivoui::core::AppContext& app) const = 0;
  // What the pane's header reads its title from; it holds what it needs, not the content.
  using TitleSource = std::function<std::string(const kivoui::core::AppContext&)>;
  virtual TitleSource title_source() const { return {}; }
  virtual void attach(const PaneId& id, kivoui::core::ViewContext& group_cx);
  // The pane's focus state, for a content that shows it.
  virtual void watch_state(const kivoui::core::ModelHandle<PaneState>& /*state*/, kivoui::core::ViewContext& /*group_cx*/) {}
  // Commands of the pane's own that closing it would end (0 or 1 for a terminal session).
  virtual std::uint32_t running_processes(const kivoui::core::AppContext& /*app*/) const { return 0; }
  // The user shares the pane's session with others, or is about to.
  virtual bool shares_session(const kivoui::core::AppContext& /*app*/) const { return false; }
  // The shell's current directory as it last reported it; none for other kinds.
  virtual std::optional<std::string> current_directory(const kivoui::core::AppContext& /*app*/) const {
    return std::nullopt;
  }
  // The user chose the shell's own prompt (true) or the built-in one: a shell of the pane's own
  // is told to draw that prompt from its next one on.
  virtual void apply_prompt_mode(bool /*honor_ps1*/, kivoui::core::AppContext& /*app*/) {}
  // Last call before the pane is dropped for good.
  virtual void on_removed(kivoui::core::ViewContext& /*group_cx*/) {}
};

// A pane content over any view of the window.
class ViewPaneContent : public PaneContent {
 public:
  ViewPaneContent(PaneType type, kivoui::core::AnyViewHandle view, std::string title, LeafContents saved)
      : type_(type), view_(std::move(view)), title_(std::move(title)), saved_(std::move(saved)) {}
  PaneType type() const override { return type_; }
  kivoui::EntityId content_view() const override { return view_.id(); }
  std::string title(const kivoui::core::AppContext&) const override { return title_; }
  LeafContents snapshot(const kivoui::core::AppContext&) const override { return saved_; }
  TitleSource title_source() const override {
    return [title = title_](const kivoui::core::AppContext&) { return title; };
  }

 private:
  PaneType type_;
  kivoui::core::AnyViewHandle view_;
  std::string title_;
  LeafContents saved_;
};

// What a new terminal pane starts with.
struct TerminalPaneRequest {
  std::optional<std::string> directory;
  std::optional<std::string> shell;
  // The first PTY size: the pane's own rectangle, in logical pixels.
  kivoui::Vec2 size;
  // A restored pane keeps its identity, so its saved blocks stay attached.
  std::optional<std::string> uuid;
  bool is_active = true;
  PaneFocusState focus_state = PaneFocusState::OnlyPane;
};

using TerminalPaneFactory =
    std::function<std::unique_ptr<PaneContent>(const TerminalPaneRequest&, kivoui::core::ViewContext& group_cx)>;

// The factory's home, registered with the pane group's actions; empty until a factory is set.
void register_terminal_pane_factory_model(kivoui::core::AppContext& app);
// Installed once at start-up, before the first window opens.
void set_terminal_pane_factory(kivoui::core::AppContext& app, TerminalPaneFactory factory);
std::unique_ptr<PaneContent> new_terminal_pane(const TerminalPaneRequest& request, kivoui::core::ViewContext& group_cx);

// Frames one pane's content in the group under its header (view name "PaneView"); the whole pane
// is a drop target for dragged headers.
class PaneView final : public kivoui::core::View {
 public:
  PaneView(PaneType type, kivoui::EntityId content, kivoui::core::ModelHandle<PaneState> state,
           PaneContent::TitleSource title, kivoui::core::ViewContext& cx);
  std::string_view ui_name() const override { return "PaneView"; }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext& app) const override;
  void handle_header_action(const PaneHeaderAction& action, kivoui::core::ViewContext& cx);
  void handle_avatar_action(const ParticipantAvatarAction& action, kivoui::core::ViewContext& cx);
  // Whether the header is drawn: always beside other panes, and for a tab's only pane while its
  // session is shared or viewed.
  bool shows_header(const kivoui::core::AppContext& app) const;

  PaneType type() const { return type_; }
  PaneId id() const { return id_; }
  const kivoui::core::ModelHandle<PaneState>& state() const { return state_; }
  std::string title(const kivoui::core::AppContext& app) const;
  bool header_dragging() const { return header_dragging_; }
  // False while the header is dragged over the tab bar: the pane about to become a tab, or to
  // join one, shows only its header.
  bool shows_content() const { return show_content_; }

 private:
  PaneType type_;
  PaneId id_;
  kivoui::WindowId window_;
  kivoui::EntityId content_;
  kivoui::core::ModelHandle<PaneState> state_;
  PaneContent::TitleSource title_;
  kivoui::fonts::FamilyId font_ = 0;
  kivoui::elements::DraggableState drag_;
  kivoui::elements::MouseStateHandle title_area_state_;
  bool header_dragging_ = false;
  bool show_content_ = true;
  // The presence model this view redraws for, once the pane links one.
  std::optional<kivoui::EntityId> watched_presence_;
  mutable kivoui::ui_components::MenuState avatar_menu_state_;
  void watch_presence(kivoui::core::ViewContext& cx);
  void set_show_content(bool show, kivoui::core::ViewContext& cx);
};

// A pane of the group: the state model, the frame and the content.
struct Pane {
  PaneId id;
  kivoui::core::ModelHandle<PaneState> state;
  kivoui::core::ViewHandle<PaneView> view;
  std::unique_ptr<PaneContent> content;
};

}  // namespace kivo::pane_group
