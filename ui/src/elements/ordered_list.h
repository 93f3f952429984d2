// Numbering of ordered-list items per nesting level: decimal, then letters, then roman numerals.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kivoui::elements::list {

enum class ListNumbering : std::uint8_t { decimal = 0, letters = 1, roman = 2 };

// The marker text of item `n`: "3", "c", "iii". Letters repeat after zzz, roman numerals after xxx.
std::string item_marker(ListNumbering style, std::uint64_t n);
// Numbers the next item at `level`, keeping one running counter per open level; a deeper level
// is forgotten when an outer one continues. The start number applies only to a newly opened level.
std::pair<std::string, std::uint64_t> number_item(std::vector<std::uint64_t>& counters, std::size_t level,
                                                  std::optional<std::uint64_t> start);

}  // namespace kivoui::elements::list
