/*
 * Routes each question about a place in the session to the grid that holds it: the alternate
 * screen, or one grid of a block found by index. Text is read from stored rows, while points and
 * link ranges are also translated into the rows left by a grid's output filter. The mode and
 * composition-text functions take no location and instead pick their target by whether the
 * alternate screen is active.
 */
#include "terminal/model/model_access.h"

#include "features/feature_flag.h"

namespace kivo::terminal::model::blocks {

namespace {

// The index is checked here because a location may name a block the list does not have; callers
// must handle the null.
const grid::GridHandler* block_grid(const BlockList& list, std::size_t index, BlockGridKind kind) {
  if (index >= list.blocks().size()) return nullptr;
  const Block& block = list.blocks()[index];
  return kind == BlockGridKind::PromptAndCommand ? &block.command_grid().grid() : &block.output_grid().grid();
}

// Only the row is translated, since the filter works on whole rows. Without a filter the point is
// returned as it is; a row the filter hides gives none.
std::optional<grid::Point> to_displayed(const grid::GridHandler& grid, grid::Point point) {
  const grid::DisplayedOutput* displayed = grid.displayed_output();
  if (displayed == nullptr) return point;
  const std::optional<std::uint64_t> row = displayed->displayed_row(point.row);
  if (!row) return std::nullopt;
  return grid::Point{*row, point.col};
}

}  // namespace

// The pointer refers to a grid owned by the model or the list, so it must not be kept past the
// lock.
const grid::GridHandler* location_grid(TerminalModel& model, const BlockList& list,
                                       const TerminalLocation<GridRange>& location) {
  if (std::holds_alternative<AltScreen<GridRange>>(location)) return &model.alt_screen();
  const auto& within = std::get<WithinBlock<GridRange>>(location);
  return block_grid(list, within.block_index, within.grid);
}

std::string text_in_location(TerminalModel& model, const BlockList& list, const TerminalLocation<GridRange>& location,
                             bool redact_secrets) {
  // A block range goes to text_in_block, which takes the list and finds the grid itself; only the
  // alternate screen is read directly here.
  if (const auto* within = std::get_if<WithinBlock<GridRange>>(&location)) {
    return text_in_block(list, *within, redact_secrets);
  }
  const GridRange& range = std::get<AltScreen<GridRange>>(location).inner;
  const grid::GridHandler::TextOptions options{
      .styled = false, .obfuscate_secrets = redact_secrets, .force_obfuscate = false, .all_rows = false};
  return model.alt_screen().text_in_rows(range.start, range.end, options);
}

std::string text_of_range(TerminalModel& model, const BlockList& list, const TerminalLocation<GridRange>& location,
                          bool redact_secrets) {
  return trim_selection_text(text_in_location(model, list, location, redact_secrets));
}

std::optional<TerminalLocation<std::vector<grid::Point>>> displayed_points(
    TerminalModel& model, const BlockList& list, const TerminalLocation<std::vector<grid::Point>>& location) {
  // Every point yields exactly one point, in the same order, so callers can match results to
  // inputs by position. Unlike to_displayed, this has no result for a hidden row and drops
  // nothing.
  auto translate = [](const grid::GridHandler& grid, const std::vector<grid::Point>& points) {
    std::vector<grid::Point> out;
    out.reserve(points.size());
    for (const grid::Point& p : points) out.push_back(grid.displayed_point(p));
    return out;
  };
  if (const auto* alt = std::get_if<AltScreen<std::vector<grid::Point>>>(&location)) {
    return AltScreen<std::vector<grid::Point>>{translate(model.alt_screen(), alt->inner)};
  }
  const auto& within = std::get<WithinBlock<std::vector<grid::Point>>>(location);
  const grid::GridHandler* grid = block_grid(list, within.block_index, within.grid);
  if (grid == nullptr) return std::nullopt;
  return WithinBlock<std::vector<grid::Point>>{within.block_index, within.grid, translate(*grid, within.inner)};
}

std::optional<TerminalLocation<GridRange>> displayed_urls(TerminalModel& model, const BlockList& list,
                                                          const TerminalLocation<GridRange>& location) {
  auto translate = [](const grid::GridHandler& grid, const GridRange& range) -> std::optional<GridRange> {
    const std::optional<grid::Point> start = to_displayed(grid, range.start);
    const std::optional<grid::Point> end = to_displayed(grid, range.end);
    // Both ends must be visible; a link whose start row is shown but whose end row is filtered out
    // gives no range at all, not a shortened one.
    if (!start || !end) return std::nullopt;
    return GridRange{*start, *end};
  };
  if (const auto* alt = std::get_if<AltScreen<GridRange>>(&location)) {
    const std::optional<GridRange> range = translate(model.alt_screen(), alt->inner);
    if (!range) return std::nullopt;
    return AltScreen<GridRange>{*range};
  }
  const auto& within = std::get<WithinBlock<GridRange>>(location);
  // This must come before block_grid, which would answer with the output grid for these two kinds
  // and so translate the range against the wrong rows.
  if (within.grid == BlockGridKind::Prompt || within.grid == BlockGridKind::Rprompt) return std::nullopt;
  const grid::GridHandler* grid = block_grid(list, within.block_index, within.grid);
  if (grid == nullptr) return std::nullopt;
  const std::optional<GridRange> range = translate(*grid, within.inner);
  if (!range) return std::nullopt;
  return WithinBlock<GridRange>{within.block_index, within.grid, *range};
}

bool active_grid_has_modes(TerminalModel& model, const BlockList& list, std::uint32_t modes) {
  const std::uint32_t set =
      model.is_alt_screen_active() ? model.alt_screen().mode() : list.active_block().output_grid().grid().mode();
  // Comparing with the whole mask demands all bits: with modes 0b110 and set 0b010 the result is
  // false, where a plain non-zero test would say true. An empty mask is always satisfied.
  return (set & modes) == modes;
}

void set_marked_text(TerminalModel& model, BlockList& list, std::string text) {
  // With the feature off the call changes nothing, so text set earlier is not cleared either.
  if (!kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::ImeMarkedText)) return;
  if (model.is_alt_screen_active()) {
    model.alt_screen().set_marked_text(std::move(text));
  } else {
    list.set_marked_text(std::move(text));
  }
}

}  // namespace kivo::terminal::model::blocks
