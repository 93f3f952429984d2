// The terminal view's reactions to its child views. Each child is a view of the same window
// whose events reach the terminal view through a framework subscription, inside an update of
// the terminal view. The children's own content is built elsewhere; here they only emit.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/action.h"
#include "core/app_context.h"
#include "core/view.h"
#include "elements/empty.h"
#include "keymap/keymap.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/terminal_model.h"
#include "ai/terminal_agent_models.h"
#include "context_chips/current_prompt.h"
#include "terminal/event_listener.h"
#include "terminal/model_events.h"
#include "terminal/throttle.h"
#include "terminal/view/notifications_error_banner.h"
#include "terminal/view/pane_configuration.h"
#include "terminal/view/shell_terminated_banner.h"
#include "terminal/shared_session/sharer/inactivity_modal.h"
#include "terminal/find/view/find.h"
#include "terminal/input/input.h"
#include "terminal/view/block_filter_editor.h"
#include "terminal/view/block_header.h"
#include "terminal/view/block_list_element.h"
#include "terminal/view/block_list_scrollbars.h"
#include "terminal/view/sharing_marker.h"
#include "terminal/view/terminal_action.h"
#include "terminal/view/terminal_view_events.h"
#include "terminal/model/terminal_model_selected_blocks.h"
#include "ui_components/menu/menu.h"
#include "terminal/writeable_pty/pty_controller.h"

namespace kivo::terminal::shared_session {
class SessionPresence;
}

namespace kivo::terminal::view {

// A child view of the terminal view, known here by the events it emits.
template <class E>
class ChildView final : public kivoui::core::View {
 public:
  using Event = E;
  explicit ChildView(std::string name) : name_(std::move(name)) {}
  std::string_view ui_name() const override { return name_; }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext&) const override {
    return std::make_unique<kivoui::elements::Empty>();
  }
  void emit(E event, kivoui::core::ViewContext& cx) { cx.emit(std::move(event)); }

 private:
  std::string name_;
};

using input::Input;
using input::InputEvent;

using InlineBanner = ChildView<InlineBannerEvent>;
using SshFileUploadView = ChildView<SshFileUploadEvent>;
using OnboardingBlock = ChildView<OnboardingBlockEvent>;
using SharedSessionView = ChildView<SharedSessionViewEvent>;
using SshErrorBlock = ChildView<SshErrorBlockEvent>;
using BlockListView = ChildView<BlockListViewEvent>;
// Children whose own features are not built yet: they exist, are drawn as nothing and emit
// nothing.
struct MenuEvent {};
struct InlineAIEvent {};
struct BlockAISummaryBannerEvent {};
struct AgentModeHomepageEvent {
  std::uint8_t choice = 0;
};
struct AIBlockEvent {};
using MenuView = ChildView<MenuEvent>;
using InlineAI = ChildView<InlineAIEvent>;
using BlockAISummaryBanner = ChildView<BlockAISummaryBannerEvent>;
using AgentModeHomepage = ChildView<AgentModeHomepageEvent>;
using AIBlock = ChildView<AIBlockEvent>;

// A child view the terminal view shows inside its block list.
struct RichItemEntry {
  enum class Kind : std::uint8_t { AIBlock = 0 };
  kivoui::EntityId view{};
  Kind kind = Kind::AIBlock;
};

inline constexpr std::string_view incompatible_configuration_banner_text =
    "Your shell configuration is incompatible with Kivo...  ";
inline constexpr std::string_view completions_not_working_banner_text =
    "Seems like your completions are not working...  ";

// What a handler of the terminal view was given, in order; the handlers' work belongs to the
// input, onboarding, shared-session, SSH and block-list features.
struct HandledEvent {
  enum class Handler : std::uint8_t {
    Input,
    OnboardingBlock,
    SharedSession,
    SshErrorSet,
    SshErrorCleared,
    FirstBlockListView,
    SecondBlockListView,
  };
  Handler handler;
  std::uint32_t kind = 0;
  bool operator==(const HandledEvent&) const = default;
};

enum class BlockListViewKind : std::uint8_t { First, Second };

void register_terminal_view_actions(kivoui::core::AppContext& app);
// KIVO_DEBUG_TERMINAL_VIEW set: views log their children at creation and their wake-up refreshes
// per second.
bool debug_hooks_enabled();
// The name a pane is titled with before its shell sets a title.
std::string_view shell_kind_name(ShellType shell);
// The view's default key bindings, into the application keymap; once, at launch.
void register_key_bindings(kivoui::core::AppContext& app);
// The first keystroke now bound to kivoifying a subshell or an SSH session, if any.
std::optional<kivoui::keymap::Keystroke> kivoify_subshell_keystroke(const kivoui::keymap::Keymap& keymap);
std::optional<kivoui::keymap::Keystroke> kivoify_ssh_session_keystroke(const kivoui::keymap::Keymap& keymap);
// The keystroke now bound to the named editable binding, as menus show it; empty when unbound.
std::string keystroke_label(const kivoui::keymap::Keymap& keymap, std::string_view name);

// What the open context menu was opened for.
namespace context_menu_source {
struct Block {
  action::BlockListContextMenuSource source;
};
struct AltScreen {
  kivoui::Vec2 position;
};
struct Input {
  kivoui::Vec2 position;
};
struct Prompt {
  kivoui::Vec2 position;
};
}  // namespace context_menu_source
using ContextMenuSource = std::variant<context_menu_source::Block, context_menu_source::AltScreen,
                                       context_menu_source::Input, context_menu_source::Prompt>;

// One entry of a context menu: a separator (no label) or an item that dispatches its action.
struct ContextMenuEntry {
  std::string label;
  std::string shortcut;
  bool disabled = false;
  std::optional<TerminalAction> action;  // none: a separator
  bool is_separator() const { return !action; }
};

// FilteredOutput: the output rows a block filter leaves shown (all of them without a filter).
enum class BlockCopyKind : std::uint8_t { Command, Output, FilteredOutput, Both };

// Whether the view's pane can be maximized (not when it is alone in its tab), and whether it is.
enum class PaneMaximizeState : std::uint8_t { Maximized, NotMaximized, NotApplicable };
// The split, maximize and close entries that the block, input and full-screen menus end with.
std::vector<ContextMenuEntry> pane_menu_items(PaneMaximizeState state, const kivoui::keymap::Keymap& keymap);
// "Share session..." while the session is not shared, "Stop sharing" while this user shares it,
// nothing while it is someone else's.
std::vector<ContextMenuEntry> session_sharing_menu_items(model::SharedSessionStatus status, bool disabled);

