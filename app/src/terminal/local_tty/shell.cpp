/*
 * Turns a shell choice into a runnable command, and a command into the record kept with a pane.
 * resolve_shell_path maps a ShellSelection to a ShellStarter, default_shell_for_distribution
 * replaces a starter that only names a WSL distribution, and command_for reduces the starter to
 * what is run. launch_data_for, to_json and launch_data_from_json carry the result to storage and
 * back. fallback_shell keeps its last search in function statics keyed by $SHELL, while the init
 * script text is fetched from the caller anew.
 */
#include "terminal/local_tty/shell.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include <nlohmann/json.hpp>

#include "log.h"
#include "terminal/shell/quote.h"
#include "util/windows_util.h"

namespace kivo::terminal::local_tty {

namespace {

constexpr std::string_view log_target = "kivo::terminal::local_tty::shell";

// These texts are the stored form of the type: to_json writes them and from_variant_name accepts
// nothing else, case included. Changing one makes records already saved with it unreadable.
std::string_view variant_name(ShellType type) {
  switch (type) {
    case ShellType::Zsh: return "Zsh";
    case ShellType::Bash: return "Bash";
    case ShellType::Fish: return "Fish";
    case ShellType::PowerShell: return "PowerShell";
  }
  return "Bash";
}

std::optional<ShellType> from_variant_name(std::string_view name) {
  for (auto type : {ShellType::Zsh, ShellType::Bash, ShellType::Fish, ShellType::PowerShell}) {
    if (variant_name(type) == name) return type;
  }
  return std::nullopt;
}

std::optional<std::string> login_shell_from_passwd() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system states no size, hence the fixed 16384 bytes. An entry that
  // does not fit makes the lookup fail, which ends as nullopt.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // Having no entry for the user is not an error to getpwuid_r: it returns 0 and leaves found
  // null, so both are tested.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
  if (!found->pw_shell || !*found->pw_shell) return std::nullopt;
  // Copied because pw_shell points into buffer, which ends with this function.
  return std::string(found->pw_shell);
}

}  // namespace

nlohmann::json to_json(const ShellLaunchData& data) {
  // The single outer key names the kind and its value holds the fields, the shape
  // launch_data_from_json insists on. A Wsl record for Ubuntu becomes {"WSL": {"distro":
  // "Ubuntu"}}.
  return std::visit(
      [](const auto& d) -> nlohmann::json {
        using D = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<D, launch_data::Executable>) {
          return {{"Executable",
                   {{"executable_path", d.executable_path.string()}, {"shell_type", variant_name(d.shell_type)}}}};
        } else if constexpr (std::is_same_v<D, launch_data::Wsl>) {
          return {{"WSL", {{"distro", d.distro}}}};
        } else {
          return {{"GitBash", {{"executable_path", d.executable_path.string()}}}};
        }
      },
      data);
}

