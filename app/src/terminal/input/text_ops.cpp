#include "terminal/input/text_ops.h"

#include <algorithm>

namespace kivo::terminal::input {

namespace {

std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

}  // namespace

std::optional<std::string_view> longest_common_prefix(const std::vector<std::string_view>& texts) {
  if (texts.empty()) return std::nullopt;
  const std::string_view first = texts.front();
  std::size_t bound = first.size();
  for (std::size_t t = 1; t < texts.size(); ++t) {
    const std::string_view other = texts[t];
    std::size_t matched = 0;
    while (matched < first.size() && matched < other.size()) {
      const std::size_t length = sequence_length(static_cast<unsigned char>(first[matched]));
      if (first.substr(matched, length) != other.substr(matched, length)) break;
      matched += length;
    }
    bound = std::min(bound, matched);
  }
  if (bound == 0) return std::nullopt;
  return first.substr(0, bound);
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> merge_sorted_ranges(
    const std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> merged;
  for (const auto& [start, end] : ranges) {
    if (!merged.empty() && merged.back().second >= start) {
      merged.back() = {std::min(merged.back().first, start), std::max(merged.back().second, end)};
    } else {
      merged.emplace_back(start, end);
    }
  }
  return merged;
}

}  // namespace kivo::terminal::input