// What the view reaches of its terminal session. The terminal manager owns all of it and keeps
// it alive as long as the view; a view without a model hands everything to the input editor.
struct TerminalSession {
  model::TerminalModel* model = nullptr;  // every access holds its lock
  model::blocks::BlockList* block_list = nullptr;  // the model's own block list
  writeable_pty::PtyController* pty = nullptr;
  std::function<bool()> has_session;  // the session list holds a session
  // Runs a command as the user typed it; absent without a shell of our own.
  std::function<void(std::string_view command)> execute_command;
  // The shell's line editor reads what it is sent (at a prompt, its hooks done); taken as
  // ready when absent.
  std::function<bool()> shell_ready;
  std::function<void()> rerun_find;   // searches again while the find bar is open
  // The laid-out size of the view's grid in pixels, and the cell size it was laid out with.
  std::function<void(kivoui::Vec2 pane_size, grid_renderer::CellSize cell)> resize;
  // Keeps what the pointers above point into for as long as the view lives: the view can be
  // drawn once more after its pane's session was let go.
  std::shared_ptr<const void> owner;
};


// The shared-session manager's inactivity signals to a sharer's view, in its order.
enum class InactivitySignal : std::uint8_t { End = 0, Stop = 1, Restart = 2 };
// One unit of the sharer's activity in the view.
struct SharerActivity {};
// Why the stop-sharing path ran: the end signal and the stop signal each pass their own.
enum class InactivityReason : std::uint8_t { SessionEnded = 0, SharingStopped = 1 };

struct InactivityPeriods {
  std::chrono::milliseconds before_warning{0};
  std::chrono::milliseconds before_revoking_roles{0};
  std::chrono::milliseconds before_ending_session{0};
};

// What the view's sharing reactions reach outside the view; the terminal manager fills it in.
// Unset members do nothing (a view that was never shared).
struct SharingServices {
  // The shared-session manager: the id of the session `view` shares or views, if any.
  std::function<std::optional<std::string>(const kivoui::core::AppContext&, kivoui::EntityId view)> session_id;
  std::function<std::string(std::string_view session_id)> web_link;
  std::function<void(kivoui::core::AppContext&, std::string)> write_to_clipboard;
  // Sends a telemetry event; the sender adds the time and the signed-in user.
  std::function<void(std::string_view event)> send_telemetry;
  // Stops the share for its peers.
  std::function<void(InactivityReason reason, bool confirmed)> stop_sharing;
  // Arms the sharer's inactivity timer with the SharedSessionSettings periods.
  std::function<kivoui::core::TaskHandle(const InactivityPeriods&)> start_inactivity_timer;
  std::function<InactivityPeriods()> inactivity_periods;
};

// What the view queues for its scroll position after the user typed.
enum class InputUpdate : std::uint8_t { AfterKeydownOnTerminal, AfterTypedCharacters, AfterWriteUserBytesToPty };

struct TerminalViewOptions {
  bool file_upload_enabled = false;  // the SSH file upload feature flag
  TerminalSession session;
  SharingServices sharing;
  // The theme, palette and terminal font the grids are painted with; the cell size follows the
  // font.
  grid_renderer::RenderParams render;
  // The shell draws its own prompt; otherwise the input shows the program's.
  bool honor_ps1 = false;
  // The session's terminal-model events, re-emitted by its terminal manager.
  std::optional<kivoui::core::ModelHandle<TerminalModelEvents>> model_events = {};
  // The terminal's session registry, which its terminal manager fills; the view makes an empty
  // one when none is handed over.
  std::optional<kivoui::core::ModelHandle<model::session::Sessions>> sessions = {};
  // The session's wake-ups (new output to show); refreshes follow them at most 60 times a second.
  std::optional<sync::Receiver<Wakeup>> wakeups = {};
  // The pane's title until the session reports one (the shell's name).
  std::string default_title = {};
  // Shell or agent input; the view makes its own when none is handed over.
  std::optional<kivoui::core::ModelHandle<ai::BlocklistAIInputModel>> ai_input = {};
  // Agent exchanges of a restored session, by the block-list position they stood at.
  ai::RestoredAIExchanges restored_ai_exchanges = {};
};

class TerminalView final : public kivoui::core::View {
 public:
  using Event = TerminalViewEvent;

  TerminalView(TerminalViewOptions options, kivoui::core::ViewContext& cx);

