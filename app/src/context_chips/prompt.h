// The prompt configuration singleton, as far as each session's current prompt reads it: the
// same-line switch, the separator, and the change event sent after each reload.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kivo::context_chips {

enum class PromptSeparator : std::uint8_t { None, PercentSign, DollarSign, ChevronSymbol };
// Its JSON form, as prompt records store and exchange it (read and written by the settings' codec).
constexpr std::array<std::string_view, 4> variant_names(PromptSeparator) {
  return {"None", "PercentSign", "DollarSign", "ChevronSymbol"};
}

struct PromptChanged {};

struct Prompt {
  using Event = PromptChanged;
  bool same_line_prompt_enabled = false;
  PromptSeparator separator = PromptSeparator::None;
};

}  // namespace kivo::context_chips
