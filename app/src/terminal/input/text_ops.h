// Small text helpers of the command input.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace kivo::terminal::input {

// The longest prefix every text shares, whole characters only; none for no texts or no prefix.
std::optional<std::string_view> longest_common_prefix(const std::vector<std::string_view>& texts);

// Ranges sorted by start merged where they overlap or touch.
std::vector<std::pair<std::uint64_t, std::uint64_t>> merge_sorted_ranges(
    const std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges);

}  // namespace kivo::terminal::input
