/*
 * Decides when and in what form input reaches the shell. In-band commands, completion requests and
 * prompt switches wait in one queue, drained while the shell is ready and no completion request
 * awaits its prompt; user commands may skip an empty queue, and bootstrap input and raw requests
 * bypass it. Everything ends in write_to_pty, which applies the tmux mode and hands the bytes to
 * the event loop. Terminal events move the completion, tmux and bootstrap states along, so their
 * order matters: a completion prompt must be asked for before results are accepted.
 */
#include "terminal/writeable_pty/pty_controller.h"

#include <algorithm>
#include <regex>

#include "log.h"
#include "terminal/model/tmux/commands.h"
#include "terminal/shell/quote.h"

namespace kivo::terminal::writeable_pty {

namespace {

constexpr std::string_view log_target = "kivo::terminal::writeable_pty::pty_controller";
constexpr std::string_view bracket_open = "\x1b[200~";
constexpr std::string_view bracket_close = "\x1b[201~";

// With every ESC removed, pasted text cannot contain the closing paste marker and end the paste
// early.
std::string without_escapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\x1b') out += c;
  }
  return out;
}

// "\r?\n" becomes one CR.
std::string line_breaks_to_cr(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Skips the CR of a CR LF pair, as its LF yields the CR: "a\r\nb\n" becomes "a\rb\r". A lone
    // CR stays.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i] == '\n' ? '\r' : text[i];
  }
  return out;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool matches(const std::optional<model::session::SubshellInfo>& info, const char* pattern) {
  if (!info || !info->spawning_command) return false;
  std::regex re(pattern);
  // The match must begin at the first character but may end anywhere: "poetry  shell -v" matches,
  // "cd x && poetry shell" does not.
  return std::regex_search(*info->spawning_command, re, std::regex_constants::match_continuous);
}

}  // namespace

std::string_view command_terminator(ShellType shell) {
  switch (shell) {
    case ShellType::Zsh:
    case ShellType::Bash: return "\n";
    case ShellType::Fish: return " \x7f\n";
    case ShellType::PowerShell: return "\r";
  }
  return "\n";
}

// Frames a command as one prefix byte, the text, then the shell's terminator. For "ls" in Bash
// that is \x10, "ls", \n; with bracketed paste on, "ls" sits between the two markers. An empty
// command gets no markers in either case.
std::string command_bytes(std::string_view command, ShellType shell, bool bracketed_paste) {
  std::string out = "\x10";
  if (!command.empty() && bracketed_paste) {
    if (shell == ShellType::Fish) {
      std::size_t lead = 0;
      while (lead < command.size() && is_space(command[lead])) ++lead;
      // For Fish the leading whitespace goes outside the paste: "  ls" is sent as two spaces, the
      // opening marker, "ls" and the closing marker.
      out += command.substr(0, lead);
      command.remove_prefix(lead);
    }
    out += bracket_open;
    out += without_escapes(command);
    out += bracket_close;
  } else {
    out += line_breaks_to_cr(without_escapes(command));
  }
  out += command_terminator(shell);
  return out;
}

PtyController::PtyController(PtyControllerDeps deps) : deps_(std::move(deps)) {}

void PtyController::send_to_event_loop(local_tty::PtyMessage message) {
  if (!deps_.event_loop_tx.send(std::move(message)) && deps_.on_disconnected) deps_.on_disconnected();
}

