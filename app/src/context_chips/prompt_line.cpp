/*
 * Turns a live or a frozen prompt into a list of coloured text runs. Both sources are first
 * reduced to pointers to the kind and value of the chips to show; joined_line then lets
 * render_styled append each chip's runs, puts spaces between chips and adds the separator at the
 * end. The live line and the block header differ only in the predicate that decides which
 * neighbours are joined without a space. The pointers refer into the caller's prompt or snapshot,
 * which must outlive the call.
 */
#include "context_chips/prompt_line.h"

#include "context_chips/current_prompt.h"
#include "context_chips/prompt_snapshot.h"

namespace kivo::context_chips {
namespace {

using kivoui::fonts::Weight;

// The palette's own alpha is dropped.
kivoui::Color opaque(const terminal::model::grid::Rgba& c) { return kivoui::Color{c.r, c.g, c.b, 255}; }

// Order matters: the branch followed by its dirty count is joined, the reverse gets a space.
// Callers pass neighbours among the shown chips, so a hidden chip between the two does not
// separate them.
bool joins_next(ChipKind kind, ChipKind next) {
  return (kind == ChipKind::ShellGitBranch && next == ChipKind::GitDirtyFiles) ||
         (kind == ChipKind::SvnBranch && next == ChipKind::SvnDirtyItems);
}

// In the chip row the git branch is a chip of its own, set apart from the dirty count.
bool joins_next_in_chip_row(ChipKind kind, ChipKind next) {
  return kind == ChipKind::SvnBranch && next == ChipKind::SvnDirtyItems;
}

}  // namespace

PromptColors PromptColors::from_theme(const terminal::model::grid::TerminalColors& colors) {
  const auto& n = colors.normal;  // black, red, green, yellow, blue, magenta, cyan, white
  const kivoui::Color red = opaque(n[1]), green = opaque(n[2]), yellow = opaque(n[3]), blue = opaque(n[4]),
                      magenta = opaque(n[5]), cyan = opaque(n[6]);
  // Filled by position, in the order the fields are declared in PromptColors: pwd gets magenta,
  // git green, branch yellow, and so on to the separator's magenta. All the fields have one type,
  // so reordering them in the header would still compile and silently swap colours.
  return PromptColors{magenta, green, yellow, yellow, green, yellow, green, cyan, red, cyan, blue, magenta};
}

// The switch has no default, so that a compiler warning can point out a kind left without a case.
// Such a kind would get the last return: the directory's colour in normal weight. Custom chips are
// white whatever the theme.
ChipTextStyle text_style(const ContextChipKind& kind, const PromptColors& c) {
  switch (kind.kind) {
    case ChipKind::WorkingDirectory: return {c.input_prompt_pwd, Weight::Bold};
    case ChipKind::Username:
    case ChipKind::Hostname:
    case ChipKind::RemoteLogin: return {c.input_prompt_user_and_host, Weight::Bold};
    case ChipKind::Date: return {c.input_prompt_date, Weight::Normal};
    case ChipKind::Time12:
    case ChipKind::Time24: return {c.input_prompt_time, Weight::Normal};
    case ChipKind::VirtualEnvironment:
    case ChipKind::CondaEnvironment: return {c.input_prompt_virtual_env, Weight::Normal};
    case ChipKind::Custom: return {kivoui::Color{255, 255, 255, 255}, Weight::Normal};
    case ChipKind::ShellGitBranch:
    case ChipKind::SvnBranch: return {c.input_prompt_branch, Weight::Bold};
    case ChipKind::GitDirtyFiles: return {c.input_prompt_git, Weight::Bold};
    case ChipKind::KubernetesContext: return {c.input_prompt_kubernetes, Weight::Bold};
    case ChipKind::SvnDirtyItems: return {c.input_prompt_svn, Weight::Bold};
    case ChipKind::AgentModeHint: return {c.input_prompt_agent_mode_hint, Weight::Normal};
  }
  return {c.input_prompt_pwd, Weight::Normal};
}

// A chip gives one to three runs. The branch "main" becomes "git:(", "main" and ")", with the
// brackets in the git colour and the name in the branch colour, all bold. The Kubernetes symbol is
// thin although its value is bold.
void render_styled(PromptLine& line, const ContextChipKind& kind, const std::string& value, const PromptColors& c) {
  const ChipTextStyle style = text_style(kind, c);
  switch (kind.kind) {
    case ChipKind::ShellGitBranch: line.push_back({"git:(", c.input_prompt_git, style.weight}); break;
    case ChipKind::GitDirtyFiles: line.push_back({"\u00B1", c.input_prompt_git, style.weight}); break;
    case ChipKind::SvnBranch: line.push_back({"svn:(", c.input_prompt_svn, style.weight}); break;
    case ChipKind::SvnDirtyItems: line.push_back({"\u00B1", c.input_prompt_svn, style.weight}); break;
    case ChipKind::KubernetesContext: line.push_back({"\u2388 ", c.input_prompt_kubernetes, Weight::Thin}); break;
    default: break;
  }
  line.push_back({value, style.color, style.weight});
  if (kind.kind == ChipKind::ShellGitBranch) line.push_back({")", c.input_prompt_git, style.weight});
  if (kind.kind == ChipKind::SvnBranch) line.push_back({")", c.input_prompt_svn, style.weight});
}

namespace {

using Shown = std::vector<std::pair<const ContextChipKind*, const std::string*>>;

PromptLine joined_line(const Shown& shown, bool same_line, PromptSeparator separator, const PromptColors& colors,
                       bool (*joins)(ChipKind, ChipKind) = joins_next) {
  PromptLine line;
  // An estimate, not a limit: a branch chip that is followed by a space already makes four runs.
  line.reserve(shown.size() * 3 + 1);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    render_styled(line, *shown[i].first, *shown[i].second, colors);
    // No space follows the last chip, because the separator brings its own. With branch "main",
    // dirty count "3" and Kubernetes context "dev", joins_next gives a space only before the
    // Kubernetes symbol; joins_next_in_chip_row gives one before the dirty count too.
    if (i + 1 < shown.size() && !joins(shown[i].first->kind, shown[i + 1].first->kind)) {
      const ChipTextStyle style = text_style(*shown[i].first, colors);
      line.push_back({" ", style.color, style.weight});
    }
  }
  // The separator ends a prompt that shares the command's line, even one without chips.
  if (const std::string_view sep = separator_text(separator); same_line && !sep.empty()) {
    // With no chips and PercentSign the whole line is " %".
    line.push_back({" " + std::string(sep), colors.input_prompt_separator, Weight::Normal});
  }
  return line;
}

}  // namespace

