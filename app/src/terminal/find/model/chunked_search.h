// Searching one grid bottom-up, one chunk of rows per hold of the terminal model's lock.
#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <unordered_set>
#include <vector>

#include "sync/fair_mutex.h"
#include "terminal/find/model/terminal_find_model.h"
#include "terminal/model/grid/grid_handler.h"
#include "terminal/model/grid/logical_line.h"

namespace kivo::terminal::find::detail {

using Lock = std::unique_lock<kivo::sync::FairMutex>;

// Appends the grid's matches, bottom-right first, until `out` holds `cap`, from the last row up to
// row `stop` (a logical-line start). `grid_of` gives the grid under the lock (null once it is
// gone). With a lock, it is held on entry and on return and handed to a waiting thread between
// chunks; the grid is asked for again after each hand-over, and rows dropped from its top
// meanwhile are allowed for (the matches come back in the grid's rows as they are on return).
// A resize or clear meanwhile starts the search again. Chunks start at logical-line starts, so no
// match is cut by a chunk edge. `mark`, when given, records what the search saw.
template <class GridOf>
void search_grid_in_chunks(Lock* lock, GridOf&& grid_of, const model::grid::GridPattern& pattern, std::size_t cap,
                           std::vector<GridMatch>& out, std::uint64_t stop = 0, GridSearchMark* mark = nullptr) {
  const model::grid::GridHandler* grid = grid_of();
  if (!grid || grid->total_rows() == 0 || out.size() >= cap) return;
  const std::size_t room = cap - out.size();
  // Rows are kept counted with the rows dropped before them, which no drop changes.
  std::vector<GridMatch> found;
  std::uint64_t dropped = 0, epoch = 0, stop_kept = 0, last = 0;
  const auto begin = [&] {
    found.clear();
    dropped = grid->dropped_rows();
    epoch = grid->history_epoch();
    stop_kept = std::min(stop, grid->total_rows() - 1) + dropped;
    stop = 0;  // a search started again reads the whole grid
    last = grid->total_rows() - 1;
    if (mark) *mark = GridSearchMark{epoch, grid->history_size() + dropped, dropped};
  };
  begin();
  for (int restarts = 0;;) {
    const std::uint64_t lowest = stop_kept > dropped ? stop_kept - dropped : 0;
    const std::uint64_t from = model::grid::logical_line_start(
        *grid, std::max(lowest, last + 1 > rows_per_chunk ? last + 1 - rows_per_chunk : 0));
    for (GridMatch match : model::grid::find_in_grid(*grid, pattern, {from, 0}, {last, UINT64_MAX},
                                                     model::grid::Direction::Backward)) {
      match.start.row += dropped;
      match.end.row += dropped;
      found.push_back(match);
    }
    if (from <= lowest || found.size() >= room) break;
    last = from - 1;
    // Output waiting for the lock goes first; without a waiter this costs nothing.
    if (!lock) continue;
    lock->mutex()->bump();
    grid = grid_of();
    if (!grid || grid->total_rows() == 0) return;
    if (grid->history_epoch() != epoch) {
      if (restarts++ < 3) {
        begin();
        continue;
      }
      // Resized over and over: what was found stands, but no later search may build on it.
      epoch = grid->history_epoch();
      if (mark) mark->epoch = 0;
    }
    const std::uint64_t now_dropped = grid->dropped_rows();
    if (last + dropped < now_dropped) break;  // the rest went off the top
    last = std::min(last + dropped - now_dropped, grid->total_rows() - 1);
    dropped = now_dropped;
  }
  if (mark) mark->dropped = dropped;
  for (GridMatch match : found) {
    if (out.size() >= cap) break;
    if (match.start.row < dropped) continue;
    match.start.row -= dropped;
    match.end.row -= dropped;
    out.push_back(match);
  }
}

// Whether an active output filter hides the match (no displayed range holds all of it).
bool hidden_by_filter(const model::grid::DisplayedOutput* displayed, const GridMatch& match);
// Where a walk over the whole block list meets rich-content items: the ids that have a searcher,
// and the slots the walk records for those of some height.
struct RichContentWalk {
  const std::unordered_set<std::uint64_t>& searchable;
  std::vector<RichContentSlot>& slots;
};
// A whole find over the block list (or the blocks of `only`), newest block first; grid matches
// only, at most `max_matches`. Over the whole list, with `rich`, the places of the rich-content
// items are recorded. A requested stop ends the walk early.
void search_blocks(Lock& lock, model::blocks::BlockList& list, const RegexDFAs& dfas,
                   const std::optional<std::vector<std::size_t>>& only, bool bottom_up,
                   std::vector<BlockListMatch>& out, std::optional<SearchedOutput>* latest = nullptr,
                   const RichContentWalk* rich = nullptr, std::stop_token stop = {});
// The newest block of some height.
std::optional<std::size_t> last_visible_block(const model::blocks::BlockList& list);
// Searches block `index` again and puts its matches in place of its old ones (in the block's
// place in the order when it had none); the focus stays on its match. Output rows the last search
// of the block already read as history are not read again.
void splice_block(Lock& lock, model::blocks::BlockList& list, std::size_t index, BlockListFindRun& run,
                  bool bottom_up);
// The output filter of block `index` decides its output matches' hidden flags again.
void retag_hidden(const model::blocks::BlockList& list, std::size_t index, BlockListFindRun& run);

}  // namespace kivo::terminal::find::detail
