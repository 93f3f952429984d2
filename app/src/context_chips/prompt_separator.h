// The symbol that ends a same-line chip prompt.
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
// What the prompt shows for it: nothing, "%", "$", ">".
constexpr std::string_view separator_text(PromptSeparator s) {
  constexpr std::array<std::string_view, 4> texts = {"", "%", "$", ">"};
  return texts[static_cast<std::size_t>(s)];
}

}  // namespace kivo::context_chips
