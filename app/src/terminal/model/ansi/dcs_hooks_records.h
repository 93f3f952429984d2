// The records the terminal model reports when it carries out the subshell, SSH and tmux hooks,
// built from the hook values, with their diagnostic text forms ("InitSshEvent { shell_type: zsh,
// uname: Linux }").
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <variant>

#include "terminal/model/ansi/dcs_hooks.h"
#include "terminal/shell/shell_type.h"

namespace kivo::terminal::model::ansi {

struct InitSubshellEvent {
  ShellType shell_type;
  std::optional<std::string> uname;
  bool operator==(const InitSubshellEvent&) const = default;
};
struct InitSshEvent {
  ShellType shell_type;
  std::optional<std::string> uname;
  bool operator==(const InitSshEvent&) const = default;
};
struct SourcedRcFileInSubshellEvent {
  ShellType shell_type;
  std::optional<std::string> uname;
  std::optional<bool> tmux;
  bool operator==(const SourcedRcFileInSubshellEvent&) const = default;
};

// Who started tmux control mode: the user, or the terminal for an SSH session.
struct KivoInitiatedTmuxControlMode {
  std::chrono::system_clock::time_point start_time;
  // The state the last SshTmuxInstaller hook reported.
  std::optional<TmuxInstallationState> tmux_installation;
  bool operator==(const KivoInitiatedTmuxControlMode&) const = default;
};
namespace tmux_origin {
struct UserInitiated {
  bool operator==(const UserInitiated&) const = default;
};
struct KivoInitiatedForSsh {
  KivoInitiatedTmuxControlMode mode;
  bool operator==(const KivoInitiatedForSsh&) const = default;
};
}  // namespace tmux_origin
using TmuxControlModeOrigin = std::variant<tmux_origin::UserInitiated, tmux_origin::KivoInitiatedForSsh>;

// Nothing for a shell the shell-name rules do not recognise.
std::optional<InitSubshellEvent> init_subshell_event(const InitSubshellValue& value);
// zsh, bash and fish only; anything else is reported as unavailable instead.
std::optional<InitSshEvent> init_ssh_event(const InitSshValue& value);
std::optional<SourcedRcFileInSubshellEvent> sourced_rc_file_event(const SourcedRcFileForKivoValue& value);

// An unsupported subshell is reported as RemoteKivoificationIsUnavailable unless the user
// started tmux control mode.
bool reports_unsupported_subshell(const std::optional<TmuxControlModeOrigin>& origin);
// An SshTmuxInstaller state is kept while the terminal's own tmux session for SSH is active.
void record_tmux_installation(std::optional<TmuxControlModeOrigin>& origin, TmuxInstallationState state);

std::string debug_text(const InitSubshellEvent& event);
std::string debug_text(const InitSshEvent& event);
std::string debug_text(const SourcedRcFileInSubshellEvent& event);
std::string debug_text(const TmuxControlModeOrigin& origin);

}  // namespace kivo::terminal::model::ansi
