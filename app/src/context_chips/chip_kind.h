// The chip kinds of the built-in prompt and what each one is: its title, how its value and its
// on-click values are produced, when it refreshes, and whether it matters to the typed command.
//
// The kind itself is the saved prompt's `ContextChipKind` (settings/saved_prompt.h), so that the
// setting, the snapshots and the live prompt key their chips alike. Pure; any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "settings/saved_prompt.h"
#include "terminal/shell/shell_type.h"

namespace kivo::context_chips {

using settings::ContextChipKind;
using ChipKind = ContextChipKind::Kind;
using terminal::ShellType;

inline ContextChipKind chip(ChipKind kind) { return ContextChipKind{kind, {}}; }

struct ContextChipKindHash {
  std::size_t operator()(const ContextChipKind& k) const noexcept {
    const std::size_t h = static_cast<std::size_t>(k.kind);
    return k.kind == ChipKind::Custom ? h ^ (std::hash<std::string>{}(k.title) << 1) : h;
  }
};

// "WorkingDirectory"; a custom chip as `Custom { title: "..." }`.
std::string debug_text(const ContextChipKind& kind);
std::string_view debug_text(ShellType shell);  // "Zsh", "Bash", "Fish", "PowerShell"

// What a local chip reads: the prompt's context and, when the session is known, its record.
struct ChipSessionRecord {
  std::string user;
  std::string hostname;
  bool remote = false;
  std::optional<std::string> home_directory;
};
struct ChipValueContext {
  std::optional<std::string> working_directory;
  std::optional<std::string> git_branch;
  std::optional<std::string> virtual_environment;
  std::optional<std::string> conda_environment;
  const ChipSessionRecord* session = nullptr;
};

using LocalGenerator = std::function<std::optional<std::string>(const ChipValueContext&)>;

struct ShellCommandGenerator {
  std::vector<std::string> required_executables;
  // One text for every shell, or one per supported shell.
  std::variant<std::string, std::map<ShellType, std::string>> command;
  // The text for `shell`; none when the chip does not support it.
  std::optional<std::string> command_for(ShellType shell) const;
};

using ChipGenerator = std::variant<LocalGenerator, ShellCommandGenerator>;

namespace chip_refresh {
struct OnPromptContext {};
struct Periodic {
  std::chrono::seconds interval{0};
};
struct WatchPath {
  std::string path;
};
}  // namespace chip_refresh
using ChipRefresh = std::variant<chip_refresh::OnPromptContext, chip_refresh::Periodic, chip_refresh::WatchPath>;

struct ContextChip {
  std::string title;
  ChipGenerator value;
  std::optional<ChipGenerator> on_click;
  ChipRefresh refresh;
};

// The definition of a kind; none for `Custom`, which is logged.
std::optional<ContextChip> to_chip(const ContextChipKind& kind);

// Only the Kubernetes chip depends on the typed command: its first word (or an alias of it, one
// level) must be a Kubernetes tool. Allocation-free.
bool is_relevant_to_command(const ContextChipKind& kind, std::string_view command,
                            const std::unordered_map<std::string, std::string>& aliases);

// The chip as plain text: "git:(main)", "±3", "⎈ prod", "svn:(trunk)"; others their value.
std::string chip_text(const ContextChipKind& kind, std::string_view value);

// A chip's computed state as snapshots, the display and shared-session peers carry it.
struct ChipResult {
  ContextChipKind kind;
  std::optional<std::string> value;
  std::vector<std::string> on_click_values;
  friend bool operator==(const ChipResult&, const ChipResult&) = default;
};
// `ChipResult { kind: ShellGitBranch, value: Some("main"), on_click_values: ["main"] }`.
std::string debug_text(const ChipResult& result);

}  // namespace kivo::context_chips
