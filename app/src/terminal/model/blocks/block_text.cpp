/*
 * Turns grid rows into plain strings and keeps no state between calls. Grid reads go through
 * text_in_rows with inclusive end points, so the work here is to pick the grid, the rows and
 * whether secrets are hidden. Trimming works on text that has already been read. The cursor text
 * joins two reads of one grid around a marker, both with the same options.
 */
#include "terminal/model/blocks/block_text.h"

#include <algorithm>

namespace kivo::terminal::model::blocks {

std::string text_in_block(const BlockList& list, const WithinBlock<GridRange>& range, bool redact_secrets) {
  if (range.block_index >= list.blocks().size()) return {};
  const Block& block = list.blocks()[range.block_index];
  const grid::GridHandler& grid =
      range.grid == BlockGridKind::PromptAndCommand ? block.command_grid().grid() : block.output_grid().grid();
  return grid.text_in_rows(range.inner.start, range.inner.end, {.styled = false, .obfuscate_secrets = redact_secrets, .force_obfuscate = false, .all_rows = false});
}

// A zero-width space is three bytes and has to go as a whole, or stray bytes would remain. Each
// helper returns how many bytes to drop, and 0 ends its loop; all-blank text comes out empty.
std::string trim_selection_text(std::string_view text) {
  constexpr std::string_view kZeroWidthSpace = "\xE2\x80\x8B";
  auto blank_at_front = [&](std::string_view t) -> std::size_t {
    if (t.starts_with(kZeroWidthSpace)) return kZeroWidthSpace.size();
    return !t.empty() && std::string_view(" \t\r\n").find(t.front()) != std::string_view::npos ? 1 : 0;
  };
  auto blank_at_back = [&](std::string_view t) -> std::size_t {
    if (t.ends_with(kZeroWidthSpace)) return kZeroWidthSpace.size();
    return !t.empty() && std::string_view(" \t\r\n").find(t.back()) != std::string_view::npos ? 1 : 0;
  };
  while (std::size_t n = blank_at_front(text)) text.remove_prefix(n);
  while (std::size_t n = blank_at_back(text)) text.remove_suffix(n);
  return std::string(text);
}

std::string text_with_cursor(const grid::GridHandler& grid, std::optional<std::uint64_t> content_lines) {
  const std::uint64_t cursor_row = grid.cursor_absolute_row();
  const std::uint64_t cursor_col = grid.cursor_point().col;
  const std::uint64_t last_col = grid.columns() > 0 ? grid.columns() - 1 : 0;
  std::uint64_t start_row = 0;
  std::uint64_t end_row = 0;
  if (content_lines) {
    constexpr std::uint64_t kRowsAfterCursor = 500;
    constexpr std::uint64_t kWindowRows = 1000;
    // With 5000 content lines and the cursor on row 2000, end_row is 2500 and start_row 1500. As
    // end_row is at most 500 past the cursor, start_row never passes the cursor.
    end_row = std::min(*content_lines > 0 ? *content_lines - 1 : 0, cursor_row + kRowsAfterCursor);
    start_row = end_row > kWindowRows ? end_row - kWindowRows : 0;
  } else {
    const std::uint64_t rows = grid.history_size() + grid.visible_rows();
    end_row = rows > 0 ? rows - 1 : 0;
  }
  // Stored rows: the output filter is ignored here.
  const grid::GridHandler::TextOptions options{.styled = false, .obfuscate_secrets = true, .force_obfuscate = false, .all_rows = true};
  std::string out;
  // At column 0 there is no cell to the left, so the text before ends with the previous row and a
  // newline added by hand.
  if (cursor_col != 0) {
    out = grid.text_in_rows({start_row, 0}, {cursor_row, cursor_col - 1}, options);
  } else if (cursor_row > start_row) {
    out = grid.text_in_rows({start_row, 0}, {cursor_row - 1, last_col}, options) + "\n";
  }
  out += "<|cursor|>";
  if (cursor_row <= end_row) out += grid.text_in_rows({cursor_row, cursor_col}, {end_row, last_col}, options);
  return out;
}

}  // namespace kivo::terminal::model::blocks
