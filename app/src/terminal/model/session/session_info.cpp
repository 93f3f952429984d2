/*
 * Builds the record of one shell session and answers questions about it. init_local_session makes
 * a provisional SessionInfo from what the shell reported, and Session later takes a finished one
 * and derives its case sensitivity from it once. The executable names are the part that changes
 * afterwards: claim_executable_names_load hands the work to one caller, set_external_commands
 * stores the result and external_commands reads it, all under external_mutex_. The version helpers
 * serve supports_input_reporting, and the debug_text functions render ids and infos for logs.
 */
#include "terminal/model/session/session_info.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>

#include <fmt/format.h>

#include "log.h"
#include "terminal/model/ansi/dcs_hooks.h"
#include "text/debug_quote.h"

namespace kivo::terminal::model::session {

namespace {
constexpr std::string_view log_target = "kivo::terminal::model::session";

// Splits at '.', '-', '(' and space and drops empty pieces, so "5.1.16(1)-release" gives "5", "1",
// "16", "1)" and "release". The views point into the argument, which must outlive them.
std::vector<std::string_view> version_parts(std::string_view version) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Runs one step past the last character, so that the end of the text closes the final part like
  // a separator does.
  for (std::size_t i = 0; i <= version.size(); ++i) {
    if (i == version.size() || version[i] == '.' || version[i] == '-' || version[i] == '(' || version[i] == ' ') {
      if (i > start) parts.push_back(version.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Reads the digits at the start and ignores what follows: "1)" gives 1, "release" gives nullopt. A
// number too large for long also gives nullopt, through ec.
std::optional<long> leading_number(std::string_view part) {
  long value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (ec != std::errc() || end == part.data()) return std::nullopt;
  return value;
}
}  // namespace

std::string debug_text(SessionId id) { return "SessionId(" + std::to_string(id.value) + ")"; }

namespace {

// The switch has no default, so a compiler can warn when an enumerator is added without a name; a
// value outside the enum falls through to "Unknown".
std::string_view shell_type_name(ShellType type) {
  switch (type) {
    case ShellType::Zsh: return "Zsh";
    case ShellType::Bash: return "Bash";
    case ShellType::Fish: return "Fish";
    case ShellType::PowerShell: return "PowerShell";
  }
  return "Unknown";
}

std::string_view tmux_installation_name(ansi::TmuxInstallationState state) {
  using S = ansi::TmuxInstallationState;
  switch (state) {
    case S::InstalledByKivoRootInThisSession: return "InstalledByKivoRootInThisSession";
    case S::InstalledByKivoInThisSession: return "InstalledByKivoInThisSession";
    case S::InstalledByKivoInPriorSession: return "InstalledByKivoInPriorSession";
    case S::InstalledByUser: return "InstalledByUser";
    case S::NotInstalled: return "NotInstalled";
  }
  return "Unknown";
}

// Keeps an absent value apart from an empty one in the log: the first prints as None, the second
// as Some with quotes around nothing.
std::string optional_text(const std::optional<std::string>& text) {
  return text ? "Some(" + kivo::text::debug_quoted(*text) + ")" : "None";
}

}  // namespace

std::string debug_text(const SessionInfo& info, bool user_text) {
  const Shell& shell = info.shell;
  const std::string shell_text = fmt::format(
      "Shell {{ shell_type: {}, version: {}, options: {}, plugins: {} plugins }}", shell_type_name(shell.shell_type),
      optional_text(shell.version), shell.options ? fmt::format("Some({} options)", shell.options->size()) : "None",
      shell.plugins.size());
  std::string subshell = "None";
  if (const auto& sub = info.subshell_info) {
    // An absent command prints as None whatever user_text says; a present one is reduced to
    // "Some(..)" without user_text, so the log still shows that there was one.
    const std::string spawning = !sub->spawning_command ? "None" : user_text ? optional_text(sub->spawning_command) : "Some(..)";
    const std::string ssh =
        sub->ssh_connection_info
            ? fmt::format("Some(SshConnectionInfo {{ socket_path: {}, remote_shell: {} }})",
                          kivo::text::debug_quoted(sub->ssh_connection_info->socket_path.string()),
                          kivo::text::debug_quoted(sub->ssh_connection_info->remote_shell))
            : "None";
    subshell = fmt::format(
        "Some(SubshellInfo {{ spawning_command: {}, was_triggered_by_rc_file_snippet: {}, env_var_collection_name: {}, "
        "ssh_connection_info: {} }})",
        spawning, sub->was_triggered_by_rc_file_snippet, optional_text(sub->env_var_collection_name), ssh);
  }
  const std::string legacy_ssh =
      info.legacy_ssh ? fmt::format("Yes {{ socket_path: {} }}", kivo::text::debug_quoted(info.legacy_ssh->socket_path.string()))
                      : "No";
  const std::string host_info =
      info.host_info.os_category || info.host_info.linux_distribution
          ? fmt::format("HostInfo {{ os_category: {}, linux_distribution: {} }}", optional_text(info.host_info.os_category),
                        optional_text(info.host_info.linux_distribution))
          : "NoHostInfo";
  // Doubled braces are fmt's escape for literal ones. The arguments are matched by position, so a
  // new field needs its placeholder and its argument at the same place in both lists.
  return fmt::format(
      "SessionInfo {{ session_id: {}, shell: {}, launch_data: {}, histfile: {}, user: {}, hostname: {}, subshell_info: {}, "
      "path: {}, environment_variable_names: {} names, aliases: {} entries, abbreviations: {} entries, "
      "function_names: {} names, builtins: {} names, keywords: {} words, is_legacy_ssh_session: {}, home_dir: {}, "
      "session_type: {}, host_info: {}, tmux_control_mode: {}, wsl_name: {}, spawning_session_id: {}, "
      "tmux_installation: {}, init_block_id: {} }}",
      debug_text(info.session_id), shell_text, info.launch_data ? "Some(..)" : "None", optional_text(info.histfile),
      kivo::text::debug_quoted(info.user), kivo::text::debug_quoted(info.hostname), subshell, optional_text(info.path),
      info.environment_variable_names.size(), info.aliases.size(), info.abbreviations.size(), info.function_names.size(),
      info.builtins.size(), info.keywords.size(), legacy_ssh, optional_text(info.home_dir),
      info.session_type == SessionType::Local ? "Local" : "Remote", host_info, info.tmux_control_mode,
      optional_text(info.wsl_name),
      info.spawning_session_id ? "Some(" + debug_text(*info.spawning_session_id) + ")" : "None",
      info.tmux_installation ? fmt::format("Some({})", tmux_installation_name(*info.tmux_installation)) : "None",
      optional_text(info.init_block_id));
}

std::optional<int> compare_versions(std::string_view version, std::string_view other) {
  auto a = version_parts(version);
  auto b = version_parts(other);
  // Only the first argument is checked for a leading number; parts of the second that are not
  // numbers simply count as 0.
  if (a.empty() || !leading_number(a[0])) return std::nullopt;
  // Walks to the end of the longer version with missing parts as 0, so "4" equals "4.0" while
  // "4.0.1" is greater. The first differing part decides: "5.1.16" against "4.0" ends at 5 > 4 and
  // returns 1.
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    long x = i < a.size() ? leading_number(a[i]).value_or(0) : 0;
    long y = i < b.size() ? leading_number(b[i]).value_or(0) : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool Shell::supports_input_reporting() const {
  if (shell_type != ShellType::Bash) return true;
  // For bash, an unknown version counts as too old, and so does one that compare_versions cannot
  // read. "3.2.57" compares as -1 and gives false.
  if (!version) return false;
  auto order = compare_versions(*version, "4.0");
  return order && *order >= 0;
}

std::optional<std::string> local_hostname() {
  // One byte more than the longest host name, and zeroed, so the string built below finds its
  // terminator.
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name) != 0) return std::nullopt;
  return std::string(name);
}

SessionInfo init_local_session(ShellType shell_type, const InitShellValues& values,
                               std::optional<SubshellInfo> subshell_info,
                               std::optional<local_tty::ShellLaunchData> launch_data,
                               std::optional<std::filesystem::path> legacy_ssh_socket, bool remote,
                               std::optional<SessionId> spawning_session_id) {
  SessionInfo info;
  // Set before anything else because both the warning and the choice of session type below read
  // it.
  if (legacy_ssh_socket) info.legacy_ssh = LegacySshSession{*legacy_ssh_socket};
  if (!launch_data && !info.legacy_ssh) {
    log::get(log_target)->warn("pending_local_shell_path was None for a local session");
  }
  if (auto host = local_hostname()) {
    // A shell that reports another host name than this machine's counts as remote even without the
    // remote flag or a legacy SSH socket. The comparison is exact, so a short name and its fully
    // qualified form differ.
    info.session_type = (remote || info.legacy_ssh || values.hostname != *host) ? SessionType::Remote : SessionType::Local;
  } else {
    log::get(log_target)->warn("the local host name could not be read");
    info.session_type = SessionType::Local;
  }
  info.shell.shell_type = shell_type;
  info.user = values.user;
  info.hostname = values.hostname;
  info.wsl_name = values.wsl_name;
  info.session_id = values.session_id;
  info.subshell_info = std::move(subshell_info);
  info.launch_data = std::move(launch_data);
  // Needs session_type and subshell_info already filled in above. A plain local session drops the
  // spawning id it was given.
  if (info.session_type == SessionType::Remote || info.subshell_info) info.spawning_session_id = spawning_session_id;
  return info;
}

// The parameters are moved into the members first, so the body must read info_ and not info.
Session::Session(SessionInfo info, std::shared_ptr<CommandExecutor> executor)
    : info_(std::move(info)), executor_(std::move(executor)) {
  if (info_.shell.version) {
    log::get(log_target)->info("Parsed shell version string: {}", *info_.shell.version);
  }
  // Works on a copy, so info_ keeps the category as reported. "Linux" becomes "linux" and gives
  // CaseSensitive; an absent category gives CaseInsensitive, as macOS and Windows do.
  auto category = info_.host_info.os_category;
  if (category) std::transform(category->begin(), category->end(), category->begin(), ::tolower);
  case_sensitivity_ = (!category || *category == "macos" || *category == "windows")
                          ? CommandCaseSensitivity::CaseInsensitive
                          : CommandCaseSensitivity::CaseSensitive;
}

std::optional<std::string> Session::alias_value(std::string_view name) const {
  // The map is keyed by std::string without transparent lookup, so the view has to be copied into
  // a string first.
  const auto it = info_.aliases.find(std::string{name});
  if (it == info_.aliases.end()) return std::nullopt;
  return it->second;
}

// Returns a shared empty set instead of null before the load, so callers can use the result
// unchecked. The set is const and shared, so a caller can read it after the lock is released.
std::shared_ptr<const std::unordered_set<std::string>> Session::external_commands() const {
  std::lock_guard lock(external_mutex_);
  if (!external_commands_) return std::make_shared<const std::unordered_set<std::string>>();
  return external_commands_;
}

bool Session::set_external_commands(std::unordered_set<std::string> names) const {
  std::lock_guard lock(external_mutex_);
  // Being set is what counts, not having content: an empty set also fills the cell, and later
  // writers get false and their names are discarded.
  if (external_commands_) return false;
  external_commands_ = std::make_shared<const std::unordered_set<std::string>>(std::move(names));
  return true;
}

// The check and the store happen under one lock, so two threads cannot both receive the promise.
// The shared future is kept before the promise leaves, which lets later callers wait on the same
// load.
Session::ExecutableNamesLoad Session::claim_executable_names_load() const {
  std::lock_guard lock(external_mutex_);
  if (executable_names_load_) return {*executable_names_load_, std::nullopt};
  std::promise<void> promise;
  executable_names_load_ = promise.get_future().share();
  return {*executable_names_load_, std::move(promise)};
}

// True from the moment the load is claimed and still true after it ended; it does not tell whether
// names have arrived.
bool Session::executable_names_load_started() const {
  std::lock_guard lock(external_mutex_);
  return executable_names_load_.has_value();
}

}  // namespace kivo::terminal::model::session
