// Merging overlapping or touching (start, end) ranges in place: a list ordered by start becomes
// the sorted list of disjoint ranges with gaps between them. Any other order is merged by the
// same neighbour rule, so an earlier range whose end is not below the next start swallows it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace kivo::util {

using Range = std::pair<std::uint64_t, std::uint64_t>;

std::vector<Range> merge_overlapping_ranges(std::vector<Range> ranges);

}  // namespace kivo::util
