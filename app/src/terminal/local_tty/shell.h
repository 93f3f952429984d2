// Which shell a session starts, with which arguments, and how the pane remembers it.
//
// The user's startup-shell choice (reduced to a `ShellSelection`) becomes a `ShellStarter`.
// The default is, in order: the program named by KIVO_SHELL_PATH; the user's login shell (the
// password database, else $SHELL); bash, zsh, fish found on PATH. Runs on the UI thread; the
// fallback search happens once per process.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "terminal/local_tty/spawn_options.h"
#include "terminal/shell/shell_type.h"

namespace kivo::terminal::local_tty {

namespace shell_selection {
struct Default {};
struct Executable {
  std::filesystem::path path;
  ShellType shell_type;
};
struct GitBash {
  std::filesystem::path path;
};
struct Wsl {
  std::string distribution;
};
}  // namespace shell_selection
using ShellSelection =
    std::variant<shell_selection::Default, shell_selection::Executable, shell_selection::GitBash, shell_selection::Wsl>;

namespace shell_starter {
struct Direct {
  ShellCommand command;
  ShellType shell_type;
};
struct ShellPathOverride {
  std::filesystem::path program;
  std::vector<std::string> args;
  ShellType shell_type;
};
struct Fallback {
  std::filesystem::path program;
  std::vector<std::string> args;
  ShellType shell_type;
  // The user's own shell when it is none that runs here, so that this one stands in for it.
  std::optional<std::string> unsupported_default = {};
};
struct WslDistribution {
  std::string distribution;
};
}  // namespace shell_starter
using ShellStarter = std::variant<shell_starter::Direct, shell_starter::ShellPathOverride,
                                  shell_starter::Fallback, shell_starter::WslDistribution>;

// The text of the init script for a shell (rendered for use inside single quotes for bash and
// fish); zsh gets none in its arguments.
using InitScriptSource = std::function<std::string(ShellType)>;

// How a pane's shell was launched; stored with the pane under "shell_launch_data".
namespace launch_data {
struct Executable {
  std::filesystem::path executable_path;
  ShellType shell_type;
  bool operator==(const Executable&) const = default;
};
struct Wsl {
  std::string distro;
  bool operator==(const Wsl&) const = default;
};
struct GitBash {
  std::filesystem::path executable_path;
  bool operator==(const GitBash&) const = default;
};
}  // namespace launch_data
using ShellLaunchData = std::variant<launch_data::Executable, launch_data::Wsl, launch_data::GitBash>;

nlohmann::json to_json(const ShellLaunchData& data);
std::optional<ShellLaunchData> launch_data_from_json(const nlohmann::json& json);
ShellLaunchData launch_data_for(const ShellCommand& command, ShellType shell_type);

// Fails only for a KIVO_SHELL_PATH that names no known shell; nullopt when nothing was found.
std::expected<std::optional<ShellStarter>, std::string> resolve_shell_path(const ShellSelection& selection,
                                                                           const InitScriptSource& scripts);

std::optional<shell_starter::Fallback> fallback_shell(const InitScriptSource& scripts);

// The shell a session runs when none was chosen: the first of `candidates` that is found and
// known; the user's own come first (`users_own` of them: $SHELL, then the account's). The first
// of those, when its name is no shell that runs here, is reported as the unsupported default.
struct FallbackSearch {
  std::optional<std::pair<std::filesystem::path, ShellType>> found;
  std::optional<std::string> unsupported_default;
};
FallbackSearch search_fallback_shell(const std::vector<std::string>& candidates, std::size_t users_own);

// Locates `name` (see util::find_executable) and recognises its file name.
std::optional<std::pair<std::filesystem::path, ShellType>> shell_type_for_path(std::string_view name);

// Arguments that make shell `program` replace itself with an instance that sources the init
// script instead of the user's start-up files. The program path is quoted for the shell.
std::vector<std::string> init_shell_args(const std::filesystem::path& program, ShellType type,
                                         std::string_view init_script);

std::vector<std::string> git_bash_args();
std::vector<std::string> wsl_shell_args(std::string_view distribution, std::string_view login_shell,
                                        ShellType type, std::string_view init_script);

// Settles a WSL distribution's login shell; there is no WSL here, so this is the fallback.
std::optional<ShellStarter> default_shell_for_distribution(ShellStarter starter, const InitScriptSource& scripts);

// (not-WSL flag, the name under which the shell is shown).
std::pair<bool, std::string> shell_path_for_host(const ShellStarter& starter);

// The command a starter runs.
ShellCommand command_for(const ShellStarter& starter);

}  // namespace kivo::terminal::local_tty
