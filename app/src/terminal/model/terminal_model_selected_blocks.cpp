/*
 * Tests whether a block is selected and flips the selection of one block at a time. Lookups go
 * through range_of, and toggle uses the position it returns to drop, shrink, split, extend or join
 * ranges. New and extended ranges go to the back, so the vector is not sorted by block.
 */
#include "terminal/model/terminal_model_selected_blocks.h"

#include <algorithm>

namespace kivo::terminal::model {

bool BlockRange::contains(BlockIndex index) const {
    return std::min(first, last) <= index && index <= std::max(first, last);
}

bool SelectedBlockRanges::contains(BlockIndex index) const { return range_of(index).has_value(); }

std::optional<std::size_t> SelectedBlockRanges::range_of(BlockIndex index) const {
    for (std::size_t i = 0; i < ranges_.size(); ++i) {
        if (ranges_[i].contains(index)) return i;
    }
    return std::nullopt;
}

// Removes the ranges at positions a and b (which may be the same).
void SelectedBlockRanges::remove_ranges(std::size_t a, std::size_t b) {
    // The higher position goes first, because erasing the lower one would shift it: for 1 and 3,
    // erase 3, then 1.
    ranges_.erase(ranges_.begin() + static_cast<std::ptrdiff_t>(std::max(a, b)));
    if (a != b) ranges_.erase(ranges_.begin() + static_cast<std::ptrdiff_t>(std::min(a, b)));
}

void SelectedBlockRanges::toggle(BlockIndex index, std::optional<BlockIndex> pivot, std::optional<BlockIndex> anchor) {
    const auto at_index = range_of(index);
    const auto at_pivot = range_of(pivot.value_or(index));
    const auto at_anchor = range_of(anchor.value_or(index));
    // The end of a range farther from the index.
    const auto far_end = [&](const BlockRange& r) {
        // Indices are unsigned, so the smaller is subtracted from the larger.
        const auto distance = [&](BlockIndex b) { return b < index ? index.value - b.value : b.value - index.value; };
        return distance(r.first) >= distance(r.last) ? r.first : r.last;
    };

    if (!at_index) {
        if (at_pivot && at_anchor) {
            if (*at_pivot == *at_anchor) {
                ranges_.push_back({index, index});
                return;
            }
            // Copies, since the removal below invalidates references into the vector.
            const BlockRange p = ranges_[*at_pivot], a = ranges_[*at_anchor];
            remove_ranges(*at_pivot, *at_anchor);
            ranges_.push_back({std::min(a.first, a.last), std::max(p.first, p.last)});
        } else if (at_pivot || at_anchor) {
            const std::size_t which = at_pivot ? *at_pivot : *at_anchor;
            // Range 3 to 5 extended to 7 keeps 3 and becomes 3 to 7; extended to 1 it keeps 5 and
            // becomes 5 to 1.
            const BlockIndex from = far_end(ranges_[which]);
            remove_ranges(which, which);
            ranges_.push_back({from, index});
        } else {
            ranges_.push_back({index, index});
        }
        return;
    }

    BlockRange& range = ranges_[*at_index];
    if (range.first == range.last) {
        remove_ranges(*at_index, *at_index);
        return;
    }
    // One step from `b` towards the other end of the range.
    const bool ascending = range.first < range.last;
    // One-block ranges are gone by now, and each call moves towards an end other than b, so the
    // step stays inside the range.
    const auto inward = [&](BlockIndex b, bool towards_last) {
        return BlockIndex{(ascending == towards_last) ? b.value + 1 : b.value - 1};
    };
    if (index == range.first) {
        range.first = inward(index, true);
        return;
    }
    // Kept because the next line overwrites it. Toggling 5 in 3 to 6 leaves 3 to 4 and inserts 6
    // to 6 before it; the insert invalidates range, so it comes last.
    const BlockIndex old_last = range.last;
    range.last = inward(index, false);
    if (index != old_last) {
        ranges_.insert(ranges_.begin() + static_cast<std::ptrdiff_t>(*at_index), BlockRange{inward(index, true), old_last});
    }
}

}  // namespace kivo::terminal::model
