// The block-list run: searching blocks, the output filter's hidden matches, the painter's lookup.
#include <algorithm>
#include <functional>
#include <limits>
#include <unordered_set>

#include "terminal/find/model/chunked_search.h"
#include "terminal/model/block/block.h"
#include "terminal/model/blocks/block_list.h"

namespace kivo::terminal::find {

namespace detail {

namespace {

const model::grid::GridHandler* grid_of_block(const model::block::Block& block, GridType type) {
  return type == GridType::Output ? &block.output_grid().grid() : &block.command_grid().grid();
}

}  // namespace

// Visible exactly when one displayed range holds the whole match; no filter hides nothing.
bool hidden_by_filter(const model::grid::DisplayedOutput* displayed, const GridMatch& match) {
  if (!displayed) return false;
  const auto& ranges = displayed->ranges();
  auto after = std::upper_bound(ranges.begin(), ranges.end(), match.start.row,
                                [](std::uint64_t row, const model::grid::DisplayedRange& r) { return row < r.start; });
  if (after == ranges.begin()) return true;
  const auto& range = *std::prev(after);
  return !(range.end >= range.start && match.end.row <= range.end);
}

// What a refresh of the newest block takes over from its last search: the output is searched
// from its last row up to `stop`; the old output matches above it stay.
struct OutputReuse {
  std::uint64_t epoch = 0;
  std::uint64_t stop = 0;
  std::vector<GridMatch> kept;  // bottom-up, rows counted with the rows dropped before them
};

// The block's matches in run order, at most `cap`; `block_of` gives the block under the lock.
// `output_mark` records what the output's search saw.
template <class BlockOf>
void search_block(Lock* lock, BlockOf&& block_of, const model::grid::GridPattern& pattern, std::size_t block_index,
                  bool bottom_up, std::size_t cap, std::vector<BlockListMatch>& out,
                  GridSearchMark* output_mark = nullptr, const OutputReuse* reuse = nullptr) {
  const GridType order[2] = {bottom_up ? GridType::Output : GridType::PromptAndCommand,
                             bottom_up ? GridType::PromptAndCommand : GridType::Output};
  for (const GridType type : order) {
    if (out.size() >= cap) return;
    const bool output = type == GridType::Output;
    GridSearchMark mark;
    std::vector<GridMatch> found;
    search_grid_in_chunks(
        lock,
        [&]() -> const model::grid::GridHandler* {
          const model::block::Block* block = block_of();
          return block ? grid_of_block(*block, type) : nullptr;
        },
        pattern, cap - out.size(), found, output && reuse ? reuse->stop : 0, &mark);
    const model::block::Block* block = block_of();
    if (output && output_mark) *output_mark = mark;
    // The old matches above the searched rows, unless the search had to start over.
    if (output && reuse && block && mark.epoch == reuse->epoch) {
      const std::uint64_t dropped = block->output_grid().grid().dropped_rows();
      for (GridMatch match : reuse->kept) {
        if (found.size() >= cap - out.size()) break;
        if (match.start.row < dropped) continue;
        match.start.row -= dropped;
        match.end.row -= dropped;
        found.push_back(match);
      }
    }
    const model::grid::DisplayedOutput* displayed =
        block && output ? block->output_grid().grid().displayed_output() : nullptr;
    if (!bottom_up) std::reverse(found.begin(), found.end());
    for (const GridMatch& match : found) {
      out.push_back(GridBlockMatch{block_index, match, type, hidden_by_filter(displayed, match)});
    }
  }
}

}  // namespace detail

namespace {

constexpr double min_block_height = std::numeric_limits<double>::epsilon();

const GridBlockMatch* as_grid(const BlockListMatch& match) { return std::get_if<GridBlockMatch>(&match); }

bool is_hidden(const BlockListMatch& match) {
  const GridBlockMatch* grid = as_grid(match);
  return grid && grid->hidden;
}

bool of_grid(const BlockListMatch& match, std::size_t block_index, GridType type) {
  const GridBlockMatch* grid = as_grid(match);
  return grid && grid->block_index == block_index && grid->grid == type;
}

}  // namespace

std::vector<BlockListMatch> find_matches_in_block(const RegexDFAs& dfas, const model::block::Block& block,
                                                  std::size_t block_index, bool bottom_up) {
  std::vector<BlockListMatch> out;
  detail::search_block(
      nullptr, [&]() { return &block; }, dfas.grid_pattern(), block_index, bottom_up, max_matches, out);
  return out;
}

std::vector<GridMatch> BlockListFindRun::grid_matches(std::size_t block_index, GridType grid) const {
  std::vector<GridMatch> out;
  auto first = std::find_if(matches.begin(), matches.end(),
                            [&](const BlockListMatch& m) { return of_grid(m, block_index, grid); });
  auto last = std::find_if(first, matches.end(), [&](const BlockListMatch& m) { return !of_grid(m, block_index, grid); });
  for (auto it = first; it != last; ++it) {
    if (!is_hidden(*it)) out.push_back(as_grid(*it)->range);
  }
  if (bottom_up) std::reverse(out.begin(), out.end());
  return out;
}

std::optional<GridMatch> BlockListFindRun::focused_grid_match(std::size_t block_index, GridType grid) const {
  if (!focused_match_index || *focused_match_index >= matches.size()) return std::nullopt;
  const BlockListMatch& match = matches[*focused_match_index];
  if (!of_grid(match, block_index, grid)) return std::nullopt;
  return as_grid(match)->range;
}

namespace detail {

// The walk of a whole find over the block list, newest block first.
void search_blocks(Lock& lock, model::blocks::BlockList& list, const RegexDFAs& dfas,
                   const std::optional<std::vector<std::size_t>>& only, bool bottom_up,
                   std::vector<BlockListMatch>& out, std::optional<SearchedOutput>* latest,
                   const RichContentWalk* rich, std::stop_token stop) {
  const std::optional<std::size_t> newest = last_visible_block(list);
  // The walk is planned first: the lock is handed over between chunks, and the list's items
  // may change meanwhile.
  struct Step {
    std::size_t block = 0;
    std::optional<std::uint64_t> rich_id = {};
  };
  std::vector<Step> steps;
  if (only) {
    std::vector<std::size_t> indices = *only;
    std::sort(indices.begin(), indices.end(), std::greater<>());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    for (const std::size_t index : indices) steps.push_back({index, std::nullopt});
  } else if (rich && !rich->searchable.empty()) {
    auto cursor = list.heights().tree().cursor<model::blocks::BlockCount>();
    cursor.last();
    for (; cursor.item() != nullptr; cursor.prev()) {
      const model::blocks::BlockHeightItem& item = *cursor.item();
      if (item.as<model::blocks::height_item::Block>()) {
        steps.push_back({static_cast<std::size_t>(cursor.position().value), std::nullopt});
      } else if (const auto* content = item.as<model::blocks::height_item::RichContent>();
                 content && content->height > 0) {
        steps.push_back({0, content->id});
      }
    }
  } else {
    for (std::size_t i = list.blocks().size(); i-- > 0;) steps.push_back({i, std::nullopt});
  }
  for (const Step& step : steps) {
    if (out.size() >= max_matches || stop.stop_requested()) return;
    if (step.rich_id) {
      if (rich->searchable.contains(*step.rich_id)) rich->slots.push_back({out.size(), *step.rich_id});
      continue;
    }
    const std::size_t index = step.block;
    const model::block::Block* block = list.block_at(index);
    if (!block || !(block->height_in_lines() >= min_block_height)) continue;
    GridSearchMark mark;
    // A stop shows to the chunked search as the block gone: it ends at its next chunk.
    search_block(
        &lock, [&]() { return stop.stop_requested() ? nullptr : list.block_at(index); }, dfas.grid_pattern(), index,
        bottom_up, max_matches, out, &mark);
    if (latest && newest == index) *latest = SearchedOutput{index, mark};
  }
}

std::optional<std::size_t> last_visible_block(const model::blocks::BlockList& list) {
  for (std::size_t i = list.blocks().size(); i-- > 0;) {
    if (list.blocks()[i].height_in_lines() >= min_block_height) return i;
  }
  return std::nullopt;
}

// Replaces the block's stretch of matches with a fresh search of it, or puts the fresh ones first.
void splice_block(Lock& lock, model::blocks::BlockList& list, std::size_t index, BlockListFindRun& run,
                  bool bottom_up) {
  auto& matches = run.matches;
  auto first = std::find_if(matches.begin(), matches.end(), [&](const BlockListMatch& m) {
    const GridBlockMatch* grid = as_grid(m);
    return grid && grid->block_index == index;
  });
  auto last = std::find_if(first, matches.end(), [&](const BlockListMatch& m) {
    const GridBlockMatch* grid = as_grid(m);
    return !grid || grid->block_index != index;
  });
  const std::size_t at = static_cast<std::size_t>(first - matches.begin());
  const std::size_t old = static_cast<std::size_t>(last - first);
  const std::size_t others = matches.size() - old;
  // Rows of the output that were history at the last search and still are hold the same text:
  // only the rows below them are searched again.
  std::optional<OutputReuse> reuse;
  const model::block::Block* block = list.block_at(index);
  if (block && run.latest_output && run.latest_output->block_index == index && bottom_up == run.bottom_up) {
    const model::grid::GridHandler& grid = block->output_grid().grid();
    const GridSearchMark& mark = run.latest_output->mark;
    const std::uint64_t dropped = grid.dropped_rows();
    if (grid.history_epoch() == mark.epoch && mark.history_end > dropped && grid.total_rows() > 0) {
      reuse.emplace();
      reuse->epoch = mark.epoch;
      reuse->stop = model::grid::logical_line_start(grid, std::min(mark.history_end - dropped, grid.total_rows() - 1));
      const std::uint64_t stop_kept = reuse->stop + dropped;
      for (auto it = first; it != last; ++it) {
        const GridBlockMatch* match = as_grid(*it);
        if (match->grid != GridType::Output) continue;
        GridMatch kept = match->range;
        kept.start.row += mark.dropped;
        kept.end.row += mark.dropped;
        if (kept.start.row < stop_kept) reuse->kept.push_back(kept);
      }
      if (!bottom_up) std::reverse(reuse->kept.begin(), reuse->kept.end());
    }
  }
  std::vector<BlockListMatch> fresh;
  GridSearchMark mark;
  search_block(
      &lock, [&]() { return list.block_at(index); }, run.dfas->grid_pattern(), index, bottom_up,
      max_matches - std::min(others, max_matches), fresh, &mark, reuse ? &*reuse : nullptr);
  run.latest_output = SearchedOutput{index, mark};
  // A block without matches so far gets its place in the walk: before the older blocks and the
  // rich-content items that lie above it in the list.
  std::unordered_set<std::uint64_t> rich_below;
  if (first == matches.end() &&
      std::any_of(matches.begin(), matches.end(), [](const BlockListMatch& m) { return !as_grid(m); })) {
    auto cursor = list.heights().tree().cursor<model::blocks::BlockCount>();
    cursor.last();
    for (; cursor.item() != nullptr; cursor.prev()) {
      const model::blocks::BlockHeightItem& item = *cursor.item();
      if (item.as<model::blocks::height_item::Block>() && cursor.position().value <= index) break;
      if (const auto* content = item.as<model::blocks::height_item::RichContent>()) rich_below.insert(content->id);
    }
  }
  const auto older = first != matches.end() ? matches.end()
                                            : std::find_if(matches.begin(), matches.end(), [&](const BlockListMatch& m) {
                                                const GridBlockMatch* grid = as_grid(m);
                                                if (grid) return grid->block_index < index;
                                                return !rich_below.contains(std::get<RichContentMatch>(m).item_id);
                                              });
  const std::size_t start = first == matches.end() ? static_cast<std::size_t>(older - matches.begin()) : at;
  // The focus stays on the match it was on: shifted past the new stretch, or found again in it.
  auto& focus = run.focused_match_index;
  if (focus && *focus < matches.size()) {
    if (*focus >= start + old) {
      *focus = *focus - old + fresh.size();
    } else if (*focus >= start) {
      const BlockListMatch was = matches[*focus];
      auto same = std::find(fresh.begin(), fresh.end(), was);
      *focus = same != fresh.end() ? start + static_cast<std::size_t>(same - fresh.begin())
                                   : start + std::min(*focus - start, fresh.empty() ? 0 : fresh.size() - 1);
    }
  }
  matches.erase(matches.begin() + static_cast<std::ptrdiff_t>(start),
                matches.begin() + static_cast<std::ptrdiff_t>(start + old));
  matches.insert(matches.begin() + static_cast<std::ptrdiff_t>(start), fresh.begin(), fresh.end());
}

void retag_hidden(const model::blocks::BlockList& list, std::size_t index, BlockListFindRun& run) {
  const model::block::Block* block = list.block_at(index);
  if (!block) return;
  const model::grid::DisplayedOutput* displayed = block->output_grid().grid().displayed_output();
  for (BlockListMatch& match : run.matches) {
    auto* grid = std::get_if<GridBlockMatch>(&match);
    if (grid && grid->block_index == index && grid->grid == GridType::Output) {
      grid->hidden = hidden_by_filter(displayed, grid->range);
    }
  }
}

}  // namespace detail

}  // namespace kivo::terminal::find