std::optional<ShellLaunchData> launch_data_from_json(const nlohmann::json& json) {
  // With exactly one key there is no doubt which kind is meant, and begin() below is valid.
  if (!json.is_object() || json.size() != 1) return std::nullopt;
  const std::string key = json.begin().key();
  const nlohmann::json& value = json.begin().value();
  if (!value.is_object()) return std::nullopt;
  // A field that is missing and one that is not a string look the same to the callers: both reject
  // the whole record. Extra fields are ignored.
  auto text = [&](const char* field) -> std::optional<std::string> {
    auto it = value.find(field);
    if (it == value.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  if (key == "Executable") {
    auto path = text("executable_path");
    auto type = text("shell_type");
    if (!path || !type) return std::nullopt;
    auto shell_type = from_variant_name(*type);
    if (!shell_type) return std::nullopt;
    return launch_data::Executable{*path, *shell_type};
  }
  if (key == "WSL") {
    if (auto distro = text("distro")) return launch_data::Wsl{*distro};
    return std::nullopt;
  }
  if (key == "GitBash") {
    // Without a path this falls through to the final nullopt.
    if (auto path = text("executable_path")) return launch_data::GitBash{*path};
  }
  return std::nullopt;
}

// The shell type survives only for Executable; the GitBash and Wsl records have no field for it,
// and the arguments are dropped for each kind.
ShellLaunchData launch_data_for(const ShellCommand& command, ShellType shell_type) {
  return std::visit(
      [&](const auto& c) -> ShellLaunchData {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, shell_command::Executable>) {
          return launch_data::Executable{c.program, shell_type};
        } else if constexpr (std::is_same_v<C, shell_command::GitBash>) {
          return launch_data::GitBash{c.program};
        } else {
          return launch_data::Wsl{c.distribution};
        }
      },
      command);
}

std::vector<std::string> init_shell_args(const std::filesystem::path& program, ShellType type,
                                         std::string_view init_script) {
  const std::string path = program.string();
  switch (type) {
    case ShellType::Bash:
      // The script arrives rendered for single quotes; the path is quoted here, so neither can
      // end the word early.
      return {"-c", "exec -a bash " + quote_for_shell(ShellType::Bash, path) + " --rcfile <(echo '" +
                        std::string(init_script) + "')"};
    case ShellType::Fish:
      // The outer fish skips its configuration, since it lives only long enough to exec the login
      // fish that runs the script.
      return {"--no-config", "-c",
              "exec " + quote_for_shell(ShellType::Fish, path) + " --login --init-command '" +
                  std::string(init_script) + "'"};
    case ShellType::PowerShell:
      // No second shell here: the script is an argument of its own, so it needs no quoting, and
      // -NoExit keeps the session open after it has run.
      return {"-NoLogo", "-NoProfile", "-NoExit", "-Command", std::string(init_script)};
    case ShellType::Zsh:
      // The leading dash in the name -zsh marks a login shell, and --no-rcs skips the user's
      // start-up files. init_script is unused in this case.
      return {"-c", "exec -a -zsh " + quote_for_shell(ShellType::Zsh, path) + " -g --no-rcs"};
  }
  return {};
}

std::vector<std::string> git_bash_args() { return {"--noprofile", "--norc"}; }

// The login shell appears twice: as the program after --exec and inside the -c text of bash, fish
// and zsh, where it replaces itself. For Ubuntu and /bin/bash the list ends with --exec,
// /bin/bash, -c and the exec text.
std::vector<std::string> wsl_shell_args(std::string_view distribution, std::string_view login_shell,
                                        ShellType type, std::string_view init_script) {
  std::vector<std::string> args{"--distribution", std::string(distribution), "--shell-type", "standard",
                                "--exec", std::string(login_shell)};
  auto rest = init_shell_args(std::filesystem::path(login_shell), type, init_script);
  args.insert(args.end(), rest.begin(), rest.end());
  return args;
}

std::optional<std::pair<std::filesystem::path, ShellType>> shell_type_for_path(std::string_view name) {
  auto found = util::find_executable(name);
  if (!found) return std::nullopt;
  // The type comes from the file that was found, not from the name asked for.
  auto type = shell_type_from_program_name(found->filename().string());
  if (!type) return std::nullopt;
  return std::pair{*found, *type};
}

FallbackSearch search_fallback_shell(const std::vector<std::string>& candidates, std::size_t users_own) {
  FallbackSearch search;
  // With users_own at 0 the front candidate is one of the built-in names, not the user's shell.
  // Only the name is judged here: a known shell that is not installed is passed over below without
  // being reported.
  if (users_own > 0 && !candidates.empty() &&
      !shell_type_from_program_name(std::filesystem::path(candidates.front()).filename().string())) {
    search.unsupported_default = candidates.front();
  }
  for (const auto& candidate : candidates) {
    // The assignment is intended: a miss leaves found empty, so when no candidate fits the result
    // says so.
    if ((search.found = shell_type_for_path(candidate))) return search;
  }
  return search;
}

std::optional<shell_starter::Fallback> fallback_shell(const InitScriptSource& scripts) {
  // The file-system search runs once per value of $SHELL; the arguments are built per call
  // because the init script text is the caller's.
  static std::mutex mutex;
  static std::optional<std::string> searched_for;
  static FallbackSearch search;
  {
    std::lock_guard lock(mutex);
    const char* shell = std::getenv("SHELL");
    std::string key = shell ? shell : "";
    // searched_for starts as nullopt, which differs even from the empty key of an unset $SHELL, so
    // the first call does search. A search that found nothing is remembered too, until $SHELL
    // changes.
    if (searched_for != key) {
      searched_for = key;
      // $SHELL first: it is the user's choice where the account's entry cannot be changed.
      std::vector<std::string> candidates;
      if (!key.empty()) candidates.push_back(key);
      if (auto login = login_shell_from_passwd()) candidates.push_back(*login);
      // Counted before the built-in names join the list: 2 with both $SHELL and an account entry,
      // 0 with neither.
      const std::size_t users_own = candidates.size();
      for (const char* name : {"bash", "zsh", "fish"}) candidates.emplace_back(name);
      search = search_fallback_shell(candidates, users_own);
      if (!search.found)
        log::get(log_target)->warn("Did not find valid binaries when attempting to load fallback shell (no bash, zsh or fish).");
    }
  }
  if (!search.found) return std::nullopt;
  const auto& [program, type] = *search.found;
  return shell_starter::Fallback{program, init_shell_args(program, type, scripts(type)), type, search.unsupported_default};
}

std::expected<std::optional<ShellStarter>, std::string> resolve_shell_path(const ShellSelection& selection,
                                                                           const InitScriptSource& scripts) {
  using Result = std::expected<std::optional<ShellStarter>, std::string>;
  return std::visit(
      [&](const auto& s) -> Result {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, shell_selection::Default>) {
          if (const char* forced = std::getenv("KIVO_SHELL_PATH")) {
            auto resolved = shell_type_for_path(forced);
            // A set variable that cannot be resolved is an error and does not fall back, so the
            // search below runs only when it is unset.
            if (!resolved) return std::unexpected("Cannot spawn shell; $KIVO_SHELL_PATH is invalid: " + std::string(forced));
            return ShellStarter(shell_starter::ShellPathOverride{
                resolved->first, init_shell_args(resolved->first, resolved->second, scripts(resolved->second)),
                resolved->second});
          }
          if (auto fallback = fallback_shell(scripts)) return ShellStarter(*fallback);
          // An empty optional inside a successful result: nothing was found, which callers must
          // tell apart from an error.
          return std::optional<ShellStarter>();
        } else if constexpr (std::is_same_v<S, shell_selection::GitBash>) {
          return ShellStarter(shell_starter::Direct{shell_command::GitBash{s.path, git_bash_args()}, ShellType::Bash});
        } else if constexpr (std::is_same_v<S, shell_selection::Wsl>) {
          // Only the distribution is known at this point; default_shell_for_distribution has to
          // settle it before there is a shell to run.
          return ShellStarter(shell_starter::WslDistribution{s.distribution});
        } else {
          // The path is taken as given, without looking for the file.
          return ShellStarter(shell_starter::Direct{
              shell_command::Executable{s.path, init_shell_args(s.path, s.shell_type, scripts(s.shell_type))},
              s.shell_type});
        }
      },
      selection);
}

