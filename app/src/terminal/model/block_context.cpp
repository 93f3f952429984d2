#include "terminal/model/block_context.h"

namespace kivo::terminal::model {

namespace {

using block::BlockGridKind;

// Output rows [first, last] as the block copies them: plain, secrets masked.
std::string output_rows(const block::Block& block, std::uint64_t first, std::uint64_t last) {
  const std::uint64_t columns = block.output_grid().grid().columns();
  return block.text_between({BlockGridKind::Output, {first, 0}},
                            {BlockGridKind::Output, {last, columns == 0 ? 0 : columns - 1}}, false, 0);
}

}  // namespace

BlockContext block_context(const blocks::BlockList& list, std::string_view block_id) {
  const block::Block* block = list.block_by_id(block_id);
  if (!block) return block_context_result::NotFound{};
  block_context_result::Found found;
  found.block_id = std::string(block_id);
  found.command = block->command_text();
  found.exit_code = block->exit_code();
  if (block->start_ts()) found.started_at = block->start_ts()->utc.time_since_epoch().count();
  // Only the two ends are read, so a block of a million lines costs what one of ten thousand does.
  const std::uint64_t lines = block->output_grid().content_lines();
  if (lines == 0) return found;
  if (lines <= 2 * block_context_kept_lines) {
    found.output = output_rows(*block, 0, lines - 1);
  } else {
    found.output = output_rows(*block, 0, block_context_kept_lines - 1);
    found.output += block_context_truncation;
    found.output += output_rows(*block, lines - block_context_kept_lines, lines - 1);
  }
  return found;
}

}  // namespace kivo::terminal::model
