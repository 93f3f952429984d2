// The chip prompt as coloured text: each chip's runs (prefix, value, suffix) in the colours and
// weights of its kind, taken from the theme's normal terminal colours, joined into one line.
// Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "context_chips/chip_kind.h"
#include "context_chips/prompt_separator.h"
#include "core/color.h"
#include "fonts/types.h"
#include "terminal/model/grid/terminal_palette.h"

namespace kivo::context_chips {

class CurrentPrompt;
struct Prompt;
struct PromptSnapshot;

struct PromptColors {
  kivoui::Color input_prompt_pwd, input_prompt_git, input_prompt_branch, input_prompt_agent_mode_hint,
      input_prompt_dirty_color, input_prompt_virtual_env, input_prompt_user_and_host, input_prompt_date,
      input_prompt_time, input_prompt_kubernetes, input_prompt_svn, input_prompt_separator;
  // From the six chromatic colours of the theme's normal palette, fully opaque.
  static PromptColors from_theme(const terminal::model::grid::TerminalColors& colors);
};

struct ChipTextStyle {
  kivoui::Color color;
  kivoui::fonts::Weight weight = kivoui::fonts::Weight::Normal;
};
ChipTextStyle text_style(const ContextChipKind& kind, const PromptColors& colors);

struct PromptRun {
  std::string text;
  kivoui::Color color;
  kivoui::fonts::Weight weight = kivoui::fonts::Weight::Normal;
  friend bool operator==(const PromptRun&, const PromptRun&) = default;
};
using PromptLine = std::vector<PromptRun>;

// Appends the chip's runs.
void render_styled(PromptLine& line, const ContextChipKind& kind, const std::string& value, const PromptColors& colors);

// The live prompt's line: the configured chips that have a value and show for the typed
// command, one space apart (in the first chip's style) except within "git:(main)±3", and, on
// a same-line prompt, " " and the separator glyph.
PromptLine prompt_line(const CurrentPrompt& current, const Prompt& prompt, const PromptColors& colors);

// The same line for a frozen prompt, from the chips that had a value.
PromptLine prompt_line(const PromptSnapshot& snapshot, const PromptColors& colors);
// A frozen prompt spaced as the live chip row shows it (a block's header): the git branch and
// the dirty count are a space apart there too.
PromptLine chip_row_line(const PromptSnapshot& snapshot, const PromptColors& colors);

std::string line_text(const PromptLine& line);

}  // namespace kivo::context_chips