void PtyController::write_to_pty(PtyWrite write) {
  std::string bytes;
  std::function<void()> on_write;
  bool is_command = false;
  bool is_tmux = false;
  if (auto* command = std::get_if<pty_write::Command>(&write)) {
    bytes = std::move(command->bytes);
    on_write = std::move(command->on_write);
    is_command = true;
  } else if (auto* raw = std::get_if<pty_write::Bytes>(&write)) {
    // Empty input sends nothing, in whatever tmux mode, so callers need not check for it.
    if (local_tty::bytes_view(raw->bytes).empty()) return;
    if (std::holds_alternative<TmuxOff>(tmux_mode_)) {
      // Static sequences go out without a copy.
      send_to_event_loop(local_tty::pty_message::Input{std::move(raw->bytes)});
      return;
    }
    bytes = std::string(local_tty::bytes_view(raw->bytes));
  } else if (auto* completions = std::get_if<pty_write::Completions>(&write)) {
    // Only a single request byte goes out now. The buffer is kept until the shell asks for it with
    // SendCompletionsPrompt, and this pending state holds back the queue until then.
    completions_ = CompletionsPending{std::move(completions->buffer), std::move(completions->results)};
    bytes.assign(1, '\x19');
  } else if (auto* tmux = std::get_if<pty_write::Tmux>(&write)) {
    if (tmux->line.empty()) return;
    bytes = std::move(tmux->line);
    is_tmux = true;
  }

  // Tmux command lines go out unchanged. Other input is wrapped as keys for the pane once tmux is
  // ready, or collected while it is still starting.
  if (!is_tmux) {
    if (auto* ready = std::get_if<TmuxReady>(&tmux_mode_)) {
      bytes = deps_.tmux_send_keys ? deps_.tmux_send_keys(ready->pane, bytes)
                                   : model::tmux::send_keys_command(ready->pane, bytes);
    } else if (auto* starting = std::get_if<TmuxStarting>(&tmux_mode_)) {
      starting->buffer += bytes;
      return;  // on_write dropped unrun, the shell is not marked busy
    }
  }
  // Both steps come before the send: readiness turns busy so nothing else queued follows the
  // command, and the callback prepares the block or in-band output before the shell can answer.
  if (is_command && deps_.readiness) deps_.readiness->mark_shell_busy();
  if (on_write) on_write();
  send_to_event_loop(local_tty::pty_message::Input{std::move(bytes)});
}

void PtyController::flush_pending_writes() {
  // The conditions are tested again on each pass because a write can change them: a command makes
  // the shell busy, and a completion request sets the pending state.
  while (deps_.readiness && deps_.readiness->ready() && !std::holds_alternative<CompletionsPending>(completions_) &&
         !pending_writes_.empty()) {
    auto write = std::move(pending_writes_.front());
    // Taken off the queue before it is written, so the queue no longer holds it while its
    // callbacks run.
    pending_writes_.pop_front();
    const bool was_command = std::holds_alternative<pty_write::Command>(write);
    write_to_pty(std::move(write));
    // One command per flush: the shell is busy until its next prompt.
    if (was_command) break;
  }
}

void PtyController::push(PtyWrite write) {
  pending_writes_.push_back(std::move(write));
  flush_pending_writes();
}

void PtyController::execute_command(std::string_view command, ShellType shell, const CommandExecutionSource& source) {
  // The user's command supersedes queued in-band commands and requests, but not a command the
  // user submitted before it: that one still runs, first.
  std::erase_if(pending_writes_, [](const PtyWrite& write) {
    // Of a queue holding in-band A, raw bytes B and user command C, only C stays.
    const auto* queued = std::get_if<pty_write::Command>(&write);
    return !queued || queued->in_band_id.has_value();
  });
  // Set even if the command only gets queued, so in-band commands are rejected from now until it
  // finishes.
  user_command_running_ = true;
  // The block takes its prompt when the command reaches the shell: a command submitted before
  // the prompt was drawn waits in the queue, and the prompt it runs at is the one drawn by then.
  std::function<void()> on_write;
  // The hook and source are captured by copy, since the callback may run long after this call's
  // arguments are gone.
  if (deps_.before_user_command) on_write = [hook = deps_.before_user_command, source] { hook(source); };
  pty_write::Command write{command_bytes(command, shell, bracketed_paste_), std::nullopt, std::move(on_write), shell};
  // An immediate write needs an empty queue as well as a ready shell; otherwise this command would
  // overtake one submitted earlier.
  if (pending_writes_.empty() && deps_.readiness && deps_.readiness->ready() &&
      !std::holds_alternative<CompletionsPending>(completions_)) {
    write_to_pty(std::move(write));
  } else {
    pending_writes_.push_back(std::move(write));
  }
}

bool PtyController::user_command_queued() const {
  return std::any_of(pending_writes_.begin(), pending_writes_.end(), [](const PtyWrite& write) {
    const auto* queued = std::get_if<pty_write::Command>(&write);
    return queued && !queued->in_band_id;
  });
}

void PtyController::write_in_band_command(std::string command, ShellType shell, std::string id,
                                          sync::Sender<std::string> rejected_command_tx) {
  if (user_command_running_) {
    // The id goes back to the requester, which can then tell which of its commands was turned
    // down.
    if (!rejected_command_tx.send(std::move(id))) {
      log::get(log_target)->warn("Pty Controller failed to cancel in band command: Disconnected");
    }
    return;
  }
  auto start = deps_.start_in_band_output;
  // The id marks the entry as in-band, which lets a user command supersede it or a cancel request
  // find it while it is queued.
  push(pty_write::Command{command_bytes(command, shell, bracketed_paste_), std::move(id), std::move(start), shell});
}