PromptLine prompt_line(const CurrentPrompt& current, const Prompt& prompt, const PromptColors& colors) {
  std::vector<std::pair<const ContextChipKind*, const std::string*>> shown;
  shown.reserve(prompt.chips.size());
  for (const auto& kind : prompt.chips) {
    const auto* state = current.state(kind);
    // A chip needs a state, must be visible and must have a value. An empty string counts as a
    // value, so its prefix and suffix would still be drawn.
    if (!state || !state->visible || !state->value) continue;
    shown.emplace_back(&kind, &*state->value);
  }
  return joined_line(shown, current.same_line_prompt_enabled(), current.separator(), colors);
}

namespace {

// Visibility needs no test here: PromptSnapshot::from_current_prompt stores a value only for a
// visible chip.
Shown shown_chips(const PromptSnapshot& snapshot) {
  Shown shown;
  shown.reserve(snapshot.chips.size());
  for (const auto& chip : snapshot.chips) {
    if (chip.value) shown.emplace_back(&chip.kind, &*chip.value);
  }
  return shown;
}

}  // namespace

PromptLine prompt_line(const PromptSnapshot& snapshot, const PromptColors& colors) {
  return joined_line(shown_chips(snapshot), snapshot.same_line_prompt_enabled, snapshot.separator, colors);
}

PromptLine chip_row_line(const PromptSnapshot& snapshot, const PromptColors& colors) {
  return joined_line(shown_chips(snapshot), snapshot.same_line_prompt_enabled, snapshot.separator, colors,
                     joins_next_in_chip_row);
}

// Colours and weights are lost, so two lines that differ only in those give the same text;
// PromptDisplay compares this text to decide whether to log.
std::string line_text(const PromptLine& line) {
  std::string out;
  for (const auto& run : line) out += run.text;
  return out;
}

}  // namespace kivo::context_chips
