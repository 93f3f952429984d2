/*
 * Writes the shell's prompt into the header's grids and keeps track of where it ends and the
 * command begins. The prompt arrives either between start and end markers or complete in a precmd
 * value. With honour-PS1 it goes into the command grid as well as the prompt grid, so both
 * positions are points in the command grid and have to be found again after each resize. A cached
 * prompt grid can stand in for the next prompt, and a flag then keeps that prompt from being
 * written over it.
 */
#include "terminal/model/block/header_grid.h"

#include "log.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/ansi/reply_writer.h"

namespace kivo::terminal::model::block {

namespace {

auto header_log() { return kivo::log::get("kivo::terminal::model::header_grid"); }

void grid_linefeed(grid::GridHandler& grid) { grid.linefeed(); }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// One bad digit or an odd length rejects the whole text, so no partial prompt comes out. "4a"
// gives 4 * 16 + 10 = 74, the letter J; empty input gives an empty string.
std::optional<std::string> decode_hex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = hex_value(hex[i]);
    const int lo = hex_value(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

void process_grid_bytes(grid::GridHandler& grid, std::string_view bytes) {
  // The parser lives for one call, so an escape sequence cut off at the end of bytes is not
  // continued by the next call.
  ansi::Processor processor;
  ansi::DiscardingReplyWriter replies;
  processor.advance(grid, bytes, replies);
  grid.apply_filter();
}

// The event sink is copied into the prompt grid and then moved into the command grid. Members are
// initialized in declaration order, so prompt_grid_ has to stay declared before command_grid_.
HeaderGrid::HeaderGrid(grid::GridSize size, std::uint64_t max_scroll_limit, grid::GridEventSink grid_events,
                       HonorPs1OutOfSync out_of_sync, bool skip_secret_scan, bool honor_ps1,
                       bool command_reset_done, float prompt_height)
    : prompt_grid_(size, max_scroll_limit, grid_events, skip_secret_scan, /*reset_done=*/true),
      command_grid_(size, max_scroll_limit, std::move(grid_events), skip_secret_scan, command_reset_done),
      out_of_sync_(std::move(out_of_sync)),
      prompt_height_(prompt_height),
      honor_ps1_(honor_ps1) {}

// Without honour-PS1 the command grid holds the command alone, so it starts at the origin. With
// it, the stored positions are left as they are.
void HeaderGrid::restore_honor_ps1(bool honor) {
  honor_ps1_ = honor;
  if (!honor) {
    command_start_ = command_start::At{{0, 0}};
    prompt_end_ = prompt_end::Empty{};
  }
}

// Takes the cursor as the border between prompt and command, so it has to run after the prompt's
// last byte and before the command's first. The prompt's last cell is marked in the grid, which is
// how resize() finds it again.
void HeaderGrid::mark_command_start() {
  grid::GridHandler& g = command_grid_.grid();
  const grid::Point cursor = command_grid_.end_point();
  if (cursor.row == 0 && cursor.col == 0) {
    prompt_end_ = prompt_end::Empty{};
    command_start_ = command_start::At{{0, 0}};
    return;
  }
  const bool pending_wrap = g.cursor().input_needs_wrap;
  // Column 0 is reached by a line break or by a wrapped row; only the first counts as ending with
  // a line break. In 80 columns, "abc" and a line break leave the cursor at (1, 0): the last cell
  // is (0, 2) and the command starts at (1, 0).
  const bool line_break = !pending_wrap && cursor.col == 0 && cursor.row > 0 && !g.row_wraps(cursor.row - 1);
  grid::Point last = cursor;
  if (line_break) {
    // The mark goes on the row's last written cell, not its last column: marking that would
    // make the whole row text, and every narrower width would rewrap it into more rows.
    const grid::RowRef row = g.row(cursor.row - 1);
    const std::uint64_t end = row ? row->text_end(g.columns()) : 0;
    last = {cursor.row - 1, end > 0 ? end - 1 : 0};
  } else if (!pending_wrap) {
    // After "$ " the cursor is at (0, 2), so the last cell is (0, 1). Column 0 here implies a row
    // above, since the origin returned earlier, so row - 1 cannot wrap.
    last = cursor.col > 0 ? grid::Point{cursor.row, cursor.col - 1} : grid::Point{cursor.row - 1, g.columns() - 1};
  }
  g.set_mark(last.row, last.col, 1);
  prompt_end_ = prompt_end::At{last, line_break};
  // With a wrap pending the cursor still stands on the last written cell, say (0, 79), and the
  // command begins at (1, 0).
  command_start_ = command_start::At{pending_wrap ? grid::Point{cursor.row + 1, 0} : cursor};
}

void HeaderGrid::prompt_marker(ansi::PromptMarker marker) {
  using ansi::PromptMarker;
  switch (marker) {
    case PromptMarker::PromptStart:
      header_log()->debug("Received start prompt marker for initial prompt");
      command_grid_.grid().clear_for_prompt();
      command_grid_.start();
      // When a prompt is sent again, positions from the earlier one no longer hold and wait for
      // the next end marker. Positions not yet determined stay that way.
      if (honor_ps1_) {
        if (!std::holds_alternative<prompt_end::Undetermined>(prompt_end_)) {
          prompt_end_ = prompt_end::AwaitingPromptEnd{};
        }
        if (!std::holds_alternative<command_start::Unset>(command_start_)) {
          command_start_ = command_start::AwaitingPromptEnd{};
        }
      }
      if (!skip_prompt_grid_) {
        prompt_grid_.grid().clear_for_prompt();
        prompt_grid_.start();
      }
      last_prompt_marker_ = PromptMarker::PromptStart;
      return;
    case PromptMarker::PromptEnd:
      switch (last_prompt_marker_) {
        case PromptMarker::PromptEnd:
          header_log()->debug("Received end prompt marker without a matching start marker");
          return;
        case PromptMarker::RPromptStart:
          header_log()->error("Right prompt marker should be handled by Block.");
          return;
        case PromptMarker::PromptStart:
          break;
      }
      if (honor_ps1_) {
        mark_command_start();
      } else if (command_grid_.grid().reset_grid_state() != 2) {
        command_grid_.grid().set_reset_grid_state(0);
      }
      // The flag covers a single prompt: this end marker uses it up and leaves the cached grid
      // alone.
      if (skip_prompt_grid_) {
        skip_prompt_grid_ = false;
        return;
      }
      header_log()->debug("Received end prompt marker for initial prompt");
      prompt_grid_.finish();
      return;
    case PromptMarker::RPromptStart:
      header_log()->error("Right prompt marker should be handled by Block.");
      last_prompt_marker_ = PromptMarker::RPromptStart;
      return;
  }
}

void HeaderGrid::apply_precmd_prompt(const ansi::PrecmdValue& value) {
  if (value.honor_ps1 && *value.honor_ps1 != honor_ps1_) {
    header_log()->debug("Honor PS1 value changed from {} to {}", honor_ps1_, *value.honor_ps1);
    // The callback runs before honor_ps1_ changes, so it still sees the old value.
    if (out_of_sync_) out_of_sync_();
    honor_ps1_ = *value.honor_ps1;
  }
  if (!value.ps1 || value.ps1->empty()) return;
  // A missing encoding flag means hex. If decoding fails, neither grid is touched, but the skip
  // flag below is still cleared.
  const std::optional<std::string> bytes =
      value.ps1_is_encoded.value_or(true) ? decode_hex(*value.ps1) : std::optional<std::string>(*value.ps1);
  if (bytes) {
    // One processor for both grids: the prompt is one byte stream, written twice.
    ansi::Processor processor;
    ansi::DiscardingReplyWriter replies;
    command_grid_.start();
    if (honor_ps1_) {
      processor.advance(command_grid_.grid(), *bytes, replies);
      command_grid_.grid().apply_filter();
    }
    if (!skip_prompt_grid_) {
      prompt_grid_.start();
      processor.advance(prompt_grid_.grid(), *bytes, replies);
      prompt_grid_.grid().apply_filter();
      // Only the prompt grid is closed; the command grid stays open for what is typed next.
      prompt_grid_.finish();
    }
  }
  skip_prompt_grid_ = false;
}

// A start that still awaits the prompt's end is not empty here, so linefeed_if_command_empty()
// leaves the grids alone in that state.
bool HeaderGrid::command_is_empty() const {
  if (std::holds_alternative<command_start::Unset>(command_start_)) return true;
  const auto* at = std::get_if<command_start::At>(&command_start_);
  return at && at->point == command_grid_.end_point();
}

void HeaderGrid::linefeed_if_command_empty() {
  if (!command_is_empty()) return;
  if (last_prompt_marker_ == ansi::PromptMarker::PromptStart) {
    // When both grids get the linefeed their cursors move alike, so the comparison of end points
    // in Block::command_empty() keeps working.
    if (!skip_prompt_grid_) grid_linefeed(prompt_grid_.grid());
    if (honor_ps1_) grid_linefeed(command_grid_.grid());
    return;
  }
  grid_linefeed(command_grid_.grid());
}

void HeaderGrid::finish(BootstrapStage creation_stage) {
  // The linefeed has to come before the grids close. Testing for an open command grid also keeps a
  // second finish() from adding another one.
  if (!command_grid_.finished() &&
      (creation_stage == BootstrapStage::RestoreBlocks || creation_stage == BootstrapStage::PostBootstrapPrecmd)) {
    linefeed_if_command_empty();
  }
  prompt_grid_.finish();
  command_grid_.finish();
}

void HeaderGrid::use_cached_prompt_grid(const BlockGrid& cached) {
  prompt_grid_ = cached;
  skip_prompt_grid_ = true;
}

void HeaderGrid::resize(grid::GridSize size, bool reflow) {
  prompt_grid_.grid().resize(size, reflow);
  command_grid_.grid().resize(size, reflow);
  auto* at = std::get_if<prompt_end::At>(&prompt_end_);
  // The other states hold no cell that reflow could move.
  if (!at) return;
  if (const std::optional<grid::Point> mark = command_grid_.grid().find_mark()) {
    const std::uint64_t width = command_grid_.grid().columns();
    at->point = *mark;
    // The command starts one cell after the mark, or on the next row after a line break. A mark at
    // (0, 9) gives (0, 10) in 80 columns, but (1, 0) in 10 columns, as 10 / 10 = 1 and 10 % 10 =
    // 0.
    command_start_ = command_start::At{at->ends_with_line_break
                                           ? grid::Point{mark->row + 1, 0}
                                           : grid::Point{mark->row + (mark->col + 1) / width, (mark->col + 1) % width}};
    return;
  }
  // With the mark gone the border is unknown, so the command is taken to start at the origin.
  header_log()->warn("Prompt end point should not be None after resize, if Some previously!");
  prompt_end_ = prompt_end::Undetermined{};
  command_start_ = command_start::At{{0, 0}};
}

std::string HeaderGrid::command_text(grid::GridHandler::TextOptions options,
                                     std::optional<std::uint64_t> last_lines) const {
  const std::uint64_t rows = command_grid_.content_lines();
  const auto* at = std::get_if<command_start::At>(&command_start_);
  if (rows == 0 || !at) return {};
  grid::Point start = at->point;
  if (last_lines) {
    // Leaves last_lines + 1 rows: of 100 rows with last_lines = 10, reading starts at row 89. The
    // start only ever moves down, so prompt text is not pulled in.
    const std::uint64_t first = rows > *last_lines + 1 ? rows - *last_lines - 1 : 0;
    if (grid::Point{first, 0} > start) start = {first, 0};
  }
  const grid::Point end{rows - 1, command_grid_.grid().columns() - 1};
  // A command start on a fresh row below the counted rows lies past the end and gives no text.
  if (start > end) return {};
  return command_grid_.grid().text_in_rows(start, end, options);
}

std::string HeaderGrid::prompt_text(grid::GridHandler::TextOptions options) const {
  const grid::GridHandler& g = command_grid_.grid();
  if (const auto* at = std::get_if<prompt_end::At>(&prompt_end_)) return g.text_in_rows({0, 0}, at->point, options);
  // Until a border is known the whole grid counts as prompt. An empty or awaited prompt gives no
  // text.
  if (std::holds_alternative<prompt_end::Undetermined>(prompt_end_)) {
    const std::uint64_t rows = command_grid_.content_lines();
    if (rows == 0) return {};
    return g.text_in_rows({0, 0}, {rows - 1, g.columns() - 1}, options);
  }
  return {};
}

std::uint64_t HeaderGrid::prompt_rows() const {
  if (!command_grid_.started()) return 0;
  return std::visit(
      [&](const auto& end) -> std::uint64_t {
        using T = std::decay_t<decltype(end)>;
        if constexpr (std::is_same_v<T, prompt_end::Empty>) {
          return 0;
        } else if constexpr (std::is_same_v<T, prompt_end::At>) {
          // The row opened by the line break is counted: a last cell on row 1 gives 3 rows with a
          // break and 2 without. Block::text_between() cuts by the cell's row and not by this
          // count.
          return end.point.row + 1 + (end.ends_with_line_break ? 1 : 0);
        } else if constexpr (std::is_same_v<T, prompt_end::AwaitingPromptEnd>) {
          return command_grid_.end_point().row + 1;
        } else {
          const grid::GridHandler& g = command_grid_.grid();
          if (honor_ps1_) {
            const grid::Point p = command_grid_.end_point();
            return p.row + (p.col != 0 ? 1 : 0);
          }
          return g.max_cursor_point().line + g.history_size() + 1;
        }
      },
      prompt_end_);
}

std::uint64_t HeaderGrid::command_rows() const {
  if (!started_) return 0;
  if (!command_grid_.finished()) return command_grid_.content_lines();
  // Equal end points mean the grid holds just the prompt. Otherwise, with honour-PS1, the count
  // includes the prompt's rows.
  if (honor_ps1_ && prompt_grid_.end_point() == command_grid_.end_point()) return 0;
  return command_grid_.content_lines();
}

}  // namespace kivo::terminal::model::block
