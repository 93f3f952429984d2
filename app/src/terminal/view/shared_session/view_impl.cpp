/*
 * Turns what is selected locally into a protocol selection under a single hold of the terminal
 * model's lock, so the model cannot change under its lock between the first lookup and the
 * finished value. Block ids are gathered first, and text is looked at when no id came out of that.
 * Text ends in the block list go through a conversion that can fail, and one failed end drops the
 * whole selection.
 */
#include "terminal/view/shared_session/view_impl.h"

#include <mutex>

#include "log.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/blocks/selection.h"
#include "terminal/model/terminal_model.h"

namespace kivo::terminal::view::shared_session {

namespace protocol = terminal::shared_session::protocol;
namespace selection = protocol::selection;

namespace {

auto logger() { return log::get("kivo::terminal::view::shared_session::view_impl"); }

protocol::Point point_of(const kivo_terminal::model::Point& p) { return {p.row, p.col}; }

// Takes no lock itself, so the caller must already hold the model's. The stored selection tells
// the shape, while the ends come from the range computed with `words`.
protocol::Selection alt_screen_selection(const model::TerminalModel& model,
                                         const kivo_core::semantic_selection::SemanticSelection& words) {
  const auto& stored = model.alt_screen_selection();
  const auto range = model.alt_screen_selected_range(words);
  if (!stored || !range) return selection::None{};
  if (stored->type == model::grid::SelectionType::Rect) {
    // A rectangle of no width selects nothing; its rows run from the first start to the last end.
    if (stored->start.column == stored->end.column) return selection::None{};
    // A rectangle is sent as not reversed, whatever the range says.
    return selection::AltScreenText{point_of(range->start), point_of(range->end), false};
  }
  return selection::AltScreenText{point_of(range->start), point_of(range->end), range->reversed};
}

}  // namespace

protocol::Selection shared_session_selection(model::TerminalModel& model, const model::blocks::BlockList& list,
                                             const std::vector<model::BlockRange>& selected_blocks, bool inverted,
                                             const kivo_core::semantic_selection::SemanticSelection& words) {
  std::lock_guard guard(model.lock());
  selection::Blocks blocks;
  for (const auto& range : selected_blocks) {
    // A range may run either way: first 5 and last 3 gives blocks 3, 4 and 5. The size check in
    // the loop below drops indexes past the end of the list.
    const std::size_t low = std::min(range.first.value, range.last.value);
    const std::size_t high = std::max(range.first.value, range.last.value);
    for (std::size_t i = low; i <= high && i < list.blocks().size(); ++i) blocks.block_ids.push_back(list.blocks()[i].id());
  }
  // Ranges that lie wholly past the end of the list leave this empty, and the text selections are
  // then tried.
  if (!blocks.block_ids.empty()) return blocks;
  if (model.is_alt_screen_active()) return alt_screen_selection(model, words);

  if (!list.selection()) return selection::None{};
  const auto bounds = model::blocks::selection::selection_bounds(list, inverted, words);
  if (!bounds) return selection::None{};
  const auto shared = [&](const model::blocks::selection::GridPosition& position) -> std::optional<protocol::BlockPoint> {
    const auto point = list.within_block_to_block_point(position);
    // The cast below carries the bare number across, so the model's and the protocol's grid types
    // must keep equal values.
    if (!point) return std::nullopt;
    return protocol::BlockPoint{point->block_id, static_cast<protocol::GridType>(point->grid_type), point_of(point->point)};
  };
  const auto start = shared(bounds->first);
  if (!start) {
    logger()->error("Failed convert start of selection range to BlockPoint");
    return selection::None{};
  }
  const auto end = shared(bounds->last);
  if (!end) {
    logger()->error("Failed convert end of selection range to BlockPoint");
    return selection::None{};
  }
  return selection::BlockText{*start, *end, bounds->reversed};
}

}  // namespace kivo::terminal::view::shared_session
