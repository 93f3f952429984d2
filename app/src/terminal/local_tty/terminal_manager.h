// The owner of one local terminal session shown in a pane: its channels, terminal model, PTY
// controller and terminal view, the shell in a pseudo terminal and the event-loop thread.
//
// All driven from the UI thread: `TerminalManager::create` wires everything and, when the shell
// needs no lookup, starts the shell and the event loop at once, so that the shell comes up while
// the window is still being set up; `ShellStarted` follows on the next turn. A WSL distribution
// is settled by a start-up task on the background executor, whose completion (`spawn_pty`)
// starts the shell. Input written before the loop runs, the zsh init script first, waits in the
// PTY message channel.
//
// The session ends once: the exit sequence (mark exited, leave the alternate screen, finish the
// last block, send the Exit event) runs under the terminal lock only while the session is not
// yet marked exited, whether the shell exited, none could be started, or the controller found
// the event loop gone. Dropping the manager shuts the event loop down and joins its thread; the
// shell is always reaped.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <variant>

#include "core/app_context.h"
#include "core/geometry.h"
#include "terminal/local_tty/shell.h"
#include "terminal/shared_session/sharer/inactivity_timer.h"
#include "terminal/shared_session/sharer/network.h"
#include "terminal/view/terminal_view.h"
#include "terminal/writeable_pty/command_source.h"

namespace kivo::terminal::local_tty {

namespace terminal_manager_event {
// The shell started; its init script, if any, is queued.
struct ShellStarted {
  ShellLaunchData launch;
};
// No shell could be started; `message` is the text the view shows.
struct StartFailed {
  std::string message;
};
// The session ended (the Exit event reached the UI thread).
struct Exited {
  std::optional<ExitStatus> status;
};
}  // namespace terminal_manager_event
using TerminalManagerEvent = std::variant<terminal_manager_event::ShellStarted, terminal_manager_event::StartFailed,
                                          terminal_manager_event::Exited>;

using CellSize = grid_renderer::CellSize;

struct TerminalManagerOptions {
  std::optional<std::filesystem::path> starting_directory;
  ShellSelection startup_shell = shell_selection::Default{};
  // Pane size in pixels and the size of one cell of the terminal font.
  kivoui::Vec2 pane_size{800, 600};
  CellSize cell{8, 16};
  // What the view paints the session's grids with.
  grid_renderer::RenderParams render;
  bool honor_ps1 = false;
  // Interactive ssh logins bring the integration to the remote shell (EnableSSHWrapper).
  bool use_ssh_wrapper = false;
  std::uint64_t max_scroll_limit = 10'000;
  // Where the debug recording of everything the shell prints goes: the state folder unless given.
  // It runs while `RecordingModeEnabled` is on (off unless asked for), in a file of mode 0600.
  std::optional<std::filesystem::path> recording_path;
  // The pane views somebody else's shared session: no shell starts, and the model is rebuilt
  // from the sharer's events.
  bool views_shared_session = false;
};

inline constexpr std::string_view no_fallback_shell_text =
    "Could not find a fallback shell. If you have PowerShell or WSL installed, please file an issue.";

class TerminalManager {
 public:
  using Event = TerminalManagerEvent;
  using Context = kivoui::core::ModelContext<TerminalManager>;

  // Adds the manager model and the terminal view (in `window`); the shell starts once the
  // start-up task completes.
  static kivoui::core::ModelHandle<TerminalManager> create(kivoui::core::AppContext& app, kivoui::WindowId window,
                                                          TerminalManagerOptions options);

  TerminalManager(TerminalManager&&) noexcept;
  TerminalManager& operator=(TerminalManager&&) noexcept;
  ~TerminalManager();

  // The session's terminal model; every access holds its lock.
  model::TerminalModel& model() const;
  // The same, shared: it keeps the session's model and block list alive while held.
  std::shared_ptr<model::TerminalModel> shared_model() const;
  // A pane that views someone else's session has no shell: its user's commands go to `send`,
  // which asks the sharer to run them.
  void set_shared_command(std::function<void(std::string_view command)> send);
  // What the pane has selected, in the form the other participants of a shared session see;
  // none before the selection model is registered.
  std::optional<shared_session::protocol::Selection> shared_selection(const kivoui::core::AppContext& app) const;
  const kivoui::core::ViewHandle<view::TerminalView>& view() const;
  // The session's terminal-model events, as the view and its models hear them.
  const kivoui::core::ModelHandle<TerminalModelEvents>& model_events() const { return model_events_; }
  // The pane's session registry: every shell session that bootstrapped in it.
  const kivoui::core::ModelHandle<model::session::Sessions>& sessions() const { return sessions_; }
  // The model's block list; read under the model's lock.
  const model::blocks::BlockList& block_list() const;
  // The same for changes, like `model()`; under the model's lock.
  model::blocks::BlockList& edit_block_list() const;
  writeable_pty::PtyController& pty_controller() const;
  // The user chose the shell's own prompt (true) or the built-in one: the session's blocks and
  // its shell follow. Not for a session viewed in someone else's share: its shell is the sharer's.
  void apply_prompt_mode(bool honor_ps1) const;

  // Runs a command in the shell; the active block records where it came from.
  void execute_command(std::string_view command,
                       const writeable_pty::CommandExecutionSource& source = writeable_pty::command_source::User{});
  // Bytes straight to the shell (keys, Ctrl-D, pasted text).
  void write_bytes(std::string bytes);
  // Asks the shell's own completion for `buffer`; `results` gets its answer (none when it fails).
  void request_completions(std::string buffer, writeable_pty::CompletionResults results);
  // Ends the session now: the event loop stops, the shell gets its hang-up and is reaped.
  void shutdown();
  // The pane or the font changed: the grids follow, and the shell learns its new size whenever
  // its rows, columns or pixel size change.
  void resize(kivoui::Vec2 pane_size, CellSize cell);