// Other starters pass through unchanged. After this call the result is no longer a
// WslDistribution: it is the fallback, or nullopt when there is none.
std::optional<ShellStarter> default_shell_for_distribution(ShellStarter starter, const InitScriptSource& scripts) {
  if (!std::holds_alternative<shell_starter::WslDistribution>(starter)) return starter;
  log::get(log_target)->error("error finding wsl.exe: WSL is not available on this platform");
  if (auto fallback = fallback_shell(scripts)) return ShellStarter(*fallback);
  return std::nullopt;
}

std::pair<bool, std::string> shell_path_for_host(const ShellStarter& starter) {
  auto name_for = [](ShellType type) -> std::string {
    return type == ShellType::PowerShell ? "PowerShell Core" : std::string(short_name(type));
  };
  return std::visit(
      [&](const auto& s) -> std::pair<bool, std::string> {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, shell_starter::WslDistribution>) {
          return {false, s.distribution};
        } else if constexpr (std::is_same_v<S, shell_starter::Direct>) {
          // Tested before the shell type, because resolve_shell_path gives Git Bash the type Bash
          // and it would otherwise be shown as plain bash.
          if (std::holds_alternative<shell_command::GitBash>(s.command)) return {true, "Git Bash"};
          if (auto* wsl = std::get_if<shell_command::Wsl>(&s.command)) return {true, wsl->distribution};
          return {true, name_for(s.shell_type)};
        } else {
          return {true, name_for(s.shell_type)};
        }
      },
      starter);
}

ShellCommand command_for(const ShellStarter& starter) {
  return std::visit(
      [](const auto& s) -> ShellCommand {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, shell_starter::Direct>) {
          return s.command;
        } else if constexpr (std::is_same_v<S, shell_starter::WslDistribution>) {
          // The login shell and arguments stay empty because an unsettled distribution has none
          // yet.
          return shell_command::Wsl{"", {}, s.distribution};
        } else {
          // Serves both ShellPathOverride and Fallback, which share the members program and args.
          return shell_command::Executable{s.program, s.args};
        }
      },
      starter);
}

}  // namespace kivo::terminal::local_tty
