/*
 * Sorts a block into a completion kind and gathers what that kind calls for: the contexts alone, a
 * serialized block as well, or for a user command its texts, start time and row counts too. The
 * kind is settled first and decides how much is read. Command and output are each read twice, once
 * as shown and once with secrets hidden over all rows. Excerpt limits are counted in the same rows
 * that the options select, so a filtered grid is cut by its displayed rows.
 */
#include "terminal/model/blocks/completion_summary.h"

namespace kivo::terminal::model::blocks {
namespace {

// A height below this counts as none, so a script-stage block that takes no room is not reported
// as visible.
constexpr double kHiddenHeight = 0x1p-52;
constexpr std::uint64_t kLongExcerptRows = 2500;
constexpr std::uint64_t kShortExcerptRows = 50;

// Rows as `options` reads them: the displayed rows of a filtered grid unless all rows are asked.
std::uint64_t row_count(const block::BlockGrid& grid, grid::GridHandler::TextOptions options) {
  const grid::DisplayedOutput* displayed = grid.grid().displayed_output();
  if (displayed != nullptr && !options.all_rows) return displayed->displayed_row_count();
  return grid.content_lines();
}

std::string rows_text(const grid::GridHandler& grid, std::uint64_t first, std::uint64_t last,
                      grid::GridHandler::TextOptions options) {
  return grid.text_in_rows({first, 0}, {last, grid.columns() - 1}, options);
}

}  // namespace

// The short form keeps the last 50 rows without a marker: 120 rows give rows 70 to 119. The long
// form keeps both ends.
std::string output_excerpt(const block::BlockGrid& grid, bool long_excerpt, grid::GridHandler::TextOptions options) {
  if (long_excerpt) return output_text_truncated(grid, kLongExcerptRows, kLongExcerptRows, options);
  const std::uint64_t rows = row_count(grid, options);
  if (rows == 0) return {};
  const std::uint64_t first = rows > kShortExcerptRows ? rows - kShortExcerptRows : 0;
  return rows_text(grid.grid(), first, rows - 1, options);
}

namespace {

// In-band and static blocks are picked out before the stage is looked at, so they keep their kind
// at whatever stage they carry.
CompletionKind kind_of(const block::Block& block) {
  if (block.is_in_band_command()) return CompletionKind::InBandCommand;
  if (block.state() == block::BlockState::Static) return CompletionKind::Static;
  switch (block.bootstrap_stage()) {
    case BootstrapStage::RestoreBlocks: return CompletionKind::Restored;
    case BootstrapStage::ScriptExecution:
      return block.height_in_lines() >= kHiddenHeight ? CompletionKind::VisibleBootstrap : CompletionKind::Nothing;
    case BootstrapStage::PostBootstrapPrecmd:
      return block.state() == block::BlockState::Background ? CompletionKind::Background : CompletionKind::UserCommand;
    case BootstrapStage::KivoInput:
    case BootstrapStage::Bootstrapped: return CompletionKind::Nothing;
  }
  return CompletionKind::Nothing;
}

}  // namespace

std::string output_text_truncated(const block::BlockGrid& grid, std::uint64_t head, std::uint64_t tail,
                                  grid::GridHandler::TextOptions options) {
  const std::uint64_t rows = row_count(grid, options);
  if (rows == 0) return {};
  // Returning the whole text here also keeps rows - tail from wrapping below. With 10 rows, head 3
  // and tail 2, the result is rows 0 to 2, the marker, then rows 8 and 9.
  if (head + tail >= rows) return rows_text(grid.grid(), 0, rows - 1, options);
  std::string text = head == 0 ? std::string() : rows_text(grid.grid(), 0, head - 1, options);
  text += kTruncationMarker;
  if (tail > 0) text += rows_text(grid.grid(), rows - tail, rows - 1, options);
  return text;
}

BlockCompletionSummary completion_summary(const block::Block& block, bool long_excerpt) {
  BlockCompletionSummary summary{.kind = kind_of(block),
                                 .block = std::nullopt,
                                 .user_command = std::nullopt,
                                 .input_context = block.input_context,
                                 .suggestion_context = block.suggestion_context};
  switch (summary.kind) {
    case CompletionKind::VisibleBootstrap:
    case CompletionKind::Background:
    case CompletionKind::UserCommand: summary.block = block::SerializedBlock::from_block(block); break;
    default: return summary;
  }
  if (summary.kind != CompletionKind::UserCommand) return summary;
  const grid::GridHandler::TextOptions shown{};
  // Asking for all rows bypasses the output filter, so the redacted excerpt can hold rows that the
  // shown one leaves out.
  const grid::GridHandler::TextOptions redacted{
      .styled = false, .obfuscate_secrets = true, .force_obfuscate = true, .all_rows = true};
  const block::BlockGrid& output = block.output_grid();
  // The two row counts describe the grid itself, not the excerpts, and can be larger than the
  // number of rows quoted.
  summary.user_command = UserCommandCompletion{
      .command = block.command_text(shown),
      .redacted_command = block.command_text(redacted),
      .output = output_excerpt(output, long_excerpt, shown),
      .redacted_output = output_excerpt(output, long_excerpt, redacted),
      .started_at = block.start_ts(),
      .output_content_rows = output.content_lines(),
      .output_total_rows = output.grid().total_rows(),
  };
  return summary;
}

}  // namespace kivo::terminal::model::blocks
