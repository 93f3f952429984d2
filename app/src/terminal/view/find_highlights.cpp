/*
 * Connects the terminal's find model with the views around it. One function gives the painter the
 * match ranges of a grid, one places the focused match within the whole block list, and one turns
 * the block selection into the list of blocks to search. Matches are kept per grid, so the first
 * two have to tell a block's output from its prompt and command, and the alternate screen from the
 * block list.
 */
#include "terminal/view/find_highlights.h"

#include <algorithm>
#include <mutex>

#include "terminal/model/blocks/block_list.h"
#include "terminal/model/grid/grid_handler.h"
#include "terminal/model/terminal_model.h"

namespace kivo::terminal::view {

namespace {

grid_renderer::GridRange range_of(const find::GridMatch& match) { return {match.start, match.end, false}; }

}  // namespace

grid_renderer::FindHighlightsFor find_highlights(const find::TerminalFindModel& model) {
  // The runs are looked up on each call rather than when the function is made, so painting uses
  // the matches of that moment. No block means the alternate screen, where the output flag plays
  // no part.
  return [&model](std::optional<std::size_t> block, bool output) {
    grid_renderer::GridFindHighlights out;
    if (!block) {
      const auto& run = model.alt_screen_run();
      if (!run) return out;
      out.ranges.reserve(run->matches.size());
      for (const auto& match : run->matches) out.ranges.push_back(range_of(match));
      // Stored from the bottom-right up.
      out.last_first = true;
      // An index past the end of the matches leaves the ranges painted with none of them focused.
      if (run->focused_match_index && *run->focused_match_index < run->matches.size()) {
        out.focused = range_of(run->matches[*run->focused_match_index]);
      }
      return out;
    }
    const auto& run = model.block_list_run();
    if (!run) return out;
    const auto type = output ? find::GridType::Output : find::GridType::PromptAndCommand;
    for (const auto& match : run->grid_matches(*block, type)) out.ranges.push_back(range_of(match));
    if (const auto focused = run->focused_grid_match(*block, type)) out.focused = range_of(*focused);
    return out;
  };
}

std::optional<double> focused_match_line(const find::TerminalFindModel& find, model::TerminalModel& terminal,
                                         const model::blocks::BlockList& list) {
  const auto& run = find.block_list_run();
  // The index is checked against the matches before use, and a match that is not in a grid block
  // has no row to report.
  if (!run || !run->focused_match_index || *run->focused_match_index >= run->matches.size()) return std::nullopt;
  const auto* match = std::get_if<find::GridBlockMatch>(&run->matches[*run->focused_match_index]);
  if (!match) return std::nullopt;
  // Held to the end of the function, because the block heights and the output filter read below
  // belong to the terminal. The index check under it covers a match whose block is no longer in
  // the list.
  std::lock_guard guard(terminal.lock());
  if (terminal.is_alt_screen_active() || match->block_index >= list.blocks().size()) return std::nullopt;
  double top = 0;
  for (std::size_t i = 0; i < match->block_index; ++i) {
    if (!list.blocks()[i].is_hidden()) top += list.blocks()[i].height_in_lines();
  }
  const model::block::Block& block = list.blocks()[match->block_index];
  if (block.is_hidden()) return std::nullopt;
  if (match->grid != find::GridType::Output) {
    return top + block.command_grid_top() + static_cast<double>(match->range.start.row);
  }
  std::uint64_t row = match->range.start.row;
  // Under an output filter the match's row is translated to its place among the displayed rows; a
  // row the filter leaves out has no line.
  if (const auto* shown = block.output_grid().grid().displayed_output()) {
    const auto displayed = shown->displayed_row(row);
    if (!displayed) return std::nullopt;
    row = *displayed;
  }
  return top + block.output_grid_top() + static_cast<double>(row);
}

std::optional<std::vector<std::size_t>> find_block_scope(const std::vector<model::BlockRange>& selected,
                                                         find::FindInBlockState state) {
  if (state != find::FindInBlockState::On) return std::nullopt;
  std::vector<std::size_t> blocks;
  for (const model::BlockRange& range : selected) {
    // A selection extended upward ends below where it started.
    const auto [low, high] = std::minmax(range.first.value, range.last.value);
    // Both ends are included, so a range from 5 to 3 adds 3, 4 and 5. Ranges that overlap would
    // add their shared blocks twice.
    for (std::size_t i = low; i <= high; ++i) blocks.push_back(i);
  }
  return blocks;
}

}  // namespace kivo::terminal::view
