// The blocks the user selected, as inclusive index ranges; the terminal view keeps one per pane.
//
// A range is a pair of block indices in either order: `first` is where the selection started,
// `last` where it was extended to. Toggling an index selects it, extends or joins the ranges of
// the pivot and anchor, or deselects it (shrinking or splitting its range).
#pragma once

#include <optional>
#include <vector>

#include "terminal/model/terminal_model_values.h"

namespace kivo::terminal::model {

struct BlockRange {
    BlockIndex first;
    BlockIndex last;
    bool contains(BlockIndex index) const;
    bool operator==(const BlockRange&) const = default;
};

class SelectedBlockRanges {
public:
    SelectedBlockRanges() = default;
    explicit SelectedBlockRanges(std::vector<BlockRange> ranges) : ranges_(std::move(ranges)) {}
    // `pivot` and `anchor` (default: the index) are the blocks a shift-extended selection
    // grows from.
    void toggle(BlockIndex index, std::optional<BlockIndex> pivot = std::nullopt,
                std::optional<BlockIndex> anchor = std::nullopt);
    void clear() { ranges_.clear(); }
    bool contains(BlockIndex index) const;
    const std::vector<BlockRange>& ranges() const { return ranges_; }

private:
    std::optional<std::size_t> range_of(BlockIndex index) const;
    void remove_ranges(std::size_t a, std::size_t b);

    std::vector<BlockRange> ranges_;
};

}  // namespace kivo::terminal::model
