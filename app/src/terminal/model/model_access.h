// What the views ask the terminal model about a place in the session: a range on the
// alternate screen or in one grid of one block. A block location reads the block's command grid
// for `PromptAndCommand` and its output grid for every other kind (selections and links only
// ever lie in those two). Callers hold the model's lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "terminal/model/blocks/block_list.h"
#include "terminal/model/blocks/block_text.h"
#include "terminal/model/blocks/location.h"
#include "terminal/model/terminal_model.h"

namespace kivo::terminal::model::blocks {

// The grid a location names; null for a block outside the list.
const grid::GridHandler* location_grid(TerminalModel& model, const BlockList& list,
                                       const TerminalLocation<GridRange>& location);

// Rows joined by "\n"; secrets hidden with `redact_secrets` where the grid does not show them. A
// block grid gives only the rows its output filter displays.
std::string text_in_location(TerminalModel& model, const BlockList& list, const TerminalLocation<GridRange>& location,
                             bool redact_secrets);
// The same text as the clipboard takes a selection: trimmed of blanks and zero-width spaces.
std::string text_of_range(TerminalModel& model, const BlockList& list, const TerminalLocation<GridRange>& location,
                          bool redact_secrets);

// The points moved to their places in the displayed (filtered) output; none for a block
// outside the list.
std::optional<TerminalLocation<std::vector<grid::Point>>> displayed_points(
    TerminalModel& model, const BlockList& list, const TerminalLocation<std::vector<grid::Point>>& location);
// A detected link's range in displayed coordinates; none in a block's prompt grids, for a block
// outside the list, or when the filter hides an end.
std::optional<TerminalLocation<GridRange>> displayed_urls(TerminalModel& model, const BlockList& list,
                                                          const TerminalLocation<GridRange>& location);

// Every bit of `modes` is set in the grid that shows live output: the alternate screen while it
// is active, else the active block's output grid.
bool active_grid_has_modes(TerminalModel& model, const BlockList& list, std::uint32_t modes);

// IME composition text (with the feature switched on): the alternate screen's own, or the
// running command's.
void set_marked_text(TerminalModel& model, BlockList& list, std::string text);

}  // namespace kivo::terminal::model::blocks
