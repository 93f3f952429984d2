// The local selection as a shared session sends it to the other participants: the selected
// blocks by id, else the alternate screen's text selection, else the block list's, each end of
// which becomes a width-independent block point.
#pragma once

#include <vector>

#include "semantic_selection/semantic_selection.h"
#include "terminal/model/terminal_model_selected_blocks.h"
#include "terminal/shared_session/protocol/terminal_events.h"

namespace kivo::terminal::model {
class TerminalModel;
namespace blocks {
class BlockList;
}
}  // namespace kivo::terminal::model

namespace kivo::terminal::view::shared_session {

// Takes the terminal model's lock. `selected_blocks` in the order the view selected them;
// `inverted` while the input is pinned to the top. An end that has no block point (a hidden
// row) is logged and gives `None`.
terminal::shared_session::protocol::Selection shared_session_selection(
    model::TerminalModel& model, const model::blocks::BlockList& list, const std::vector<model::BlockRange>& selected_blocks,
    bool inverted, const kivo_core::semantic_selection::SemanticSelection& words);

}  // namespace kivo::terminal::view::shared_session
