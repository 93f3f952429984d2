// What is known of one shell session, and the record built from it once it bootstrapped.
//
// A `Session` is immutable after creation apart from its executable-name cell (filled at most
// once) and is shared by reference count between the registry, History, tasks and views.
#pragma once

#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "terminal/local_tty/shell.h"
#include "terminal/shell/shell_type.h"

namespace kivo::terminal::model::ansi {
enum class TmuxInstallationState : std::uint8_t;
}  // namespace kivo::terminal::model::ansi

namespace kivo::terminal::model::session {

class CommandExecutor;

struct SessionId {
  std::uint64_t value = 0;
  auto operator<=>(const SessionId&) const = default;
};
std::string debug_text(SessionId id);  // "SessionId(7)"

struct Shell {
  ShellType shell_type = ShellType::Bash;
  std::optional<std::string> version;
  std::optional<std::set<std::string>> options;
  std::set<std::string> plugins;

  // Every shell but bash reports its input buffer; bash from version 4.0 on.
  bool supports_input_reporting() const;
};

// Compares dotted versions part by part, numbers as numbers ("3.2.57" < "4.0" < "5.1.16").
// nullopt when `version` has no leading number.
std::optional<int> compare_versions(std::string_view version, std::string_view other);

enum class SessionType : std::uint8_t { Local = 0, Remote = 1 };

struct HostInfo {
  std::optional<std::string> os_category;
  std::optional<std::string> linux_distribution;
};

struct LegacySshSession {
  std::filesystem::path socket_path;
};

// The SSH connection a subshell runs over, as the SSH hook reported it before the shell started.
struct SshConnectionInfo {
  std::filesystem::path socket_path;
  std::string remote_shell;
};

struct SubshellInfo {
  std::optional<std::string> spawning_command;
  bool was_triggered_by_rc_file_snippet = false;
  std::optional<std::string> env_var_collection_name;
  std::optional<SshConnectionInfo> ssh_connection_info;
};

struct SessionInfo {
  SessionId session_id;
  Shell shell;
  std::optional<local_tty::ShellLaunchData> launch_data;
  std::optional<std::string> histfile;
  std::string user;
  std::string hostname;
  std::optional<SubshellInfo> subshell_info;
  std::optional<std::string> path;
  std::unordered_set<std::string> environment_variable_names;
  std::unordered_map<std::string, std::string> aliases;
  std::unordered_map<std::string, std::string> abbreviations;
  std::unordered_set<std::string> function_names;
  std::unordered_set<std::string> builtins;
  std::vector<std::string> keywords;
  std::optional<LegacySshSession> legacy_ssh;
  std::optional<std::string> home_dir;
  SessionType session_type = SessionType::Local;
  HostInfo host_info;
  bool tmux_control_mode = false;
  std::optional<std::string> wsl_name;
  std::optional<SessionId> spawning_session_id;
  // Who installed tmux on the remote host, as the terminal's SSH tmux flow reported it before
  // this shell started.
  std::optional<ansi::TmuxInstallationState> tmux_installation;
  // The block that was active when the shell reported InitShell.
  std::optional<std::string> init_block_id;
};

// Debug form for log lines. The large collections (names, aliases, keywords) print as counts:
// aliases and variable names may hold secrets. The spawning command shows only with `user_text`.
std::string debug_text(const SessionInfo& info, bool user_text);

struct InitShellValues {
  std::string user;
  std::string hostname;
  std::optional<std::string> wsl_name;
  SessionId session_id;
};

// The provisional info of a local shell that reported InitShell.
SessionInfo init_local_session(ShellType shell_type, const InitShellValues& values,
                               std::optional<SubshellInfo> subshell_info,
                               std::optional<local_tty::ShellLaunchData> launch_data,
                               std::optional<std::filesystem::path> legacy_ssh_socket, bool remote,
                               std::optional<SessionId> spawning_session_id);

// The machine's host name.
std::optional<std::string> local_hostname();

enum class CommandCaseSensitivity : std::uint8_t { CaseSensitive = 0, CaseInsensitive = 1 };

class Session {
 public:
  Session(SessionInfo info, std::shared_ptr<CommandExecutor> executor);

  const SessionInfo& info() const { return info_; }
  const std::shared_ptr<CommandExecutor>& command_executor() const { return executor_; }
  CommandCaseSensitivity command_case_sensitivity() const { return case_sensitivity_; }
  HostInfo host_info() const { return info_.host_info; }
  bool is_remote() const { return info_.session_type == SessionType::Remote; }

  // The value of the alias of exactly this name; one level, never expanded further.
  std::optional<std::string> alias_value(std::string_view name) const;

  // Typing a bare directory name changes into it (zsh and bash with "autocd"; fish always).
  bool is_autocd_enabled() const;
  // Whether an executed command goes into the shell's history: not when blank, nor when it
  // starts with a space and the shell's options say to ignore such commands.
  bool should_record_in_history(std::string_view command) const;

  // Executable names; empty until loaded. The first writer wins.
  std::shared_ptr<const std::unordered_set<std::string>> external_commands() const;
  bool set_external_commands(std::unordered_set<std::string> names) const;

  // The one load of the executable names. Every caller gets the future that completes when the
  // load has ended; only the first also gets the promise, and must run the load and fulfil it
  // (a promise dropped unfulfilled ends the waits as a cancelled load).
  struct ExecutableNamesLoad {
    std::shared_future<void> done;
    std::optional<std::promise<void>> claimed;
  };
  ExecutableNamesLoad claim_executable_names_load() const;
  bool executable_names_load_started() const;

 private:
  SessionInfo info_;
  std::shared_ptr<CommandExecutor> executor_;
  CommandCaseSensitivity case_sensitivity_;
  mutable std::mutex external_mutex_;
  mutable std::shared_ptr<const std::unordered_set<std::string>> external_commands_;
  mutable std::optional<std::shared_future<void>> executable_names_load_;
};

}  // namespace kivo::terminal::model::session
