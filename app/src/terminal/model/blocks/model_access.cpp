/*
 * Sends reads and input-method text to either the alternate screen or the block list. The text and
 * grid lookups go by the location they are given, whether or not the alternate screen is active;
 * the mode test and marked text go by which screen is active now.
 */
#include "terminal/model/blocks/model_access.h"

#include "features/feature_flag.h"

namespace kivo::terminal::model::blocks {

// Null when the block index is past the end of the list. The pointer is borrowed from the model or
// the block, so it must not outlive them.
const grid::GridHandler* location_grid(TerminalModel& model, const BlockList& list,
                                       const TerminalLocation<GridRange>& location) {
  if (std::holds_alternative<AltScreen<GridRange>>(location)) return &model.alt_screen();
  const auto& within = std::get<WithinBlock<GridRange>>(location);
  if (within.block_index >= list.blocks().size()) return nullptr;
  const Block& block = list.blocks()[within.block_index];
  return within.grid == BlockGridKind::PromptAndCommand ? &block.command_grid().grid() : &block.output_grid().grid();
}

std::string text_in_location(TerminalModel& model, const BlockList& list, const TerminalLocation<GridRange>& location,
                             bool redact_secrets) {
  if (const auto* within = std::get_if<WithinBlock<GridRange>>(&location)) {
    return text_in_block(list, *within, redact_secrets);
  }
  const GridRange& range = std::get<AltScreen<GridRange>>(location).inner;
  return model.alt_screen().text_in_rows(range.start, range.end, {.styled = false, .obfuscate_secrets = redact_secrets, .force_obfuscate = false, .all_rows = false});
}

// Same lookup as `text_in_location`, with the result passed through the selection trimming.
std::string text_of_range(TerminalModel& model, const BlockList& list, const TerminalLocation<GridRange>& location,
                          bool redact_secrets) {
  return trim_selection_text(text_in_location(model, list, location, redact_secrets));
}

bool active_grid_has_modes(TerminalModel& model, const BlockList& list, std::uint32_t modes) {
  const std::uint32_t set =
      model.is_alt_screen_active() ? model.alt_screen().mode() : list.active_block().output_grid().grid().mode();
  // Every requested bit must be set: with bits 1 and 2 set, asking for 1 and 4 fails. Asking for
  // no bits gives true.
  return (set & modes) == modes;
}

void set_marked_text(TerminalModel& model, BlockList& list, std::string text) {
  // With the feature off the call changes nothing, so marked text set earlier is not cleared
  // either.
  if (!kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::ImeMarkedText)) return;
  if (model.is_alt_screen_active()) {
    model.alt_screen().set_marked_text(std::move(text));
  } else {
    list.set_marked_text(std::move(text));
  }
}

}  // namespace kivo::terminal::model::blocks