  std::string_view ui_name() const override { return "TerminalView"; }
  kivoui::keymap::KeymapContext keymap_context(const kivoui::core::AppContext& app) const override;
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext& app) const override;
  // The header of a finished block in the list: its prompt line and, after the command, how long
  // it ran.
  static kivoui::elements::ElementPtr render_block_header(std::size_t index, const BlockHeaderContent& content,
                                                          float horizontal_padding, bool first,
                                                          const BlockHeaderAppearance& appearance,
                                                          std::optional<kivoui::elements::MouseStateHandle> duration_hover);
  // Keys and typed text reach the view only while it holds the window's focus.
  void on_focus(std::optional<kivoui::EntityId> focused, kivoui::core::ViewContext& cx) override;
  // Where an input method's window goes while the view has the keys: the cell of the running
  // program's cursor, as the last frame placed it. The input's editor answers for itself.
  std::optional<kivoui::platform::CaretPosition> caret_position(kivoui::core::ViewContext& cx) override;
  void on_blur(std::optional<kivoui::EntityId> blurred, kivoui::core::ViewContext& cx) override;
  // A key, click or typed text the view or one of its children (the input's editor) took.
  void on_user_interaction(kivoui::core::ViewContext& cx) override;

  // Shows a banner again (its flag is cleared by the banner's close).
  void show_incompatible_configuration_banner(kivoui::core::ViewContext& cx);
  void show_completions_not_working_banner(kivoui::core::ViewContext& cx);
  bool incompatible_configuration_banner_shown() const { return show_incompatible_configuration_banner_; }
  bool completions_not_working_banner_shown() const { return show_completions_not_working_banner_; }

  // The input was refreshed for a session: the onboarding block is created.
  void create_onboarding_block(kivoui::core::ViewContext& cx);
  void set_up_shared_session_views(kivoui::core::ViewContext& cx);
  void show_ssh_error(kivoui::core::ViewContext& cx);
  void create_block_list_view(BlockListViewKind kind, kivoui::core::ViewContext& cx);

  const kivoui::core::ViewHandle<InlineBanner>& incompatible_configuration_banner() const {
    return incompatible_configuration_banner_;
  }
  const kivoui::core::ViewHandle<InlineBanner>& completions_not_working_banner() const {
    return completions_not_working_banner_;
  }
  const std::optional<kivoui::core::ViewHandle<SshFileUploadView>>& file_upload_view() const {
    return file_upload_view_;
  }
  const kivoui::core::ViewHandle<Input>& input() const { return input_; }
  // A viewer's command that the sharer refused goes back to the input.
  void restore_pending_command(kivoui::core::ViewContext& cx);
  // Whether paths for this view's shell are written the Windows way: no session yet, or PowerShell.
  bool uses_windows_paths(const kivoui::core::AppContext& app) const;
  // The shell printed a prompt: the input shows its directory, and a command entered while the
  // shell was starting runs now.
  void on_prompt_shown(kivoui::core::ViewContext& cx);
  // The shell reported what its line editor held at the prompt: it moves into the input.
  void on_typeahead(kivoui::core::ViewContext& cx);
  const std::optional<kivoui::core::ViewHandle<OnboardingBlock>>& onboarding_block() const {
    return onboarding_block_;
  }
  const std::vector<kivoui::core::ViewHandle<SharedSessionView>>& shared_session_views() const {
    return shared_session_views_;
  }
  const std::optional<kivoui::core::ViewHandle<SshErrorBlock>>& ssh_error_block() const { return ssh_error_block_; }
  bool ssh_error_flag() const { return ssh_error_flag_; }
  const std::vector<kivoui::core::ViewHandle<BlockListView>>& block_list_views() const { return block_list_views_; }
  const std::vector<HandledEvent>& handled_events() const { return handled_; }

  // ---- Children and session events ----
  // The ui names of the view's children (views and per-view models) in creation order.
  const std::vector<std::string>& children() const { return children_; }
  // Every terminal-model event of the session arrives here.
  void handle_model_event(const model::TerminalEvent& event, kivoui::core::ViewContext& cx);
  // Every event of the session registry arrives here.
  void handle_sessions_event(model::session::SessionsEvent event, kivoui::core::ViewContext& cx);
  const kivoui::core::ModelHandle<model::session::Sessions>& sessions() const { return sessions_; }
  // The record of the session the view works in now; null before it bootstrapped.
  std::shared_ptr<const model::session::Session> active_session(const kivoui::core::AppContext& app) const;
  // The session printed something: the view refreshes, at most once per throttle period.
  void on_wakeup(kivoui::core::ViewContext& cx);
  std::uint64_t wakeup_refreshes() const { return wakeup_refreshes_; }
  const kivoui::core::ModelHandle<TerminalModelEvents>& model_events() const { return *model_events_; }
  const kivoui::core::ModelHandle<PaneConfiguration>& pane_configuration() const { return pane_configuration_; }
  const kivoui::core::ModelHandle<ai::BlocklistAIInputModel>& ai_input_model() const { return ai_input_; }
  const kivoui::core::ModelHandle<ai::AIWorkingDirectoryModel>& working_directory_model() const {
    return working_directory_;
  }
  const kivoui::core::ModelHandle<ai::BlocklistAIController>& ai_controller() const { return ai_controller_; }
  const kivoui::core::ModelHandle<ai::AgentCommandExecutor>& agent_command_executor() const {
    return agent_command_executor_;
  }
  const std::vector<RichItemEntry>& rich_items() const { return rich_items_; }
  // How the last finished command ended, and when that was learnt.
  std::optional<terminal_view_event::CommandStatus> last_command_status() const { return last_command_status_; }
  // The application's active window changed: a program that asked for focus events on the
  // alternate screen is told that its view lost or regained the focus, once each way.
  void on_window_activation(std::optional<kivoui::WindowId> previous, std::optional<kivoui::WindowId> now,
                            kivoui::core::ViewContext& cx);
  // The shell could not start, or ended before it finished starting: the banner says so, once.
  void show_shell_terminated_banner(ShellTerminationReason reason, kivoui::core::ViewContext& cx);
  const std::optional<kivoui::core::ViewHandle<ShellTerminatedBanner>>& shell_terminated_banner() const {
    return shell_terminated_banner_;
  }
  // A desktop notification of this view could not be delivered: the banner says why.
  void on_notification_failure(NotificationFailure failure, kivoui::core::ViewContext& cx);
  // What the platform calls back with when a notification of the view `view` of `window` could
  // not be shown. It holds no reference to the view: a call after the view is gone does nothing.
  static std::function<void(std::string error, kivoui::core::AppContext&)> notification_error_handler(
      kivoui::WindowId window, kivoui::EntityId view);
  // What the platform calls back with when the user clicks a notification of that view: its pane
  // becomes the focused pane of its window's active tab. A click after the view is gone does nothing.
  static std::function<void(kivoui::core::AppContext&)> notification_click_handler(kivoui::WindowId window,
                                                                                     kivoui::EntityId view);
  // The shell whose quoting typed paths take.
  ShellType quoting_shell(const kivoui::core::AppContext& app) const;
  const std::optional<NotificationsErrorBannerState>& notifications_error_banner() const {
    return notifications_error_banner_;
  }
  // The block-list item that marks where a bootstrapped session's shell ended; none before.
  std::optional<std::uint64_t> shell_ended_marker() const { return shell_ended_marker_; }
  // After its shell ended, the pane stays when the shell never got ready (the banner says why).
  bool keeps_pane_after_exit() const { return shell_terminated_banner_.has_value() || !bootstrapped(); }
  // A command the pane was opened to run: it waits in the input and runs once, as soon as the
  // session takes commands.
  void run_when_ready(std::string command, kivoui::core::ViewContext& cx);
  // The agent asked for a command: it runs only when allowed and the session takes commands.
  void on_agent_command(const ai::AgentCommandRequest& request, kivoui::core::ViewContext& cx);
  // The Markdown file the last finished command only showed, for the offer to open it in Kivo;
  // none when it showed none (or its session's files are not on this machine).
  const std::optional<std::string>& open_in_kivo_file() const { return open_in_kivo_file_; }

  // ---- Typing ----
  // Whether the active block takes what the user types (it runs, or takes background output),
  // and the model does not withhold it. Takes the model's lock.
  bool takes_typed_bytes() const;
  // A full-screen program that the start-up files ran before the shell reported in (a menu, or
  // `exec tmux`) reads the keys itself: the input box it covers would keep typed text from it.
  // Takes the model's lock.
  bool startup_program_takes_keys() const;
  // Marks the active block as having received input while it takes it, then writes the bytes to
  // the shell (for an executor viewer, to the sharer's). The lock is not held while writing.
  void write_typed_bytes(std::string_view bytes);
  void on_key_down(std::string_view bytes, kivoui::core::ViewContext& cx);
  void on_typed_characters(std::string_view text, kivoui::core::ViewContext& cx);
  // Dropped files: their paths, each quoted for the session's shell, typed where text goes now.
  void insert_paths(const std::vector<std::string>& paths, kivoui::core::ViewContext& cx);
  // Files are dragged over a remote session, whose drop would upload them.
  bool file_drop_target() const { return file_drop_target_; }
  // Enter or Backspace while the input takes the keys.
  void on_input_key(InputKeyKind key, kivoui::core::ViewContext& cx);
  bool last_input_was_ctrl_c() const { return last_input_was_ctrl_c_; }
  const std::vector<InputUpdate>& input_updates() const { return input_updates_; }
  std::vector<InputUpdate> take_input_updates() { return std::exchange(input_updates_, {}); }
  // While set, typed text reaches the input editor without the editor's own key steps.
  void set_editor_steps_suppressed(bool on) { editor_steps_suppressed_ = on; }

  // ---- Selection and the clipboard ----
  void select_text(const SelectText& step, kivoui::core::ViewContext& cx);
  // Shift with an arrow: the moving end of the blocks' text selection goes one cell or row.
  void keyboard_select_text(action::TextSelectDirection direction, kivoui::core::ViewContext& cx);
  void select_alt_text(const action::AltSelect& step, kivoui::core::ViewContext& cx);
  // Copies the selected text to the clipboard and clears the selection; false without one.
  bool copy_selection(kivoui::core::ViewContext& cx);
  // The selected text, or else the selected blocks with their commands: what a copy takes.
  void copy_selection_or_blocks(kivoui::core::ViewContext& cx);
  // The clipboard's (the primary selection's) text goes to the running program, else the input.
  void paste(bool from_selection, kivoui::core::ViewContext& cx);
  // Of the alternate screen while it is shown, else of the block list.
  std::optional<std::string> selected_text(const kivoui::core::AppContext& app) const;
  // The session as the user sees it: the alternate screen's visible rows while it is shown;
  // otherwise the shown blocks' text joined by line feeds, then the input's text after a space.
  std::string session_text(const kivoui::core::AppContext& app) const;

  // ---- Program input ----
  // The active block's command has run 50 ms and the shell is alive: the program owns the keys.
  bool is_command_long_running() const;
  void handle_ctrl_c(kivoui::core::ViewContext& cx);
  void handle_ctrl_d(kivoui::core::ViewContext& cx);
  void handle_control_sequence(std::string_view bytes, kivoui::core::ViewContext& cx);
  void handle_alt_scroll(std::int32_t delta, kivoui::core::ViewContext& cx);
  void write_user_bytes_to_pty(std::string_view bytes, kivoui::core::ViewContext& cx);

  // ---- Scrolling ----
  // Every scroll reason enters here; the view re-renders when the position changed.
  void update_scroll_position(const ScrollPositionUpdate& update, kivoui::core::ViewContext& cx);
  const ScrollPosition& scroll_position() const { return scroll_position_; }
  // Lines between the top of the list and the viewport's top, as the last layout placed it.
  double scroll_offset_from_top() const;
  // The render parameters with the cell size of the current font.
  grid_renderer::RenderParams render_params(const kivoui::core::AppContext& app) const;
  // The grid, the input and the shell's size follow a new terminal font at the next frame.
  void set_font(kivoui::fonts::FamilyId family, float size, float line_height_ratio, kivoui::core::ViewContext& cx);
  // A new theme recolours the grids, the input, its prompt and the block headers at the next frame.
  void set_theme(const kivo_core::ui::theme::KivoTheme& theme, const grid_renderer::Palette& palette,
                 kivoui::core::ViewContext& cx);

  // ---- Sharing ----
  // While this user shares the session, each of their interactions with the view is one unit of
  // activity on `sender`, which keeps the share from being ended as inactive. None once the share
  // stopped.
  void set_sharer_activity(std::optional<sync::Sender<SharerActivity>> sender) { sharer_activity_ = std::move(sender); }
  // The view shares its session from `at` on; the inactivity timer is armed.
  void begin_sharing(model::block::LocalDateTime at, kivoui::core::ViewContext& cx);
  void end_sharing_state(model::block::LocalDateTime ended_at, kivoui::core::ViewContext& cx);
  void update_shared_session_widget(kivoui::core::ViewContext& cx);
  void copy_shared_session_link(kivoui::core::ViewContext& cx);
  void on_sharing_inactivity(InactivitySignal signal, kivoui::core::ViewContext& cx);
  // The view's stop-sharing path.
  void stop_sharing(InactivityReason reason, bool confirmed);
  // Asks the pane group for the share dialog; from the block menu the share may start at the
  // picked block (`share_from_block`).
  void open_share_session_modal(terminal_view_event::ShareSessionSource source, kivoui::core::ViewContext& cx);
  const std::optional<std::size_t>& share_from_block() const { return share_from_block_; }
  // A short notice in this view's window, among its workspace's toasts.
  void show_toast(std::string text, kivoui::core::ViewContext& cx);
  SharingState sharing_state() const { return sharing_state_; }
  std::vector<SharingMarker> sharing_markers() const;
  // The chip prompt the input shows (none while the shell's own prompt is honoured).
  const std::optional<kivoui::core::ModelHandle<context_chips::CurrentPrompt>>& chip_prompt() const {
    return chip_prompt_;
  }
  bool inactivity_warning() const { return inactivity_warning_; }
  void set_inactivity_warning(bool on) { inactivity_warning_ = on; }
  // The sharer's inactivity warning opens over the pane with `countdown` left and takes the
  // focus; the sharer's answer goes to `on_answer`, after the warning closed.
  using InactivityAnswer = std::function<void(const shared_session::sharer::SharerInactivityModalEvent&,
                                              kivoui::core::ViewContext&)>;
  void show_sharer_inactivity_warning(std::chrono::nanoseconds countdown, InactivityAnswer on_answer,
                                      kivoui::core::ViewContext& cx);
  void update_inactivity_countdown(std::chrono::nanoseconds remaining, kivoui::core::ViewContext& cx);
  // The warning goes (the sharing ended or the sharer answered); the input takes the focus back.
  void close_sharer_inactivity_warning(kivoui::core::ViewContext& cx);
  const std::optional<kivoui::core::ViewHandle<shared_session::sharer::SharerInactivityModal>>& inactivity_modal() const {
    return inactivity_modal_;
  }
  // Who takes part in the session this view shares or views, with their avatars; the terminal
  // manager makes it with the view and keeps it in step with the server.
  const std::optional<kivoui::core::ModelHandle<shared_session::SessionPresence>>& presence() const { return presence_; }
  void set_presence(kivoui::core::ModelHandle<shared_session::SessionPresence> presence) { presence_ = std::move(presence); }

  // ---- Kivoify (terminal_view_kivoify.cpp) ----
  // Integrates the shell running in the session: types the detection line (no shell known; the
  // shell answers with its name) or the shell's subshell init script, which bootstraps again.
  void trigger_subshell_bootstrap(std::optional<ShellType> shell, kivoui::core::ViewContext& cx);
  // The offer to integrate a subshell, on the block whose command started it.
  void show_subshell_banner(std::string command, kivoui::core::ViewContext& cx);
  void dismiss_kivoify_banner(const action::KivoifyBannerDismissal& dismissal, kivoui::core::ViewContext& cx);

  // ---- Actions ----
  // Every `TerminalAction` is answered here.
  void handle_action(const TerminalAction& action, kivoui::core::ViewContext& cx);
  const std::vector<model::BlockRange>& selected_blocks() const { return selected_blocks_; }
  // Bookmarked blocks by index, each with its marker's pointer state.
  const std::map<std::size_t, kivoui::elements::MouseStateHandle>& block_bookmarks() const { return block_bookmarks_; }
  void toggle_block_bookmark(BlockIndex block, kivoui::core::ViewContext& cx);
  bool show_snackbar() const { return show_snackbar_; }
  // The block alone is selected; a text selection in the list goes.
  void select_block(BlockIndex block, kivoui::core::ViewContext& cx);
  // The selected blocks' texts, from the block shown highest to the lowest, joined by `separator`.
  std::string selected_blocks_text(BlockCopyKind kind, std::string_view separator) const;
  void copy_selected_blocks(BlockCopyKind kind, kivoui::core::ViewContext& cx);

  // ---- Screen-reader announcements ----
  // What a screen reader is told once the action was handled, or nothing.
  std::optional<kivoui::accessibility::AccessibilityContent> accessibility_content_for_action(
      const TerminalAction& action, const kivoui::core::AppContext& app) const;
  // "Block 3: ls, succeeded." with how to copy it; nothing for an index past the list.
  std::optional<kivoui::accessibility::AccessibilityContent> block_accessibility_content(
      BlockIndex block, const kivoui::core::AppContext& app) const;

  // ---- Context menus ----
  std::vector<ContextMenuEntry> block_list_context_menu_items(const action::BlockListContextMenuSource& source,
                                                              const kivoui::core::AppContext& app) const;
  std::vector<ContextMenuEntry> input_context_menu_items(const kivoui::core::AppContext& app) const;
  std::vector<ContextMenuEntry> alt_screen_context_menu_items(const kivoui::core::AppContext& app) const;
  void open_input_context_menu(kivoui::Vec2 position, kivoui::core::ViewContext& cx);
  // The prompt's menu (prompt_menu.cpp): copying the prompt the input shows, whole or a chip.
  std::vector<ContextMenuEntry> prompt_context_menu_items(const kivoui::core::AppContext& app) const;
  void open_prompt_context_menu(kivoui::Vec2 offset_from_prompt, kivoui::core::ViewContext& cx);
  // Puts that part of that prompt on the clipboard; a part that is absent copies the empty text.
  void copy_prompt_part(const action::PromptPosition& position, const action::PromptPart& part,
                        kivoui::core::ViewContext& cx);
  // A block's prompt as one line of text: the shell's own, the chips it ran under, or its parts
  // (with the user and host of a remote session).
  static std::string block_prompt_text(const model::block::Block& block, const model::session::Sessions& sessions);
  void open_alt_screen_context_menu(kivoui::Vec2 position, kivoui::core::ViewContext& cx);
  // The pane the view sits in tells it its maximize state; without one there is nothing to maximize.
  using MaximizeStateSource = std::function<PaneMaximizeState(const kivoui::core::AppContext&)>;
  void set_maximize_state_source(MaximizeStateSource source) { maximize_state_ = std::move(source); }
  PaneMaximizeState pane_maximize_state(const kivoui::core::AppContext& app) const {
    return maximize_state_ ? maximize_state_(app) : PaneMaximizeState::NotApplicable;
  }
  void open_context_menu(ContextMenuSource source, std::vector<ContextMenuEntry> entries, kivoui::core::ViewContext& cx);
  void close_context_menu(kivoui::core::ViewContext& cx);
  const std::optional<ContextMenuSource>& open_context_menu_source() const { return open_context_menu_; }
  const std::vector<ContextMenuEntry>& context_menu_entries() const { return context_menu_entries_; }
  // Where the open menu's top-left corner sits in the view, for a caller that clicks its items.
  std::optional<kivoui::Vec2> context_menu_anchor() const { return context_menu_anchor_; }
  static kivoui::ui_components::MenuStyle context_menu_style(const grid_renderer::RenderParams& params);

  // ---- Find ----
  // Opens the find bar over the view and focuses its query; the text selection becomes the query.
  void show_find_bar(kivoui::core::ViewContext& cx);
  void close_find_bar(kivoui::core::ViewContext& cx);
  // New output or a resize while the bar is open: the newest block is searched again.
  void refresh_find(kivoui::core::ViewContext& cx);
  bool find_bar_open() const { return find_bar_open_; }
  const std::optional<kivoui::core::ViewHandle<find::Find>>& find_bar() const { return find_bar_; }
  const std::optional<kivoui::core::ModelHandle<find::TerminalFindModel>>& find_model() const { return find_model_; }
  // Filters the output of one block; an open find bar stops counting, painting and focusing the
  // matches the filter hides (terminal_view_actions.cpp).
  void set_block_filter(std::size_t block_index, model::block::BlockFilterSettings filter, kivoui::core::ViewContext& cx);

  // ---- Block filter ----
  // The filter editor opens over the block: it shows the block's active filter, if any, and
  // every change it announces filters the block's output.
  void open_block_filter_editor(std::size_t block_index, kivoui::core::ViewContext& cx);
  // The selected block, else the last one: without a filter the editor opens for it; with one
  // the filter is switched off (the editor closes) or on again (the editor opens).
  void toggle_block_filter_on_selected_or_last_block(kivoui::core::ViewContext& cx);
  const kivoui::core::ViewHandle<BlockFilterEditor>& block_filter_editor() const { return block_filter_editor_; }
  // The block the open filter editor filters; none while it is closed.
  const std::optional<std::size_t>& filter_editor_block() const { return filter_editor_block_; }

  // ---- Secrets ----
  // Shows the secret (and every secret with its text in that grid), or hides it again with those
  // copies, so none stays readable; a handle the grid does not hold is logged.
  void reveal_secret(const SecretInGrid& secret, kivoui::core::ViewContext& cx);
  void obfuscate_secret(const SecretInGrid& secret, kivoui::core::ViewContext& cx);
  // Puts the secret's own characters on the clipboard; a handle the grid does not hold copies
  // nothing.
  void copy_grid_secret(const SecretInGrid& secret, kivoui::core::ViewContext& cx);

 private:
  void send_to_shell(std::string_view bytes);
  // terminal_view_actions.cpp
  bool program_owns_keys() const;
  void key_up(kivoui::core::ViewContext& cx);
  void key_down(kivoui::core::ViewContext& cx);
  void key_paging(std::string_view bytes, const ScrollPositionUpdate& update, kivoui::core::ViewContext& cx);
  void write_user_input_sequence(std::string_view final_byte, kivoui::core::ViewContext& cx);
  void select_previous_block(bool extend, kivoui::core::ViewContext& cx);
  void select_next_block(bool leave_to_input, bool extend, kivoui::core::ViewContext& cx);
  // Scrolls the block's first line to the top unless the block already starts on screen.
  void scroll_to_top_of_block_if_not_visible(std::size_t index, kivoui::core::ViewContext& cx);
  void select_all_blocks(kivoui::core::ViewContext& cx);
  // With the input pinned to the top the list shows its newest block first.
  static bool newest_first(const kivoui::core::AppContext& app);
  // Picks the nearest bookmarked block shown above (`up`) or below the picked one.
  void select_bookmark(bool up, kivoui::core::ViewContext& cx);
  // The bookmark markers down the right edge, each at its block's place in the whole list.
  // The jump button over a block that runs past the list's bottom edge.
  kivoui::elements::ElementPtr with_jump_to_bottom_button(kivoui::elements::ElementPtr content,
                                                          const kivoui::core::AppContext& app) const;
  void scroll_to_block_bottom(std::size_t index, kivoui::core::ViewContext& cx);
  kivoui::elements::ElementPtr with_bookmark_markers(kivoui::elements::ElementPtr content,
                                                      const kivoui::core::AppContext& app) const;
  void set_selected_blocks(std::vector<model::BlockRange> ranges, kivoui::core::ViewContext& cx);
  // Clicks that pick whole blocks: plain, with Ctrl (toggle) or with Shift (extend).
  void handle_block_select(const action::BlockSelectAction& select, bool focus_after, kivoui::core::ViewContext& cx);
  // The selected blocks' commands, top to bottom as shown, replace the input's text; nothing runs.
  void reinput_commands(bool with_sudo, kivoui::core::ViewContext& cx);
  void clear_selections_and_focus_input(kivoui::core::ViewContext& cx);
  void open_block_list_context_menu(const action::BlockListContextMenuSource& source, kivoui::core::ViewContext& cx);
  void open_block_list_context_menu_via_keybinding(kivoui::core::ViewContext& cx);
  void handle_context_menu_item(const action::BlockContextMenuAction& item, kivoui::core::ViewContext& cx);
  void handle_input_context_menu_item(InputContextMenuAction item, kivoui::core::ViewContext& cx);
  // A pane entry's request goes to the pane group, once the menu is closed.
  void request_pane_action(terminal_view_event::PaneActionKind kind, kivoui::core::ViewContext& cx);
  void scroll_to_selected_blocks(bool top, kivoui::core::ViewContext& cx);
  void clear_buffer(kivoui::core::ViewContext& cx);
  void copy_text(std::string text, kivoui::core::ViewContext& cx);
  // A finished pointer selection becomes the primary selection, as on any X desktop.
  void copy_on_select(kivoui::core::ViewContext& cx);
  // A mouse event over a full-screen program, reported in the encoding it asked for.
  void report_mouse(const model::escape_sequences::MouseEvent& state, kivoui::core::ViewContext& cx);
  // context_menu.cpp
  std::vector<ContextMenuEntry> block_menu_body(const kivoui::keymap::Keymap& keymap) const;
  // The URL or path underlined under the pointer, if any.
  std::optional<HoveredLink> highlighted_link() const;
  static std::vector<ContextMenuEntry> link_menu_body(const HoveredLink& link);
  // The arrow keys over an open menu: the next or previous item that can be chosen.
  void step_context_menu(int step, kivoui::core::ViewContext& cx);
  // Under the model's lock: the copy entries of one selected block's prompt.
  void append_block_prompt_items(std::vector<ContextMenuEntry>& entries, BlockIndex block) const;
  // The text of the newest block's right prompt, under the model's lock.
  std::string last_rprompt_text() const;
  kivoui::elements::ElementPtr with_context_menu(kivoui::elements::ElementPtr content,
                                                 const kivoui::core::AppContext& app) const;
  // The grid the secret belongs to, under the model's lock; null when there is none.
  model::grid::GridHandler* grid_of(const SecretInGrid& secret);
  const model::grid::GridHandler* grid_of(const SecretInGrid& secret) const;
  // hover_tooltip.cpp: the tooltip of the hovered secret or link, over the content.
  kivoui::elements::ElementPtr with_hover_tooltip(kivoui::elements::ElementPtr content,
                                                  const kivoui::core::AppContext& app) const;
  void change_secret(const SecretInGrid& secret, bool reveal, kivoui::core::ViewContext& cx);
  void editor_key_steps();
  void on_find_event(const find::FindEvent& event, kivoui::core::ViewContext& cx);
  void on_block_filter_event(const BlockFilterEditorEvent& event, kivoui::core::ViewContext& cx);
  // The editor closes with its query emptied; the block keeps its filter.
  void close_block_filter_editor(kivoui::core::ViewContext& cx);
  std::optional<std::size_t> filter_editor_block_;
  void run_find(const find::FindOptions& options, kivoui::core::ViewContext& cx);
  // A find run's result landed, or the matches changed otherwise.
  void on_find_model_event(find::FindModelEvent event, kivoui::core::ViewContext& cx);
  // The block selection changed while the bar finds in selected blocks (terminal_view_actions.cpp).
  void rerun_find_in_selected_blocks(kivoui::core::ViewContext& cx);
  void scroll_to_focused_match(kivoui::core::ViewContext& cx);
  // Brings a line of the block list to the middle of the viewport when it is out of sight.
  void scroll_to_line_if_not_visible(double line, kivoui::core::ViewContext& cx);
  void on_banner_event(bool TerminalView::*flag, InlineBannerEvent event, kivoui::core::ViewContext& cx);
  void on_upload_event(const SshFileUploadEvent& event, kivoui::core::ViewContext& cx);
  void handle(HandledEvent::Handler handler, std::uint32_t kind) { handled_.push_back({handler, kind}); }
  void on_input_event(const InputEvent& event, kivoui::core::ViewContext& cx);
  // The focus is this view's, its input's or the input's editor's (asked during a render, it
  // cannot look at the presenter's view tree).
  bool holds_focus(const kivoui::core::AppContext& app) const;
  // Whether text is selected in the blocks (a drag, a double or triple click).
  bool selects_block_text() const;
  // The session takes a command: its shell bootstrapped and nothing runs; in a viewed session,
  // only from an editor.
  bool takes_command() const;
  bool bootstrapped() const;
  // Not yet at the shell's first prompt: a command entered now waits for it.
  bool starting() const;
  void run_command(const std::string& command, kivoui::core::ViewContext& cx);
  // A command that may start a subshell: the banner is offered if it still runs unintegrated
  // a second later.
  void watch_for_subshell(const std::string& command, kivoui::core::ViewContext& cx);
  void offer_subshell_banner_if_unintegrated(const std::string& command, kivoui::core::ViewContext& cx);
  // The subshell did not bootstrap in time: logged, so a user's report says which shell.
  void check_subshell_bootstrap(ShellType shell, kivoui::core::ViewContext& cx);
  std::shared_ptr<kivoui::elements::Element> render_kivoify_banner(const kivoui::core::AppContext& app) const;
  struct KivoifyBanner {
    std::string subject;  // the subshell's command
    std::optional<kivoui::keymap::Keystroke> keystroke;
    kivoui::elements::MouseStateHandle main, remember, close;
  };
  std::optional<sync::Sender<SharerActivity>> sharer_activity_;
  std::optional<KivoifyBanner> kivoify_banner_;
  void on_notifications_error_banner(action::NotificationsErrorBanner::Kind kind, kivoui::core::ViewContext& cx);
  kivoui::elements::ElementPtr render_notifications_error_banner(const kivoui::core::AppContext& app) const;
  std::optional<NotificationsErrorBannerState> notifications_error_banner_;
  NotificationsErrorBannerMouseStates notifications_error_banner_mouse_;
  kivoui::core::TimerHandle subshell_watch_;
  kivoui::core::TimerHandle subshell_bootstrap_watchdog_;
  bool file_drop_target_ = false;
  // The detection line was typed and its shell's name has not come back yet.
  bool awaiting_subshell_name_ = false;

  bool show_incompatible_configuration_banner_ = false;
  bool show_completions_not_working_banner_ = false;
  bool ssh_error_flag_ = false;
  kivoui::core::ViewHandle<InlineBanner> incompatible_configuration_banner_;
  kivoui::core::ViewHandle<InlineBanner> completions_not_working_banner_;
  std::optional<kivoui::core::ViewHandle<SshFileUploadView>> file_upload_view_;
  kivoui::core::ViewHandle<Input> input_;
  // The session's chip prompt, drawn by the input; none while the shell draws its own.
  std::optional<kivoui::core::ModelHandle<context_chips::CurrentPrompt>> chip_prompt_;
  // Draws the finished blocks' headers from the prompts they kept; none while the shell draws its own.
  std::shared_ptr<BlockHeaderClosure> block_headers_;
  std::optional<kivoui::core::ViewHandle<OnboardingBlock>> onboarding_block_;
  std::vector<kivoui::core::ViewHandle<SharedSessionView>> shared_session_views_;
  std::optional<kivoui::core::ViewHandle<SshErrorBlock>> ssh_error_block_;
  std::vector<kivoui::core::ViewHandle<BlockListView>> block_list_views_;
  std::vector<HandledEvent> handled_;
  TerminalSession session_;
  kivoui::WindowId window_;
  kivoui::EntityId id_;
  kivoui::core::TimerHandle long_running_check_;
  // A timer on the UI thread that runs `update` on this view at `at`, if the view still exists.
  kivoui::core::TimerHandle update_at(kivoui::core::ViewContext& cx, kivoui::Instant at,
                                      std::function<void(TerminalView&, kivoui::core::ViewContext&)> update);
  // A command entered before the shell finished starting: it runs at the first prompt.
  std::optional<std::string> queued_command_;
  // Characters of the shell's typeahead already at the front of the input, for this prompt.
  std::size_t typeahead_characters_ = 0;
  // Keys typed while the last command ran went to the shell, which reports what its line
  // editor holds shortly after its prompt: an Enter before that report waits for it, else the
  // command would run without its start.
  bool keys_to_shell_ = false;
  std::uint64_t reports_before_keys_ = 0;
  bool enter_waiting_for_typeahead_ = false;
  std::chrono::steady_clock::time_point typeahead_wait_started_;
  std::chrono::steady_clock::time_point typeahead_deadline_;
  kivoui::core::TimerHandle typeahead_poll_;
  bool awaits_typeahead() const;
  void wait_for_typeahead(kivoui::core::ViewContext& cx);
  void apply_typeahead(kivoui::core::ViewContext& cx);
  void enter_after_typeahead(kivoui::core::ViewContext& cx);
  // Keys typed after an Enter, before its command takes them (it waits to be written, or has run
  // less than 50 ms) or ends without taking them: they go to it once it takes keys, or back to
  // the input, in the order typed. Until a key is held the input keeps its own keys (Up recalls
  // the command just sent); once one is, the input leaves the keys to this view.
  bool holding_keys_ = false;
  std::string held_keys_;
  std::shared_ptr<bool> keys_held_ = std::make_shared<bool>(false);
  bool command_in_flight() const;
  kivoui::core::TimerHandle held_keys_poll_;
  void hold_keys(kivoui::core::ViewContext& cx);
  // Holds `bytes` (text, or Enter, Backspace and Ctrl-C as the terminal sends them) when keys are
  // held still; returns whether it did.
  bool hold_typed(std::string_view bytes, kivoui::core::ViewContext& cx);
  void settle_held_keys(kivoui::core::ViewContext& cx);
  void settle_held_keys_soon(kivoui::core::ViewContext& cx);
  void replay_held_keys(std::string_view keys, kivoui::core::ViewContext& cx);
  void record_child(std::string_view name);
  void restore_ai_blocks(ai::RestoredAIExchanges exchanges, std::set<ai::ConversationId>& conversations,
                         kivoui::core::ViewContext& cx);
  void on_block_finished(const model::terminal_event::AfterBlockCompleted& event, kivoui::core::ViewContext& cx);
  // Off the UI thread; only the newest command's answer is kept.
  void start_markdown_file_detection(const std::string& command, kivoui::core::ViewContext& cx);
  std::optional<std::string> open_in_kivo_file_;
  std::uint64_t markdown_detections_ = 0;
  kivoui::core::TaskHandle markdown_detection_;
  // The block keeps the prompt its command was run at.
  void on_block_execution_started(const model::terminal_event::BlockExecutionStarted& event, kivoui::core::ViewContext& cx);
  void on_block_started(const model::terminal_event::BlockStarted& event, kivoui::core::ViewContext& cx);
  void set_command_status(terminal_view_event::CommandStatus status, kivoui::core::ViewContext& cx);
  // What the last prompt's block said of its directory; none before the first prompt.
  struct BlockMetadata {
    std::optional<std::string> working_directory;
  };
  std::optional<BlockMetadata> block_metadata_;
  void refresh_after_wakeup(kivoui::core::ViewContext& cx);
  void apply_run_when_ready(kivoui::core::ViewContext& cx);
  std::optional<kivoui::core::ViewHandle<ShellTerminatedBanner>> shell_terminated_banner_;
  // The shell's end is shown once: a failed start counts as the end, so its later exit adds nothing.
  void on_shell_exit(kivoui::core::ViewContext& cx);
  bool session_ended_ = false;
  std::optional<std::uint64_t> shell_ended_marker_;
  std::uint64_t shell_ended_markers_ = 0;
  void subscribe_to_window_activation(kivoui::core::ViewContext& cx);
  // The bell and the block list's row limit follow the terminal settings.
  void subscribe_to_terminal_settings(kivoui::core::ViewContext& cx);
  // The terminal font's family, size and line height reach the view while it is shown.
  void subscribe_to_font_settings(kivoui::core::ViewContext& cx);
  // Panes, general, theme, input mode, ligatures, block visibility, block list and alt-screen
  // reporting (terminal_view_subscriptions.cpp).
  void subscribe_to_settings_groups(kivoui::core::ViewContext& cx);
  // The next layout reports its size again, so the session follows a changed grid area.
  void recompute_size(kivoui::core::ViewContext& cx);
  input::InputStyle input_style() const;
  // The input and the block headers take the view's current font and colours.
  void restyle_children(kivoui::core::ViewContext& cx);
  BlockHeaderAppearance block_header_appearance() const;
  // The input's chip prompt and the block headers that draw it, once the session needs them.
  void attach_chip_prompt(kivoui::core::ViewContext& cx);
  // With the shell's own prompt chosen, the input shows the prompt the shell printed last;
  // otherwise the input's own prompt.
  void show_shell_prompt(kivoui::core::ViewContext& cx);
  void ring_bell(kivoui::core::ViewContext& cx);
  // OSC 52: a program's clipboard read is answered only where ProgramClipboard allows it.
  void answer_clipboard_read(const model::terminal_event::ClipboardLoad& load, kivoui::core::ViewContext& cx);
  bool focus_reports_apply(const kivoui::core::AppContext& app) const;
  // Set while the running program was last told the view has the focus.
  bool focus_mark_ = true;
  kivoui::core::TimerHandle run_when_ready_check_;
  std::vector<std::string> children_;
  kivoui::core::ModelHandle<ai::AIWorkingDirectoryModel> working_directory_;
  kivoui::core::ModelHandle<ai::GetRelevantFilesController> relevant_files_;
  kivoui::core::ModelHandle<ai::BlocklistAIActionModel> ai_action_;
  kivoui::core::ModelHandle<ai::AgentCommandExecutor> agent_command_executor_;
  kivoui::core::ModelHandle<ai::BlocklistAIInputModel> ai_input_;
  kivoui::core::ModelHandle<ai::AIContextModel> ai_context_;
  kivoui::core::ModelHandle<ai::BlocklistAIController> ai_controller_;
  kivoui::core::ModelHandle<PaneConfiguration> pane_configuration_;
  kivoui::core::ModelHandle<ai::InlineAIController> inline_ai_controller_;
  kivoui::core::ModelHandle<ai::BlockAISummaryModel> block_summary_model_;
  std::optional<kivoui::core::ModelHandle<TerminalModelEvents>> model_events_;
  kivoui::core::ModelHandle<model::session::Sessions> sessions_;
  kivoui::core::ViewHandle<BlockFilterEditor> block_filter_editor_;
  std::vector<kivoui::core::ViewHandle<MenuView>> menus_;
  std::vector<kivoui::core::ViewHandle<InlineBanner>> other_banners_;
  kivoui::core::ViewHandle<InlineAI> inline_ai_;
  kivoui::core::ViewHandle<BlockAISummaryBanner> block_summary_banner_;
  kivoui::core::ViewHandle<AgentModeHomepage> agent_mode_homepage_;
  std::vector<kivoui::core::ViewHandle<AIBlock>> restored_ai_blocks_;
  std::vector<RichItemEntry> rich_items_;
  Throttle wakeup_throttle_{wakeup_throttle_period};
  kivoui::core::TimerHandle wakeup_timer_;
  bool wakeup_timer_armed_ = false;
  std::uint64_t wakeup_refreshes_ = 0;
  std::uint64_t refreshes_this_second_ = 0;
  std::chrono::steady_clock::time_point refresh_second_start_{};
  std::optional<terminal_view_event::CommandStatus> last_command_status_;
  std::string last_finished_block_id_;
  std::chrono::steady_clock::time_point last_command_status_at_{};
  bool focused_ = false;
  bool last_input_was_ctrl_c_ = false;
  bool editor_steps_suppressed_ = false;
  std::vector<InputUpdate> input_updates_;
  SharingServices sharing_;
  SharingState sharing_state_ = SharingState::NotShared;
  std::optional<std::size_t> share_from_block_;
  model::block::LocalDateTime sharing_started_{};
  std::optional<model::block::LocalDateTime> sharing_ended_;
  std::optional<kivoui::core::TaskHandle> inactivity_timer_;
  bool inactivity_warning_ = false;
  std::optional<kivoui::core::ViewHandle<shared_session::sharer::SharerInactivityModal>> inactivity_modal_;
  InactivityAnswer inactivity_answer_;
  std::optional<kivoui::core::ModelHandle<shared_session::SessionPresence>> presence_;
  grid_renderer::RenderParams render_;
  ScrollPosition scroll_position_ = scroll_position::FollowsBottomOfMostRecentBlock{};
  std::shared_ptr<TerminalFrameState> frame_ = std::make_shared<TerminalFrameState>();
  BlockListScrollbars scrollbars_;
  bool alt_scrolled_ = false;
  std::vector<model::BlockRange> selected_blocks_;
  std::map<std::size_t, kivoui::elements::MouseStateHandle> block_bookmarks_;
  kivoui::elements::MouseStateHandle jump_to_bottom_button_;
  // The block the left button last went down on; taken by the next release.
  std::optional<BlockIndex> mouse_down_block_;
  // This pane shows the sticky command header.
  bool show_snackbar_ = true;
  std::optional<ContextMenuSource> open_context_menu_;
  std::vector<ContextMenuEntry> context_menu_entries_;
  std::optional<kivoui::Vec2> context_menu_anchor_;
  mutable kivoui::ui_components::MenuState context_menu_state_;
  // Whether a menu is open, shared with the input, whose editor hands the keys to the menu then.
  std::shared_ptr<bool> context_menu_open_ = std::make_shared<bool>(false);
  MaximizeStateSource maximize_state_;

  std::optional<kivoui::core::ModelHandle<find::TerminalFindModel>> find_model_;
  std::optional<kivoui::core::ViewHandle<find::Find>> find_bar_;
  bool find_bar_open_ = false;
  bool find_focused_ = false;  // the find bar's query holds the window's focus
  // The screen the last find ran on; a switch re-runs it on the other.
  std::optional<bool> find_on_alt_screen_;
  // A run was started: its focused match is scrolled to when its result lands.
  bool scroll_to_found_match_ = false;
};

}  // namespace kivo::terminal::view
