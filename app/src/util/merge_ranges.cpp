#include "util/merge_ranges.h"

#include <algorithm>

namespace kivo::util {

std::vector<Range> merge_overlapping_ranges(std::vector<Range> ranges) {
  // Merged ranges are compacted towards the front; `kept` is the last range kept so far.
  if (ranges.size() < 2) return ranges;
  std::size_t kept = 0;
  for (std::size_t next = 1; next < ranges.size(); ++next) {
    Range& previous = ranges[kept];
    const Range& current = ranges[next];
    if (previous.second < current.first) {
      ranges[++kept] = current;
    } else {
      previous.first = std::min(previous.first, current.first);
      previous.second = std::max(previous.second, current.second);
    }
  }
  ranges.resize(kept + 1);
  return ranges;
}

}  // namespace kivo::util
