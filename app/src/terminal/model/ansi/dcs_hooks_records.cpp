/*
 * Turns the values of shell hooks into the events the terminal model reports, and keeps track of
 * how tmux control mode was started. Each event builder first resolves the shell name and gives
 * nothing when that fails, so an event always carries a known shell type. The tmux functions work
 * on an origin owned by the caller, and the debug_text overloads render events and origin as
 * one-line text.
 */
#include "terminal/model/ansi/dcs_hooks_records.h"

#include <fmt/format.h>

namespace kivo::terminal::model::ansi {
namespace {

std::string optional_text(const std::optional<std::string>& value) { return value ? *value : "None"; }

// The switch has no default, so a compiler can warn when a new state lacks a name; the empty text
// after it is reached only by a value outside the enumeration.
std::string_view state_name(TmuxInstallationState state) {
  switch (state) {
    case TmuxInstallationState::InstalledByKivoRootInThisSession: return "InstalledByKivoRootInThisSession";
    case TmuxInstallationState::InstalledByKivoInThisSession: return "InstalledByKivoInThisSession";
    case TmuxInstallationState::InstalledByKivoInPriorSession: return "InstalledByKivoInPriorSession";
    case TmuxInstallationState::InstalledByUser: return "InstalledByUser";
    case TmuxInstallationState::NotInstalled: return "NotInstalled";
  }
  return "";
}

}  // namespace

std::optional<InitSubshellEvent> init_subshell_event(const InitSubshellValue& value) {
  const auto shell = shell_type_from_program_name(value.shell);
  if (!shell) return std::nullopt;
  return InitSubshellEvent{*shell, value.uname};
}

std::optional<InitSshEvent> init_ssh_event(const InitSshValue& value) {
  const auto shell = shell_type_from_program_name(value.shell);
  // PowerShell is a recognised shell, so it has to be excluded separately here;
  // init_subshell_event() accepts it.
  if (!shell || *shell == ShellType::PowerShell) return std::nullopt;
  return InitSshEvent{*shell, value.uname};
}

std::optional<SourcedRcFileInSubshellEvent> sourced_rc_file_event(const SourcedRcFileForKivoValue& value) {
  const auto shell = shell_type_from_program_name(value.shell);
  if (!shell) return std::nullopt;
  return SourcedRcFileInSubshellEvent{*shell, value.uname, value.tmux};
}

bool reports_unsupported_subshell(const std::optional<TmuxControlModeOrigin>& origin) {
  // True both when no control mode origin is known and when the terminal started it for SSH.
  return !origin || !std::holds_alternative<tmux_origin::UserInitiated>(*origin);
}

void record_tmux_installation(std::optional<TmuxControlModeOrigin>& origin, TmuxInstallationState state) {
  if (!origin) return;
  // get_if gives null for a user-started origin, so the state is dropped there; otherwise it
  // overwrites the previous one in place.
  if (auto* ssh = std::get_if<tmux_origin::KivoInitiatedForSsh>(&*origin)) ssh->mode.tmux_installation = state;
}

std::string debug_text(const InitSubshellEvent& event) {
  // Doubled braces print as single ones.
  return fmt::format("InitSubshellEvent {{ shell_type: {}, uname: {} }}", short_name(event.shell_type),
                     optional_text(event.uname));
}

std::string debug_text(const InitSshEvent& event) {
  return fmt::format("InitSshEvent {{ shell_type: {}, uname: {} }}", short_name(event.shell_type),
                     optional_text(event.uname));
}

std::string debug_text(const SourcedRcFileInSubshellEvent& event) {
  return fmt::format("SourcedRcFileInSubshellEvent {{ shell_type: {}, uname: {}, tmux: {} }}",
                     short_name(event.shell_type), optional_text(event.uname),
                     event.tmux ? (*event.tmux ? "true" : "false") : "None");
}

std::string debug_text(const TmuxControlModeOrigin& origin) {
  if (std::holds_alternative<tmux_origin::UserInitiated>(origin)) return "UserInitiated";
  // Relies on the variant having just two alternatives; with a third, std::get would throw here.
  const auto& mode = std::get<tmux_origin::KivoInitiatedForSsh>(origin).mode;
  const auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(mode.start_time.time_since_epoch());
  return fmt::format("KivoInitiatedForSsh(KivoInitiatedTmuxControlMode {{ start_time: {} ms, tmux_installation: {} }})",
                     since_epoch.count(),
                     mode.tmux_installation ? std::string(state_name(*mode.tmux_installation)) : std::string("None"));
}

}  // namespace kivo::terminal::model::ansi
