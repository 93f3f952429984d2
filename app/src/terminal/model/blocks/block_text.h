// Text read out of block grids for the views: ranges inside a block, selections trimmed for the
// clipboard, and a grid's text with the cursor marked for the inline AI. Callers hold the
// model's lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/model/blocks/block_list.h"

namespace kivo::terminal::model::blocks {

struct GridRange {
  grid::Point start;
  grid::Point end;  // inclusive
  bool operator==(const GridRange&) const = default;
};

// The text of a range of a block's grid: the command grid for `PromptAndCommand`, the output
// grid otherwise. Empty for a block outside the list.
std::string text_in_block(const BlockList& list, const WithinBlock<GridRange>& range, bool redact_secrets);

// A selection's text as the clipboard takes it: blanks, line ends and zero-width spaces trimmed
// at both ends.
std::string trim_selection_text(std::string_view text);

// The grid's text with "<|cursor|>" at the cursor. With `content_lines` (a command's output
// grid) only a window around the cursor: at most 500 rows after it and 1000 rows in all;
// without, every row up to the last visible one (the alternate screen).
std::string text_with_cursor(const grid::GridHandler& grid, std::optional<std::uint64_t> content_lines);

}  // namespace kivo::terminal::model::blocks
