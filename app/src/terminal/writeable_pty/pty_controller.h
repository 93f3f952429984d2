// The single way into a session's shell: user commands, raw bytes, in-band commands, prompt-mode
// switches, native completion requests, the bootstrap script and, in tmux control mode, tmux
// commands. Each becomes bytes, is written now or queued until the shell is at a prompt, is
// wrapped for tmux when needed, and goes to the event loop as one `PtyMessage::Input`.
//
// UI thread only. The terminal is only touched through the hooks in `PtyControllerDeps`, which
// take the terminal lock themselves; the lock is never held while sending to the event loop.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "terminal/local_tty/event_loop.h"
#include "terminal/model/session/session_info.h"
#include "terminal/writeable_pty/bootstrap_file.h"
#include "terminal/writeable_pty/command_source.h"
#include "terminal/writeable_pty/input_readiness.h"
#include "terminal/writeable_pty/pty_controller_request.h"

namespace kivo::terminal::writeable_pty {

// Whether the shell's bootstrap script goes in as typed text, as it stands: a local shell with no
// installed script that needs no temporary file.
bool bootstrap_is_typed(const model::session::SessionInfo& session);

// The bytes that run command `command` in shell `shell`: Ctrl-P first (clears the line editor),
// then the command (bracketed, or with line breaks turned into CR; ESC bytes removed), then the
// shell's terminator.
std::string command_bytes(std::string_view command, ShellType shell, bool bracketed_paste);
std::string_view command_terminator(ShellType shell);

using CompletionResults = std::function<void(std::optional<std::string>)>;

namespace pty_write {
struct Command {
  std::string bytes;
  std::optional<std::string> in_band_id;
  std::function<void()> on_write;
  ShellType shell;
};
struct Bytes {
  local_tty::PtyBytes bytes;
};
struct Completions {
  std::string buffer;
  CompletionResults results;
};
struct Tmux {
  std::string line;
};
}  // namespace pty_write
using PtyWrite = std::variant<pty_write::Command, pty_write::Bytes, pty_write::Completions, pty_write::Tmux>;

// What the controller reacts to among the session's terminal events.
namespace controller_event {
struct HonorPs1OutOfSync {};
struct SendCompletionsPrompt {};
struct CompletionsFinished {
  std::string results;
};
struct InitShell {
  model::session::SessionInfo session;
};
struct Bootstrapped {
  bool is_subshell = false;
};
struct CommandFinished {
  bool in_band = false;
};
struct BracketedPaste {
  bool on = false;
};
struct StartTmuxControlMode {};
struct TmuxControlModeReady {
  std::uint32_t primary_pane = 0;
};
struct EndTmuxControlMode {};
struct RunTmuxCommand {
  std::string line;
};
}  // namespace controller_event
using ControllerEvent =
    std::variant<controller_event::HonorPs1OutOfSync, controller_event::SendCompletionsPrompt,
                 controller_event::CompletionsFinished, controller_event::InitShell, controller_event::Bootstrapped,
                 controller_event::CommandFinished, controller_event::BracketedPaste,
                 controller_event::StartTmuxControlMode, controller_event::TmuxControlModeReady,
                 controller_event::EndTmuxControlMode, controller_event::RunTmuxCommand>;

struct PtyControllerDeps {
  explicit PtyControllerDeps(local_tty::PtyMessageSender sender) : event_loop_tx(std::move(sender)) {}
  local_tty::PtyMessageSender event_loop_tx;
  InputReadiness* readiness = nullptr;
  // The session the shell reported last, when registered.
  std::function<std::shared_ptr<const model::session::Session>()> current_session;
  // Under the terminal lock: record where a user command came from on the active block,
  // snapshot it and end in-band output collection just before the command is written
  // (`start_user_command_block`); mark the active block as running an in-band command.
  std::function<void(const CommandExecutionSource&)> before_user_command;
  std::function<void()> start_in_band_output;
  std::function<bool()> honor_ps1;
  // The full bootstrap script of a shell.
  std::function<std::string(ShellType)> bootstrap_script;
  // True when this session's typed bootstrap was already written ahead of the controller (from
  // the PTY's thread, as soon as the shell asked for it); the controller then writes nothing.
  std::function<bool(const model::session::SessionInfo&)> bootstrapped_ahead;
  // Wraps bytes as tmux send-keys lines for a pane; tmux::send_keys_command when unset.
  std::function<std::string(std::uint32_t pane, std::string_view bytes)> tmux_send_keys;
  // The event loop has ended.
  std::function<void()> on_disconnected;
};

class PtyController {
 public:
  explicit PtyController(PtyControllerDeps deps);

  void execute_command(std::string_view command, ShellType shell,
                       const CommandExecutionSource& source = command_source::User{});
  void write_in_band_command(std::string command, ShellType shell, std::string id,
                             sync::Sender<std::string> rejected_command_tx);
  void request_shell_completions(std::string buffer, CompletionResults results);
  void switch_to_ps1_prompt();
  void switch_to_builtin_prompt();
  void bootstrap_shell(const model::session::SessionInfo& session);

  void write_to_pty(PtyWrite write);
  void flush_pending_writes();
  void send_to_event_loop(local_tty::PtyMessage message);

  void on_request(PtyControllerRequest request);
  void on_terminal_event(ControllerEvent event);
  void on_readiness_event(ReadinessEvent event);

  std::size_t pending_write_count() const { return pending_writes_.size(); }
  bool user_command_running() const { return user_command_running_; }
  // A command the user submitted waits to be written.
  bool user_command_queued() const;

 private:
  struct TmuxOff {};
  struct TmuxStarting {
    std::string buffer;
  };
  struct TmuxReady {
    std::uint32_t pane;
  };
  struct CompletionsIdle {};
  struct CompletionsPending {
    std::string buffer;
    CompletionResults results;
  };
  struct CompletionsAwaiting {
    CompletionResults results;
  };

  void push(PtyWrite write);
  void switch_prompt(std::string_view escape);
  void write_source_command(const std::string& path, ShellType shell);

  PtyControllerDeps deps_;
  std::optional<BootstrapFile> bootstrap_file_;
  std::deque<PtyWrite> pending_writes_;
  std::variant<TmuxOff, TmuxStarting, TmuxReady> tmux_mode_;
  std::variant<CompletionsIdle, CompletionsPending, CompletionsAwaiting> completions_;
  bool user_command_running_ = false;
  bool bracketed_paste_ = false;
};

}  // namespace kivo::terminal::writeable_pty
