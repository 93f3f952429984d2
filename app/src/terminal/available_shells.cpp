/*
 * Finds the installed shells and gives them names for a chooser. The `AvailableShells` constructor
 * either searches the PATH directories and the listed shells file for every match, or, without the
 * shell selector, resolves one shell per known name. It then counts the display names, and
 * `unique_display_name` uses those counts to add a path or command only where a name occurs more
 * than once. The counts must therefore be taken after the list is complete.
 */
#include "terminal/available_shells.h"

#include <fstream>
#include <set>

#include "terminal/local_tty/shell.h"
#include "util/windows_util.h"

namespace kivo::terminal::available_shells {

namespace {

// Search order of the programs; PowerShell first, as the choosers list it first.
constexpr std::pair<std::string_view, ShellType> programs[] = {
    {"pwsh", ShellType::PowerShell}, {"bash", ShellType::Bash}, {"zsh", ShellType::Zsh}, {"fish", ShellType::Fish}};

// Resolving symlinks gives one file one path, which the duplicate check relies on. A path that
// cannot be resolved comes back as given and is left to the caller's executable test.
std::filesystem::path canonical_or_joined(const std::filesystem::path& path) {
  std::error_code ec;
  auto canonical = std::filesystem::canonical(path, ec);
  return ec ? path : canonical;
}

// Blank lines and lines starting with # are skipped, and surrounding blanks and a trailing
// carriage return are cut off. A file that cannot be opened gives no entries.
std::vector<std::filesystem::path> etc_shells_entries(const std::filesystem::path& file) {
  std::vector<std::filesystem::path> entries;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    auto end = line.find_last_not_of(" \t\r");
    entries.emplace_back(line.substr(start, end - start + 1));
  }
  return entries;
}

}  // namespace

std::string display_name(const ShellChoice& choice) {
  return std::visit(
      [](const auto& c) -> std::string {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, choice::SystemDefault>) {
          return "Default";
        } else if constexpr (std::is_same_v<C, choice::KnownLocal>) {
          // The names are matched against the command exactly, not against the path; a command
          // that is not listed is shown as it stands.
          const auto& command = c.config.command;
          if (command == "zsh") return "Zsh";
          if (command == "bash") return "Bash";
          if (command == "fish") return "Fish";
          if (command == "pwsh" || command == "pwsh.exe") return "PowerShell";
          if (command == "powershell" || command == "powershell.exe") return "Windows PowerShell";
          return command;
        } else if constexpr (std::is_same_v<C, choice::Wsl>) {
          return c.distro;
        } else if constexpr (std::is_same_v<C, choice::GitBash>) {
          return "Git Bash";
        } else {
          return "Custom";
        }
      },
      choice);
}

std::optional<LocalConfig> resolve_named_shell(std::string_view name) {
  auto found = local_tty::shell_type_for_path(name);
  if (!found) return std::nullopt;
  return LocalConfig{std::string(name), found->first, found->second};
}

AvailableShells::AvailableShells(const DetectionInput& input) {
  if (input.shell_selector) {
    auto dirs = util::path_directories(input.path_value);
    auto listed = etc_shells_entries(input.etc_shells);
    for (auto [name, type] : programs) {
      std::vector<std::filesystem::path> candidates;
      for (const auto& dir : dirs) candidates.push_back(canonical_or_joined(dir / name));
      // PATH matches come before the listed ones, so they lead within a program. The name is
      // compared before symlinks are resolved, so an entry counts by its listed name even if its
      // target is called something else.
      for (const auto& entry : listed) {
        if (entry.filename() == name) candidates.push_back(canonical_or_joined(entry));
      }
      std::set<std::filesystem::path> kept;
      for (const auto& candidate : candidates) {
        // If /bin links to /usr/bin, then /bin/bash and /usr/bin/bash both resolve to
        // /usr/bin/bash and only the first is kept. The set is made afresh for each program, so
        // one file found under two program names is listed under both.
        if (!util::is_executable_file(candidate) || !kept.insert(candidate).second) continue;
        shells_.push_back({"local:" + candidate.string(), std::make_shared<const ShellChoice>(
                                                              choice::KnownLocal{{std::string(name), candidate, type}})});
      }
    }
  } else {
    // This branch gives at most one entry per name, without an id, and in its own order with pwsh
    // last.
    for (auto name : {"zsh", "bash", "fish", "pwsh"}) {
      if (auto config = resolve_named_shell(name)) {
        shells_.push_back({std::nullopt, std::make_shared<const ShellChoice>(choice::KnownLocal{*config})});
      }
    }
  }
  for (const auto& shell : shells_) ++display_name_counts_[display_name(*shell.choice)];
}

std::size_t AvailableShells::display_name_count(const std::string& name) const {
  // Looked up with `find`, because indexing the map would insert missing names and is not possible
  // in a const method.
  auto it = display_name_counts_.find(name);
  return it == display_name_counts_.end() ? 0 : it->second;
}

std::string AvailableShells::unique_display_name(const AvailableShell& shell) const {
  auto name = display_name(*shell.choice);
  // With two Bash entries each becomes "Bash (path)", while a lone one stays "Bash". A shell
  // outside the list, whose name counts 0, also keeps its plain name.
  if (display_name_count(name) < 2) return name;
  return std::visit(
      [&](const auto& c) -> std::string {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, choice::KnownLocal> || std::is_same_v<C, choice::GitBash>) {
          return name + " (" + c.config.executable_path.string() + ")";
        } else if constexpr (std::is_same_v<C, choice::Wsl>) {
          return c.distro;
        } else if constexpr (std::is_same_v<C, choice::Custom>) {
          return "Custom (" + c.config.command + ")";
        } else {
          return name;
        }
      },
      *shell.choice);
}

// The first match in list order wins, and the shell type decides rather than the name, so a custom
// shell of PowerShell type counts too. Other kinds of choice leave `config` null and are passed
// over.
std::optional<std::filesystem::path> first_powershell_path(const AvailableShells& shells) {
  for (const auto& shell : shells.shells()) {
    const LocalConfig* config = nullptr;
    if (auto* known = std::get_if<choice::KnownLocal>(shell.choice.get())) config = &known->config;
    if (auto* custom = std::get_if<choice::Custom>(shell.choice.get())) config = &custom->config;
    if (config && config->shell_type == ShellType::PowerShell) return config->executable_path;
  }
  return std::nullopt;
}

}  // namespace kivo::terminal::available_shells
