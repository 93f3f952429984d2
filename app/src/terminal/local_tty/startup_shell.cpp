/*
 * Picks the shell for a new session from the detected list and the saved setting, then reduces it
 * to what the launcher needs. resolve_startup_shell matches its inputs against the list through
 * lookup and first_of and answers with an AvailableShell, using the system default where nothing
 * fits. selection_for turns the choice inside into a ShellSelection. No state is kept between
 * calls.
 */
#include "terminal/local_tty/startup_shell.h"

#include <array>
#include <string_view>

#include "text/utf8.h"

namespace kivo::terminal::local_tty {

namespace {

namespace choice = available_shells::choice;
using available_shells::AvailableShell;
using available_shells::ShellChoice;

AvailableShell system_default() { return {std::nullopt, std::make_shared<const ShellChoice>(choice::SystemDefault{})}; }

// Component-wise path equality, as the platform compares paths.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) { return a.compare(b) == 0; }

// Considers only entries whose choice holds a C, in list order, so the earliest match wins. The
// entry is returned as a copy; nullopt means no match.
template <class C, class Matches>
std::optional<AvailableShell> first_of(const available_shells::AvailableShells& shells, Matches&& matches) {
  for (const AvailableShell& shell : shells.shells()) {
    if (const auto* c = std::get_if<C>(shell.choice.get()); c && matches(*c)) return shell;
  }
  return std::nullopt;
}

std::optional<AvailableShell> lookup(const available_shells::AvailableShells& shells, const NewSessionShell& value) {
  return std::visit(
      [&](const auto& v) -> std::optional<AvailableShell> {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, new_session_shell::SystemDefault>) {
          return first_of<choice::SystemDefault>(shells, [](const auto&) { return true; });
        } else if constexpr (std::is_same_v<V, new_session_shell::Executable>) {
          return first_of<choice::KnownLocal>(shells, [&](const auto& c) { return same_path(c.config.executable_path, v.path); });
        } else if constexpr (std::is_same_v<V, new_session_shell::GitBash>) {
          return first_of<choice::GitBash>(shells, [&](const auto& c) { return same_path(c.config.executable_path, v.path); });
        } else if constexpr (std::is_same_v<V, new_session_shell::Wsl>) {
          // Distribution names must match exactly, case included, unlike the path comparisons
          // around it.
          return first_of<choice::Wsl>(shells, [&](const auto& c) { return c.distro == v.distribution; });
        } else {
          return first_of<choice::Custom>(shells, [&](const auto& c) { return same_path(c.config.executable_path, v.path); });
        }
      },
      value);
}

}  // namespace

AvailableShell resolve_startup_shell(const available_shells::AvailableShells& shells,
                                     const std::optional<NewSessionShell>& new_session,
                                     const std::optional<std::string>& startup) {
  // A choice made for this session outranks the startup setting, even when it is not in the list:
  // the result is then the system default, not the setting.
  if (new_session) return lookup(shells, *new_session).value_or(system_default());
  if (!startup) return system_default();
  // Only these exact texts count as names. "Bash" or "/bin/bash" matches none of them and is
  // handled as a path below.
  for (std::string_view name : std::array<std::string_view, 4>{"bash", "fish", "zsh", "pwsh"}) {
    if (*startup != name) continue;
    auto named = first_of<choice::KnownLocal>(shells, [&](const auto& c) { return c.config.command == name; });
    if (!named) return system_default();
    const auto& config = std::get<choice::KnownLocal>(*named->choice).config;
    // The name is settled to a path and looked up again, so the result is the first KnownLocal
    // entry with that path.
    return lookup(shells, new_session_shell::Executable{config.executable_path}).value_or(system_default());
  }
  // Any other text is a custom path, taken as it stands.
  if (startup->empty() || !kivo::text::is_valid_utf8(*startup)) return system_default();
  const std::filesystem::path path(*startup);
  // A file name that is not recognised is treated as Bash, which decides the arguments it is later
  // started with.
  const ShellType type = shell_type_from_program_name(path.filename().string()).value_or(ShellType::Bash);
  choice::Custom custom{available_shells::LocalConfig{path.filename().string(), path, type}};
  return {std::nullopt, std::make_shared<const ShellChoice>(std::move(custom))};
}

ShellSelection selection_for(const ShellChoice& shell) {
  return std::visit(
      [](const auto& c) -> ShellSelection {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, choice::SystemDefault>) {
          return shell_selection::Default{};
        } else if constexpr (std::is_same_v<C, choice::Wsl>) {
          return shell_selection::Wsl{c.distro};
        } else if constexpr (std::is_same_v<C, choice::GitBash>) {
          return shell_selection::GitBash{c.config.executable_path};
        } else {
          // KnownLocal and Custom both end here, as each carries a config with path and type.
          return shell_selection::Executable{c.config.executable_path, c.config.shell_type};
        }
      },
      shell);
}

}  // namespace kivo::terminal::local_tty
