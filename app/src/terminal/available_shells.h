// The shells installed on this machine, detected once at start-up: bash, zsh, fish and pwsh
// found in the PATH directories and in /etc/shells. WSL distributions and Git Bash do not exist
// here; their choices are kept so stored selections still read.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "terminal/shell/shell_type.h"

namespace kivo::terminal::available_shells {

struct LocalConfig {
  std::string command;  // the program name searched for
  std::filesystem::path executable_path;
  ShellType shell_type;
  bool operator==(const LocalConfig&) const = default;
};

namespace choice {
struct SystemDefault {};
struct KnownLocal {
  LocalConfig config;
};
struct Wsl {
  std::string distro;
};
struct GitBash {
  LocalConfig config;
};
struct Custom {
  LocalConfig config;
};
}  // namespace choice
using ShellChoice = std::variant<choice::SystemDefault, choice::KnownLocal, choice::Wsl, choice::GitBash, choice::Custom>;

struct AvailableShell {
  std::optional<std::string> id;  // "local:" + path
  std::shared_ptr<const ShellChoice> choice;
};

std::string display_name(const ShellChoice& choice);

struct DetectionInput {
  std::string path_value;                        // $PATH
  std::filesystem::path etc_shells = "/etc/shells";
  bool shell_selector = true;                    // feature flag ShellSelector
};

class AvailableShells {
 public:
  explicit AvailableShells(const DetectionInput& input);

  const std::vector<AvailableShell>& shells() const { return shells_; }
  std::size_t display_name_count(const std::string& name) const;
  // The name shown in choosers: the display name, with the path when several entries share it.
  std::string unique_display_name(const AvailableShell& shell) const;

 private:
  std::vector<AvailableShell> shells_;
  std::unordered_map<std::string, std::size_t> display_name_counts_;
};

// The executable of the first PowerShell among the detected shells (what Git Bash sessions use
// for PowerShell-typed commands).
std::optional<std::filesystem::path> first_powershell_path(const AvailableShells& shells);

// A startup-shell name ("bash", "zsh", "fish", "pwsh" or a path) located on PATH.
std::optional<LocalConfig> resolve_named_shell(std::string_view name);

}  // namespace kivo::terminal::available_shells
