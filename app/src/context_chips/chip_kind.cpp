/*
 * Describes the built-in prompt chips and turns their values into text. to_chip pairs a title with
 * a generator and a refresh rule: a local generator computes the value in-process from a
 * ChipValueContext, while a shell generator only carries command texts, which command_for picks by
 * shell flavour and the caller runs. The git and svn texts are built so that "nothing to show"
 * ends as a failed or blank command, which chip_value_from turns into no value.
 * is_relevant_to_command judges the typed command, and chip_text decorates a finished value. The
 * only state kept between calls is the locale in local_time.
 */
#include "context_chips/chip_kind.h"

#include <array>
#include <ctime>
#include <locale.h>

#include "log.h"
#include "path/home.h"
#include "text/debug_quote.h"

namespace kivo::context_chips {
namespace {

using namespace std::chrono_literals;

// The repository's own programs never run for a chip: no file-system monitor, no hooks.
constexpr std::string_view git = "git -c core.fsmonitor= -c core.hooksPath=/dev/null";

// The assignment prefix holds for one command, so in a chain such as `a || b` each part needs its
// own posix_git. With optional locks off, a background `git status` does not take the index lock
// and cannot get in the way of a git command the user runs meanwhile. `args` goes in as shell
// text; nothing is quoted here.
std::string posix_git(std::string_view args) { return "GIT_OPTIONAL_LOCKS=0 " + std::string(git) + " " + std::string(args); }

// Sets GIT_OPTIONAL_LOCKS for the command only, and turns a failure inside into a thrown error.
std::string powershell_git(std::string_view command) {
  // `$?` has to be read first in the finally block, because the next statement already sets it
  // anew. The old variable is put back before the throw, so it is restored on failure too.
  return "$gitOptionalLocks = $env:GIT_OPTIONAL_LOCKS; $env:GIT_OPTIONAL_LOCKS = 0; try { " + std::string(command) +
         " } finally { $success = $?; $exitCode = $LASTEXITCODE; $env:GIT_OPTIONAL_LOCKS = $gitOptionalLocks; "
         "if ($exitCode -ne 0 -or -not $success) { throw } }";
}

// One text serves zsh, bash and fish, so it may use only syntax all three share, such as `||` and
// `2>`. Arithmetic like `(( ))` needs a separate fish entry, as in git_dirty_files.
std::map<ShellType, std::string> same_for_posix(std::string posix, std::string powershell) {
  // Braced initializers are evaluated left to right: posix is copied twice before the fish entry
  // moves from it, so the moving entry must stay behind the copies.
  return {{ShellType::Zsh, posix}, {ShellType::Bash, posix}, {ShellType::Fish, std::move(posix)},
          {ShellType::PowerShell, std::move(powershell)}};
}

// On a branch, symbolic-ref prints its short name, such as `main`. On a detached HEAD it fails and
// rev-parse gives the abbreviated commit hash instead. Outside a repository both fail, which
// leaves the chip without a value.
ShellCommandGenerator git_branch() {
  const std::string g(git);
  return {{"git"},
          same_for_posix(posix_git("symbolic-ref --short HEAD 2> /dev/null") + " || " +
                             posix_git("rev-parse --short HEAD 2> /dev/null"),
                         powershell_git(g + " symbolic-ref --short HEAD  2>$null; if ($? -eq $false) { " + g +
                                        " rev-parse --short HEAD 2>$null; }"))};
}

ShellCommandGenerator git_branches() {
  // Locks are turned off by git's own option here, not by the environment variable, because the
  // same text also goes to PowerShell, which has no `VAR=value command` form. The newest commit
  // comes first, an order clean_git_branches keeps within its groups.
  const std::string text = "git --no-optional-locks -c core.fsmonitor= -c core.hooksPath=/dev/null branch --no-color "
                           "--sort=-committerdate";
  return {{"git"}, same_for_posix(text, text)};
}

ShellCommandGenerator git_dirty_files() {
  const std::string status = posix_git("status --porcelain=2");
  // wc may pad its number with blanks, and the arithmetic expansion strips them: `       3`
  // becomes `3`. With a count of 0 the `(( ))` test fails and nothing is printed, so a tree
  // without changes has no value instead of a `±0`.
  const std::string posix = "count=$(" + status + " | wc -l) && (( $count > 0 )) && echo $(( $count ))";
  return {{"git"},
          std::map<ShellType, std::string>{
              {ShellType::Zsh, posix},
              {ShellType::Bash, posix},
              {ShellType::Fish, "set count (" + status + " | wc -l) && test $count -gt 0 && string trim $count || true"},
              {ShellType::PowerShell,
               powershell_git(std::string(git) + " status --porcelain=2 | Measure-Object -line | where {$_.Lines -gt 0 } | "
                                                 "foreach { $_.Lines }")}}};
}

// The "branch" is the last component of the working copy's root folder: a root of /home/me/trunk
// gives `trunk`. The repository URL plays no part. Outside a working copy, bash and zsh print a
// blank line, which counts as no value.
ShellCommandGenerator svn_branch() {
  // The root stays one word whatever it holds (fish never splits a substitution at blanks).
  return {{"svn"},
          std::map<ShellType, std::string>{
              {ShellType::Zsh, "basename -- \"$(svn info --show-item wc-root)\""},
              {ShellType::Bash, "basename -- \"$(svn info --show-item wc-root)\""},
              {ShellType::Fish, "basename -- (svn info --show-item wc-root)"},
              {ShellType::PowerShell, "svn info --show-item wc-root | Split-Path -Leaf"}}};
}

// Counts like git_dirty_files. At 0 the fish text ends in a failed test, where the git one ends in
// `|| true` with no output; chip_value_from gives no value for either.
ShellCommandGenerator svn_dirty_items() {
  const std::string posix = "count=$(svn status | wc -l) && (( $count > 0 )) && echo $(( $count ))";
  return {{"svn"},
          std::map<ShellType, std::string>{
              {ShellType::Zsh, posix},
              {ShellType::Bash, posix},
              {ShellType::Fish, "set count (svn status | wc -l) && test $count -gt 0 && string trim $count"},
              {ShellType::PowerShell, "svn status | Measure-Object -line | where {$_.Lines -gt 0 } | foreach { $_.Lines }"}}};
}

// Local time in English names, whatever the process's locale.
std::optional<std::string> local_time(const char* format) {
  // Created on the first call and kept for the life of the process; the language makes this
  // initialization thread-safe. Should newlocale fail, the plain strftime below still gives a
  // time, in the process's locale.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return std::nullopt;
  char buffer[64];
  const std::size_t n = c_locale ? strftime_l(buffer, sizeof buffer, format, &local, c_locale)
                                 : std::strftime(buffer, sizeof buffer, format, &local);
  // strftime returns 0 when the text does not fit, and the buffer's content is then unspecified.
  // The formats used here stay far below 64 bytes: "Tue Mar 05 2024" takes 15.
  if (n == 0) return std::nullopt;
  return std::string(buffer, n);
}

LocalGenerator constant(std::string text) {
  return [text = std::move(text)](const ChipValueContext&) -> std::optional<std::string> { return text; };
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point at `i` and its length; a malformed byte counts as one non-space character.
std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t i) {
  // `i` must lie inside `s`; the loops in is_relevant_to_command check that before each call.
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  // A stray continuation byte or a sequence cut off by the end advances by one, so a caller's loop
  // keeps moving and no byte past the end is read.
  if (len == 0 || i + len > s.size()) return {0xFFFD, 1};
  if (len == 1) return {b, 1};
  // The mask keeps the lead byte's payload bits. For E2 80 83 the length is 3 and the mask 0x0F,
  // which leaves 0x2; the two following bytes add six bits each, giving 0x2003, a Unicode space.
  char32_t c = b & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return {c, len};
}

constexpr std::array<std::string_view, 20> kubernetes_tools = {
    "oc",      "k9s",     "helm",    "flux",     "etcd",     "stern",    "cmctl",    "kubens",   "kogito",   "kubent",
    "kubectl", "kubectx", "fluxctl", "fubectl",  "istioctl", "helmfile", "kubeseal", "skaffold", "sparkctl", "kubecolor"};

// Compares the whole word, case included: `kubectl` matches, `/usr/bin/kubectl` does not.
bool is_kubernetes_tool(std::string_view word) {
  for (std::string_view tool : kubernetes_tools) {
    if (tool.size() == word.size() && tool == word) return true;
  }
  return false;
}

}  // namespace

std::string debug_text(const ContextChipKind& kind) {
  if (kind.kind == ChipKind::Custom) return "Custom { title: " + text::debug_quoted(kind.title) + " }";
  // The enum's value is the index, so `names` must list the kinds in the order of the enum.
  return std::string(ContextChipKind::names[static_cast<std::size_t>(kind.kind)]);
}

std::string_view debug_text(ShellType shell) {
  switch (shell) {
    case ShellType::Zsh: return "Zsh";
    case ShellType::Bash: return "Bash";
    case ShellType::Fish: return "Fish";
    case ShellType::PowerShell: return "PowerShell";
  }
  return "Bash";
}

// A single text answers for every shell, a map only for the shells it lists. None makes
// start_command log the gap and run nothing.
std::optional<std::string> ShellCommandGenerator::command_for(ShellType shell) const {
  if (const auto* universal = std::get_if<std::string>(&command)) return *universal;
  const auto& per_shell = std::get<std::map<ShellType, std::string>>(command);
  const auto it = per_shell.find(shell);
  if (it == per_shell.end()) return std::nullopt;
  return it->second;
}

// Builds a fresh definition on every call, so a caller may keep it or move from it. A kind without
// a case here falls through to the last return and is treated as undefined by update_chip_values.
std::optional<ContextChip> to_chip(const ContextChipKind& kind) {
  using chip_refresh::OnPromptContext;
  using chip_refresh::Periodic;
  switch (kind.kind) {
    case ChipKind::WorkingDirectory:
      return ContextChip{"Working Directory",
                         LocalGenerator([](const ChipValueContext& c) -> std::optional<std::string> {
                           if (!c.working_directory) return std::nullopt;
                           std::optional<std::string_view> home;
                           // The view points into the session's record, which has to stay alive
                           // during the call; run_generators passes the one held by its context.
                           if (c.session && c.session->home_directory) home = *c.session->home_directory;
                           return path::strip_home(*c.working_directory, home);
                         }),
                         std::nullopt, OnPromptContext{}};
    case ChipKind::Username:
      return ContextChip{"User", LocalGenerator([](const ChipValueContext& c) -> std::optional<std::string> {
                           if (!c.session) return std::nullopt;
                           return c.session->user;
                         }),
                         std::nullopt, OnPromptContext{}};
    case ChipKind::Hostname:
      return ContextChip{"Host", LocalGenerator([](const ChipValueContext& c) -> std::optional<std::string> {
                           if (!c.session) return std::nullopt;
                           return c.session->hostname;
                         }),
                         std::nullopt, OnPromptContext{}};
    case ChipKind::RemoteLogin:
      return ContextChip{"Remote Login", LocalGenerator([](const ChipValueContext& c) -> std::optional<std::string> {
                           // A local session has no login to show, so the chip drops out of the
                           // prompt; a remote one gives text such as `ana@build`.
                           if (!c.session || !c.session->remote) return std::nullopt;
                           return c.session->user + "@" + c.session->hostname;
                         }),
                         std::nullopt, OnPromptContext{}};
    case ChipKind::Date:
      return ContextChip{"Date", LocalGenerator([](const ChipValueContext&) { return local_time("%a %b %d %Y"); }),
                         std::nullopt, Periodic{1800s}};
    case ChipKind::Time12:
      // Recomputed each second although it shows minutes, so the minute turns about a second late
      // at worst. set_chip_value ignores the equal results in between, so they cause no redraw.
      return ContextChip{"Time (12-hour format)",
                         LocalGenerator([](const ChipValueContext&) { return local_time("%I:%M %P"); }), std::nullopt,
                         Periodic{1s}};
    case ChipKind::Time24:
      return ContextChip{"Time (24-hour format)",
                         LocalGenerator([](const ChipValueContext&) { return local_time("%H:%M"); }), std::nullopt,
                         Periodic{1s}};
    case ChipKind::VirtualEnvironment:
      return ContextChip{"Python Virtualenv",
                         LocalGenerator([](const ChipValueContext& c) { return c.virtual_environment; }), std::nullopt,
                         OnPromptContext{}};
    case ChipKind::CondaEnvironment:
      return ContextChip{"Conda Environment",
                         LocalGenerator([](const ChipValueContext& c) { return c.conda_environment; }), std::nullopt,
                         OnPromptContext{}};
    case ChipKind::Custom:
      log::get("kivo::context_chips")->warn("Tried to use custom chip {}", kind.title);
      return std::nullopt;
    case ChipKind::ShellGitBranch:
      // A branch can change without a new prompt, for instance from another terminal, hence the
      // timer. Only this chip has an on-click list.
      return ContextChip{"Git Branch", git_branch(), ChipGenerator(git_branches()), Periodic{30s}};
    case ChipKind::GitDirtyFiles:
      return ContextChip{"Git Uncommitted File Count", git_dirty_files(), std::nullopt, OnPromptContext{}};
    case ChipKind::KubernetesContext:
      return ContextChip{"Kubernetes Context",
                         ShellCommandGenerator{{"kubectl"}, std::string("kubectl config current-context")}, std::nullopt,
                         OnPromptContext{}};
    case ChipKind::SvnBranch:
      return ContextChip{"Svn Branch", svn_branch(), std::nullopt, OnPromptContext{}};
    case ChipKind::SvnDirtyItems:
      return ContextChip{"Svn Uncommited File Count", svn_dirty_items(), std::nullopt, OnPromptContext{}};
    case ChipKind::AgentModeHint:
      return ContextChip{"Pair & Dispatch", constant("Pair & Dispatch"), std::nullopt, OnPromptContext{}};
  }
  return std::nullopt;
}

bool is_relevant_to_command(const ContextChipKind& kind, std::string_view command,
                            const std::unordered_map<std::string, std::string>& aliases) {
  if (kind.kind != ChipKind::KubernetesContext) return true;
  std::size_t i = 0;
  while (i < command.size()) {
    const auto [c, len] = decode_at(command, i);
    if (!is_unicode_space(c)) break;
    i += len;
  }
  const std::size_t start = i;
  while (i < command.size()) {
    const auto [c, len] = decode_at(command, i);
    if (is_unicode_space(c)) break;
    i += len;
  }
  const std::string_view word = command.substr(start, i - start);
  // With nothing typed yet, the Kubernetes chip stays hidden.
  if (word.empty()) return false;
  if (is_kubernetes_tool(word)) return true;
  if (aliases.empty()) return false;
  const auto it = aliases.find(std::string(word));
  // The alias's whole text must be a tool's name: with `k` set to `kubectl`, typing `k get pods`
  // finds the word `k`, then `kubectl`, and matches. The result is not looked up as an alias
  // again.
  return it != aliases.end() && is_kubernetes_tool(it->second);
}

std::string chip_text(const ContextChipKind& kind, std::string_view value) {
  const std::string v(value);
  switch (kind.kind) {
    case ChipKind::ShellGitBranch: return "git:(" + v + ")";
    case ChipKind::GitDirtyFiles:
    case ChipKind::SvnDirtyItems: return "\u00B1" + v;
    case ChipKind::KubernetesContext: return "\u2388 " + v;
    case ChipKind::SvnBranch: return "svn:(" + v + ")";
    default: return v;
  }
}

std::string debug_text(const ChipResult& result) {
  std::string values = "[";
  for (std::size_t i = 0; i < result.on_click_values.size(); ++i) {
    values += (i ? ", " : "") + text::debug_quoted(result.on_click_values[i]);
  }
  values += "]";
  const std::string value = result.value ? "Some(" + text::debug_quoted(*result.value) + ")" : "None";
  return "ChipResult { kind: " + debug_text(result.kind) + ", value: " + value + ", on_click_values: " + values + " }";
}

}  // namespace kivo::context_chips
