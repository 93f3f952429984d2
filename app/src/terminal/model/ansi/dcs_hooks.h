// Hook messages of the shell-integration protocol and their readers.
//
// An integrated shell reports prompts, commands and its environment as one JSON object
// {"hook": name, "value": payload}, carried hex-encoded (DCS "d", OSC 9278;d), as plain JSON
// (DCS "f", OSC 9278;f; only four hooks may use it) or field by field (OSC 9278;k). This file
// holds the `DProtoHook` values, the JSON reader and writer, and the decoders the handlers call.
//
// Contract: reading never throws and never stops the session; a bad message gives an error
// value (its text is for logs only). Runs on the PTY event-loop thread under the model's lock.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace kivo::terminal::model::ansi {

using WordSet = std::set<std::string>;

struct CommandFinishedValue {
  std::int32_t exit_code = 0;
  std::string next_block_id;
  bool operator==(const CommandFinishedValue&) const = default;
};

struct PrecmdValue {
  std::optional<std::string> pwd;
  std::optional<std::string> ps1;
  std::optional<bool> ps1_is_encoded;
  std::optional<bool> honor_ps1;
  std::optional<std::string> rprompt;
  std::optional<std::string> git_branch;
  std::optional<std::string> virtual_env;
  std::optional<std::string> conda_env;
  std::optional<std::string> kube_config;
  std::optional<std::uint64_t> session_id;
  bool operator==(const PrecmdValue&) const = default;
};

struct PreexecValue {
  std::string command;
  bool operator==(const PreexecValue&) const = default;
};

struct BootstrappedValue {
  std::optional<std::string> histfile;
  std::string shell;
  std::optional<std::string> home_dir;
  std::optional<std::string> path;
  std::optional<std::string> aliases;
  std::optional<std::string> abbreviations;
  std::optional<std::string> function_names;
  std::optional<std::string> env_var_names;
  std::optional<std::string> builtins;
  std::optional<std::string> keywords;
  std::optional<std::string> shell_version;
  std::optional<WordSet> shell_options;
  std::optional<double> rcfiles_start_time;
  std::optional<double> rcfiles_end_time;
  std::optional<WordSet> shell_plugins;
  std::optional<std::string> vi_mode_enabled;
  std::optional<std::string> os_category;
  std::optional<std::string> linux_distribution;
  std::optional<std::string> wsl_name;
  bool operator==(const BootstrappedValue&) const = default;
};

struct PreInteractiveSSHSessionValue {
  bool operator==(const PreInteractiveSSHSessionValue&) const = default;
};

struct SSHValue {
  std::string socket_path;
  std::string remote_shell;
  bool operator==(const SSHValue&) const = default;
};

struct InitShellValue {
  std::uint64_t session_id = 0;
  std::string shell;
  bool is_subshell = false;
  std::string user;
  std::string hostname;
  std::optional<std::string> wsl_name;
  bool operator==(const InitShellValue&) const = default;
};

struct InputBufferValue {
  std::string buffer;
  bool operator==(const InputBufferValue&) const = default;
};

struct ClearValue {
  bool operator==(const ClearValue&) const = default;
};

struct InitSubshellValue {
  std::string shell;
  std::optional<std::string> uname;
  bool operator==(const InitSubshellValue&) const = default;
};

struct SourcedRcFileForKivoValue {
  std::string shell;
  std::optional<std::string> uname;
  std::optional<bool> tmux;
  bool operator==(const SourcedRcFileForKivoValue&) const = default;
};

struct InitSshValue {
  std::string shell;
  std::optional<std::string> uname;
  bool operator==(const InitSshValue&) const = default;
};

struct FinishUpdateValue {
  std::string update_id;
  bool operator==(const FinishUpdateValue&) const = default;
};

// The remote host as the SSH script sees it (its keys sit flat in the enclosing object).
struct SystemDetails {
  std::string operating_system;
  std::string package_manager;
  std::string shell;
  std::optional<bool> writable_home;
  bool operator==(const SystemDetails&) const = default;
};

namespace unavailable {
struct TmuxFailed {
  bool operator==(const TmuxFailed&) const = default;
};
struct UnsupportedTmuxVersion {
  SystemDetails details;
  bool operator==(const UnsupportedTmuxVersion&) const = default;
};
struct TmuxNotInstalled {
  SystemDetails details;
  std::string root_access;
  bool operator==(const TmuxNotInstalled&) const = default;
};
struct UnsupportedShell {
  std::string shell_name;
  bool operator==(const UnsupportedShell&) const = default;
};
struct Timeout {
  bool is_tmux_install = false;
  bool is_shell_detection = false;
  std::optional<SystemDetails> details;
  bool operator==(const Timeout&) const = default;
};
struct TmuxInstallFailed {
  std::optional<std::string> line;
  std::optional<std::string> command;
  std::optional<SystemDetails> details;
  bool operator==(const TmuxInstallFailed&) const = default;
};
}  // namespace unavailable

