// A frozen prompt: the configured chips in order with their results, the same-line switch and
// the separator; stored with each block and sent to shared-session viewers. A plain value.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "context_chips/chip_kind.h"
#include "context_chips/prompt_separator.h"

namespace kivo::terminal::model::block {
struct PromptSnapshot;
}

namespace kivo::context_chips {

class CurrentPrompt;
struct Prompt;

struct PromptSnapshot {
  std::vector<ChipResult> chips;
  bool same_line_prompt_enabled = false;
  PromptSeparator separator = PromptSeparator::None;

  // Every configured chip, in order; a chip hidden for the typed command carries no value.
  static PromptSnapshot from_current_prompt(const CurrentPrompt& current, const Prompt& prompt);

  std::string plain_text() const;
  // The first chip of that kind that has a value.
  std::optional<std::string> chip_value(const ContextChipKind& kind) const;
  // {"chips":[{"kind":..,"value":..,"on_click_values":[..]}],"same_line_prompt_enabled":..,"separator":".."};
  // none for text that is not UTF-8.
  std::optional<std::string> to_json() const;
  // The form a block keeps.
  std::optional<terminal::model::block::PromptSnapshot> to_block_snapshot() const;
  // Back from the form a block keeps; none for a chip list that does not read.
  static std::optional<PromptSnapshot> from_block_snapshot(const terminal::model::block::PromptSnapshot& kept);
  std::string debug_text() const;
};

}  // namespace kivo::context_chips