void PtyController::request_shell_completions(std::string buffer, CompletionResults results) {
  // A newer request replaces one still queued, and the replaced one's results callback is not
  // called. A request already written is no longer in the queue and is unaffected.
  std::erase_if(pending_writes_, [](const PtyWrite& w) { return std::holds_alternative<pty_write::Completions>(w); });
  push(pty_write::Completions{std::move(buffer), std::move(results)});
}

void PtyController::switch_prompt(std::string_view escape) {
  push(pty_write::Bytes{escape});
  auto session = deps_.current_session ? deps_.current_session() : nullptr;
  // Bash gets a line break as a second entry, queued after the escape so that it arrives behind
  // it.
  if (session && session->info().shell.shell_type == ShellType::Bash) push(pty_write::Bytes{std::string_view("\r\n")});
}

void PtyController::switch_to_ps1_prompt() { switch_prompt("\x1bp"); }
void PtyController::switch_to_builtin_prompt() { switch_prompt("\x1bw"); }

void PtyController::write_source_command(const std::string& path, ShellType shell) {
  // The path is quoted, not pasted between quotes: a quote in it cannot end the word.
  std::string line = shell == ShellType::PowerShell ? " . " : " source ";
  line += quote_for_shell(shell, path);
  line += '\r';
  // Written directly, not queued, so it goes out even while readiness is false.
  write_to_pty(pty_write::Bytes{std::move(line)});
}

namespace {

bool needs_bootstrap_file(const model::session::SessionInfo& session) {
  const ShellType shell = session.shell.shell_type;
  const bool poetry = matches(session.subshell_info, "poetry\\s+shell");
  const bool pipenv = matches(session.subshell_info, "pipenv\\s+shell");
  const bool git_bash = session.launch_data && std::holds_alternative<local_tty::launch_data::GitBash>(*session.launch_data);
  // Plain Bash and Zsh can have the script typed in. Zsh needs the file under pipenv, Bash does
  // not unless it is Git Bash, and poetry needs it for either.
  return poetry || shell == ShellType::Fish || shell == ShellType::PowerShell || (shell == ShellType::Zsh && pipenv) ||
         git_bash;
}

}  // namespace

// Tests a local session in the same order as bootstrap_shell, so a change to one choice must be
// made in both. It does not consult the bootstrapped_ahead hook, nor foresee a failure to create
// the file.
bool bootstrap_is_typed(const model::session::SessionInfo& session) {
  if (session.session_type == model::session::SessionType::Remote) return false;
  if (installed_script_path(session.shell.shell_type)) return false;
  return !needs_bootstrap_file(session);
}

void PtyController::bootstrap_shell(const model::session::SessionInfo& session) {
  // A true answer means the hook has dealt with this session, and nothing is written here.
  if (deps_.bootstrapped_ahead && deps_.bootstrapped_ahead(session)) return;
  const ShellType shell = session.shell.shell_type;
  const bool remote = session.session_type == model::session::SessionType::Remote;
  if (!remote) {
    if (auto installed = installed_script_path(shell)) {
      write_source_command(installed->string(), shell);
      return;
    }
  }
  std::string script = deps_.bootstrap_script ? deps_.bootstrap_script(shell) : std::string();
  if (remote || !needs_bootstrap_file(session)) {
    write_to_pty(pty_write::Bytes{std::move(script)});
    return;
  }
  if (auto file = BootstrapFile::create(script, shell)) {
    write_source_command(file->path().string(), shell);
    // Moved into the member so the file outlives this call: the shell reads it only after
    // receiving the source command. Bootstrapped releases it.
    bootstrap_file_ = std::move(file);
    return;
  }
  // Without a file the script is sent as one bracketed paste, then a CR to run it. The separate
  // writes keep their order because none of them goes through the queue.
  write_to_pty(pty_write::Bytes{std::string_view(" ")});
  write_to_pty(pty_write::Bytes{bracket_open});
  write_to_pty(pty_write::Bytes{std::move(script)});
  write_to_pty(pty_write::Bytes{bracket_close});
  write_to_pty(pty_write::Bytes{std::string_view("\r")});
}