  // Starts sharing the session from `start`; nothing while it is shared already.
  void start_sharing(const shared_session::sharer::ScrollbackStart& start, shared_session::sharer::ShareDetails details,
                     shared_session::sharer::SharerNetworkDeps deps, Context& cx);
  // Ends the share on this side; with a reason the server is told (the user or the pane ended it).
  void stop_sharing(std::optional<shared_session::protocol::EndSessionReason> reason, Context& cx);
  // What the sharer's network reports.
  void handle_sharer_event(const shared_session::sharer::SharerNetworkEvent& event, Context& cx);
  // The share's network while the session is shared.
  const std::optional<kivoui::core::ModelHandle<shared_session::sharer::SharerNetwork>>& sharer_network() const {
    return sharer_network_;
  }
  model::SharedSessionStatus shared_session_status() const;
  // The sharer answered the inactivity warning with "continue": the timing starts over.
  void continue_sharing(Context& cx);
  // The sharer's inactivity timing while the session is shared.
  const std::optional<kivoui::core::ModelHandle<shared_session::sharer::InactivityTimer>>& inactivity_timer() const {
    return inactivity_timer_;
  }

  // Starts or stops the debug recording of the shell's output.
  void set_recording(bool on);
  bool recording() const;

  // The shell sits at a prompt and takes input (50 ms after it reported one).
  bool shell_ready() const;
  bool exited() const;
  const std::optional<ExitStatus>& exit_status() const { return exit_status_; }
  const std::optional<std::string>& start_failure() const { return start_failure_; }
  std::optional<ShellType> shell_type() const { return shell_type_; }
  // The shell that stands in for the user's own, when that one does not run here: its kind, and
  // the user's shell it replaces.
  struct StandIn {
    ShellType shell;
    std::string replaces;
  };
  const std::optional<StandIn>& stand_in_shell() const { return stand_in_shell_; }
  // The shell's process id once it runs.
  std::optional<pid_t> shell_pid() const { return shell_pid_; }
  // How often the exit sequence ran (at most once).
  std::size_t exit_sequences() const;

 private:
  struct Session;
  using Launch = std::optional<ShellStarter>;

  TerminalManager(std::shared_ptr<Session> session, kivoui::core::ViewHandle<view::TerminalView> view,
                  kivoui::core::ModelHandle<TerminalModelEvents> model_events,
                  kivoui::core::ModelHandle<model::session::Sessions> sessions);

  void spawn_pty(Launch launch, Context& cx);
  // A started shell: its type, pid and launch data; or the text a failed start shows.
  struct StartedShell {
    ShellType shell = ShellType::Bash;
    pid_t pid = 0;
    ShellLaunchData launch_data = {};
  };
  using StartOutcome = std::expected<StartedShell, std::string>;
  void started(const StartOutcome& outcome, Context& cx);
  void fail_start(std::string message, Context& cx);
  void on_terminal_event(model::TerminalEvent event, Context& cx);
  // A command the shell starts goes into the History of its session.
  void record_in_history(const model::terminal_event::BlockExecutionStarted& started, Context& cx);
  std::optional<shared_session::protocol::Role> participant_role(const std::string& participant) const;
  void send_to_server(const shared_session::protocol::SharerUpstreamMessage& message, Context& cx);
  void handle_viewer_command(const shared_session::sharer::sharer_event::CommandExecutionRequested& request,
                             Context& cx);
  void handle_viewer_bytes(const shared_session::sharer::sharer_event::WriteToPtyRequested& request, Context& cx);
  void start_inactivity_timer(Context& cx);
  // The sharer's prompt to the server, when it changed.
  void send_prompt(Context& cx);
  // The local selection to the viewers, when it changed.
  void send_selection(Context& cx);
  void handle_inactivity_event(const shared_session::sharer::InactivityEvent& event, Context& cx);

  std::shared_ptr<Session> session_;
  kivoui::core::ViewHandle<view::TerminalView> view_;
  kivoui::core::ModelHandle<TerminalModelEvents> model_events_;
  kivoui::core::ModelHandle<model::session::Sessions> sessions_;
  std::optional<ExitStatus> exit_status_;
  std::optional<std::string> start_failure_;
  std::optional<ShellType> shell_type_;
  std::optional<StandIn> stand_in_shell_;
  std::optional<pid_t> shell_pid_;
  // Filled while the session is shared; every sharing path does nothing when it is empty.
  std::optional<kivoui::core::ModelHandle<shared_session::sharer::SharerNetwork>> sharer_network_;
  // The viewers' roles as the server last reported them, by participant id.
  std::map<std::string, shared_session::protocol::Role> participant_roles_;
  // The model's ordered events were routed to the share by `start_sharing`; with the lock held.
  bool owns_ordered_events_ = false;
  void release_ordered_events();
  std::optional<kivoui::core::ModelHandle<shared_session::sharer::InactivityTimer>> inactivity_timer_;
  bool observing_prompt_ = false;
  bool observing_view_ = false;
};

// The space left and right of the grids, in pixels.
float horizontal_padding();

// Grid rows and columns that fit a pane inside its paddings: at least one row and two columns.
model::grid::GridSize grid_size_for(kivoui::Vec2 pane_size, CellSize cell);

}  // namespace kivo::terminal::local_tty
