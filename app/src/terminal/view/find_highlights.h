// What the terminal view's elements paint of a find: every visible match of the grid being
// painted, and the focused one, read from the view's find model while the frame is painted.
#pragma once

#include <optional>
#include <vector>

#include "terminal/find/model/terminal_find_model.h"
#include "terminal/find/view/find.h"
#include "terminal/model/terminal_model_selected_blocks.h"
#include "terminal/grid_renderer/terminal_paint.h"

namespace kivo::terminal::view {

// The model must outlive the returned function's use (one paint).
grid_renderer::FindHighlightsFor find_highlights(const find::TerminalFindModel& model);

// The list line (from the top of the list, in lines) of the focused block-list match; none on
// the alternate screen, without a focused grid match, or when its block is hidden. Takes the
// terminal model's lock.
std::optional<double> focused_match_line(const find::TerminalFindModel& find, model::TerminalModel& terminal,
                                         const model::blocks::BlockList& list);

// The blocks a find searches: the selected ones (maybe none) while the bar's find in selected
// blocks is on; otherwise none named, which is the whole list.
std::optional<std::vector<std::size_t>> find_block_scope(const std::vector<model::BlockRange>& selected,
                                                         find::FindInBlockState state);

}  // namespace kivo::terminal::view
