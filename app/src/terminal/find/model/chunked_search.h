// Searching one grid bottom-up, one chunk of rows per hold of the terminal model's lock.
#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include "sync/fair_mutex.h"
#include "terminal/find/model/terminal_find_model.h"
#include "terminal/model/grid/grid_handler.h"
#include "terminal/model/grid/logical_line.h"

namespace kivo::terminal::find::detail {

using Lock = std::unique_lock<kivo::sync::FairMutex>;

// Appends the grid's matches, bottom-right first, until `out` holds `cap`. `grid_of` gives the
// grid under the lock (null once it is gone). With a lock, it is held on entry and on return and
// handed to a waiting thread between chunks; the grid is asked for again after each hand-over.
// Chunks start at logical-line starts, so no match is cut by a chunk edge.
template <class GridOf>
void search_grid_in_chunks(Lock* lock, GridOf&& grid_of, const re2::RE2& pattern, std::size_t cap,
                           std::vector<GridMatch>& out) {
  const model::grid::GridHandler* grid = grid_of();
  if (!grid || grid->total_rows() == 0 || out.size() >= cap) return;
  std::uint64_t last = grid->total_rows() - 1;
  for (;;) {
    const std::uint64_t from =
        model::grid::logical_line_start(*grid, last + 1 > rows_per_chunk ? last + 1 - rows_per_chunk : 0);
    const auto found = model::grid::find_in_grid(*grid, pattern, {from, 0}, {last, UINT64_MAX},
                                                 model::grid::Direction::Backward);
    const std::size_t take = std::min(found.size(), cap - out.size());
    out.insert(out.end(), found.begin(), found.begin() + static_cast<std::ptrdiff_t>(take));
    if (from == 0 || out.size() >= cap) return;
    last = from - 1;
    // Output waiting for the lock goes first; without a waiter this costs nothing.
    if (!lock) continue;
    lock->mutex()->bump();
    grid = grid_of();
    if (!grid || grid->total_rows() == 0) return;
    last = std::min(last, grid->total_rows() - 1);
  }
}

// Whether an active output filter hides the match (no displayed range holds all of it).
bool hidden_by_filter(const model::grid::DisplayedOutput* displayed, const GridMatch& match);
// A whole find over the block list (or the blocks of `only`), newest block first.
void search_blocks(Lock& lock, model::blocks::BlockList& list, const RegexDFAs& dfas,
                   const std::optional<std::vector<std::size_t>>& only, bool bottom_up,
                   std::vector<BlockListMatch>& out);
// The newest block of some height.
std::optional<std::size_t> last_visible_block(const model::blocks::BlockList& list);
// Searches block `index` again and puts its matches in place of its old ones (in the block's
// place in the order when it had none); the focus stays on its match.
void splice_block(Lock& lock, model::blocks::BlockList& list, std::size_t index, BlockListFindRun& run,
                  bool bottom_up);
// The output filter of block `index` decides its output matches' hidden flags again.
void retag_hidden(const model::blocks::BlockList& list, std::size_t index, BlockListFindRun& run);

}  // namespace kivo::terminal::find::detail