using KivoificationUnavailableReason =
    std::variant<unavailable::TmuxFailed, unavailable::UnsupportedTmuxVersion,
                 unavailable::TmuxNotInstalled, unavailable::UnsupportedShell, unavailable::Timeout,
                 unavailable::TmuxInstallFailed>;

enum class TmuxInstallationState : std::uint8_t {
  InstalledByKivoRootInThisSession,
  InstalledByKivoInThisSession,
  InstalledByKivoInPriorSession,
  InstalledByUser,
  NotInstalled,
};
// Fails with "Invalid TmuxInstallationState".
std::expected<TmuxInstallationState, std::string> parse_tmux_installation_state(std::string_view text);

// The SshTmuxInstaller payload: the text as sent, read as a state when the hook is carried out.
struct SshTmuxInstallerValue {
  std::string text;
  bool operator==(const SshTmuxInstallerValue&) const = default;
};

struct TmuxInstallFailedInfo {
  std::string line;
  std::string command;
  bool operator==(const TmuxInstallFailedInfo&) const = default;
};

// One hook message; the variant order is the protocol's declaration order.
struct DProtoHook {
  using Value = std::variant<CommandFinishedValue, PrecmdValue, PreexecValue, BootstrappedValue,
                             PreInteractiveSSHSessionValue, SSHValue, InitShellValue,
                             InputBufferValue, ClearValue, InitSubshellValue,
                             SourcedRcFileForKivoValue, InitSshValue, FinishUpdateValue,
                             KivoificationUnavailableReason, SshTmuxInstallerValue,
                             TmuxInstallFailedInfo>;
  Value value;

  // The JSON tag ("Precmd").
  std::string_view name() const;
  // The default hook a key-value start message creates; nothing for an unknown name.
  static std::optional<DProtoHook> default_for_name(std::string_view name);

  template <class V>
  const V* as() const {
    return std::get_if<V>(&value);
  }
  bool operator==(const DProtoHook&) const = default;
};

using HookResult = std::expected<DProtoHook, std::string>;

// Reads one message; after the object only space, tab, LF and CR may follow.
HookResult read_hook_json(std::string_view json);
// {"hook": name, "value": {...}} with keys in declaration order, absent values as null.
std::string write_hook_json(const DProtoHook& hook);
// The telemetry form: variant names in lower case with underscores, same field keys.
std::string unavailable_reason_telemetry_json(const KivoificationUnavailableReason& reason);

// Two hex digits per byte, either case, nothing else; the error names the bad character and
// its position, or the odd digit count.
std::expected<std::string, std::string> decode_hex(std::string_view hex);

// The four hooks accepted in plain JSON.
bool accepted_in_plain_form(const DProtoHook& hook);

// Whether log lines may show payload text (Dev, Integration and Local channels only).
bool may_log_payload_text();

using HookReceiver = std::function<void(HookResult)>;

// Hex form: logs, decodes and reads the message, then hands the hook or the JSON error to
// `receive`. A hex decoding error is logged and the receiver is not called.
void decode_hex_hook(std::string_view hex, const HookReceiver& receive);

// Plain form: one of the four accepted hooks goes to `carry_out`; any other hook and unreadable
// JSON are logged and dropped.
void receive_plain_hook_text(std::string_view json, const std::function<void(DProtoHook)>& carry_out);

// The receiver's side of a JSON error: "Error when deserializing escape sequence data: {}".
void log_deserialize_error(const std::string& error);

// What the block list does with hooks replayed into it from stored bytes.
struct ReplayedHookSteps {
  std::function<void(const CommandFinishedValue&)> command_finished;
  std::function<void(const PrecmdValue&)> precmd;
  std::function<void(const PreexecValue&)> preexec;
  std::function<void()> bootstrapped;
  std::function<void(const InputBufferValue&)> input_buffer;
};
// Hex form for a handler that replays stored bytes (a block list with its steps, or a single
// grid with none): the block-level hooks go to the steps, SourcedRcFileForKivo in hex form is
// refused, an SshTmuxInstaller value is checked, and every other hook is ignored.
void replay_hex_hook(std::string_view hex, const ReplayedHookSteps* steps);
// Plain form for a replaying handler: the four accepted hooks are dropped, anything else gives the
// live form's messages.
void replay_plain_hook(std::string_view json);

namespace dcs_hooks {
// Sets one field of a key-value hook from its raw text (ANSI-C quoted values are undone first).
void set_hook_field(DProtoHook& hook, std::string_view key, std::string_view value);
}  // namespace dcs_hooks

}  // namespace kivo::terminal::model::ansi