void PtyController::on_request(PtyControllerRequest request) {
  std::visit(
      [&](auto& r) {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, request::InBandCommand>) {
          write_in_band_command(std::move(r.command), r.shell_type, std::move(r.id), std::move(r.rejected_command_tx));
        } else if constexpr (std::is_same_v<R, request::Bytes>) {
          write_to_pty(pty_write::Bytes{std::move(r.bytes)});
        } else if constexpr (std::is_same_v<R, request::TmuxCommand>) {
          write_to_pty(pty_write::Tmux{std::move(r.line)});
        } else {
          // Cancelling works only while the command is queued. User commands have no id and so
          // never equal the one given here.
          std::erase_if(pending_writes_, [&](const PtyWrite& w) {
            auto* command = std::get_if<pty_write::Command>(&w);
            return command && command->in_band_id == r.id;
          });
        }
      },
      request);
}

void PtyController::on_readiness_event(ReadinessEvent event) {
  // Busy needs no action, as flushing checks the ready flag itself.
  if (event != ReadinessEvent::Ready) return;
  auto session = deps_.current_session ? deps_.current_session() : nullptr;
  if (session && session->info().shell.supports_input_reporting()) {
    pending_writes_.push_back(pty_write::Bytes{std::string_view("\x1bi")});
  }
  flush_pending_writes();
}

void PtyController::on_terminal_event(ControllerEvent event) {
  using namespace controller_event;
  std::visit(
      [&](auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, HonorPs1OutOfSync>) {
          if (deps_.honor_ps1 && deps_.honor_ps1()) {
            switch_to_ps1_prompt();
          } else {
            switch_to_builtin_prompt();
          }
        } else if constexpr (std::is_same_v<E, SendCompletionsPrompt>) {
          // Completion state runs from pending to awaiting to idle. Taking the old state out and
          // leaving idle means an event that arrives out of turn is logged and leaves nothing
          // pending.
          auto previous = std::exchange(completions_, CompletionsIdle{});
          if (auto* pending = std::get_if<CompletionsPending>(&previous)) {
            completions_ = CompletionsAwaiting{std::move(pending->results)};
            write_to_pty(pty_write::Bytes{pending->buffer + "\x04"});
            // Leaving the pending state lifts the hold on the queue, so entries that waited behind
            // the request can go now if the shell is ready.
            flush_pending_writes();
          } else {
            log::get(log_target)->warn("Received SendCompletionsPrompt event but didn't have a prompt to send!");
          }
        } else if constexpr (std::is_same_v<E, CompletionsFinished>) {
          auto previous = std::exchange(completions_, CompletionsIdle{});
          if (auto* awaiting = std::get_if<CompletionsAwaiting>(&previous)) {
            if (awaiting->results) awaiting->results(std::move(e.results));
          } else {
            log::get(log_target)->warn("Received CompletionsFinished event but didn't have a channel to send results over!");
          }
        } else if constexpr (std::is_same_v<E, InitShell>) {
          bootstrap_shell(e.session);
        } else if constexpr (std::is_same_v<E, Bootstrapped>) {
          // A command that opened a subshell has not finished, yet the subshell now takes input,
          // so in-band commands are allowed again.
          if (e.is_subshell) user_command_running_ = false;
          bootstrap_file_.reset();
        } else if constexpr (std::is_same_v<E, CommandFinished>) {
          // The end of an in-band command says nothing about a user command, so it leaves the flag
          // alone.
          if (!e.in_band) user_command_running_ = false;
        } else if constexpr (std::is_same_v<E, BracketedPaste>) {
          bracketed_paste_ = e.on;
        } else if constexpr (std::is_same_v<E, StartTmuxControlMode>) {
          // From here until the ready event, ordinary input collects in this state's buffer.
          tmux_mode_ = TmuxStarting{};
        } else if constexpr (std::is_same_v<E, TmuxControlModeReady>) {
          // The mode changes before the replay, so the collected bytes are wrapped for the primary
          // pane; under the starting mode they would only be buffered again. An empty buffer sends
          // nothing.
          auto previous = std::exchange(tmux_mode_, TmuxReady{e.primary_pane});
          if (auto* starting = std::get_if<TmuxStarting>(&previous)) {
            write_to_pty(pty_write::Bytes{std::move(starting->buffer)});
          }
        } else if constexpr (std::is_same_v<E, EndTmuxControlMode>) {
          tmux_mode_ = TmuxOff{};
        } else if constexpr (std::is_same_v<E, RunTmuxCommand>) {
          write_to_pty(pty_write::Tmux{std::move(e.line)});
        }
      },
      event);
}

}  // namespace kivo::terminal::writeable_pty
