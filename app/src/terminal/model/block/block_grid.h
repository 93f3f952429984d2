// One grid of a block (prompt, command, right prompt or output) with the flags the block keeps
// about it: whether it has started receiving and whether it is closed.
//
// A finished grid never changes again, so the answers that height computations ask on every
// re-measure (widest row, visible content, echoed control key) are computed once and cached.
// Threading: under the terminal model's lock, like the grid itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "terminal/model/grid/grid_handler.h"

namespace kivo::terminal::model::block {

using Instant = std::chrono::steady_clock::time_point;

class BlockGrid {
 public:
  BlockGrid(grid::GridSize size, std::uint64_t max_scroll_limit, grid::GridEventSink events, bool skip_secret_scan,
            bool reset_done);

  grid::GridHandler& grid() { return grid_; }
  const grid::GridHandler& grid() const { return grid_; }

  bool started() const { return started_; }
  bool finished() const { return finished_; }
  const std::optional<Instant>& start_time() const { return start_time_; }

  // Marks the grid as receiving, with its start time now (kept when already started).
  void start();
  // Closes the grid: started and finished, then the grid's own finish (it keeps only its lines).
  void finish();

  // (absolute cursor row, cursor column).
  grid::Point end_point() const;
  // Rows holding content: for a finished grid the cursor row, plus one when the cursor is past
  // column 0; while receiving the furthest cursor line plus history, plus one; else 0.
  std::uint64_t content_lines() const;
  bool is_empty() const { return content_lines() == 0; }

  // Nothing shown: empty, no visible character, or only the echo of a control key ("^P", "^[i").
  bool is_visibly_empty() const;
  // The longest row in columns (the prompt's width); computed once when finished.
  std::uint64_t widest_row() const;

  // The block's shell reported who and where it runs (any shell kind, zsh included).
  bool has_shell_host() const { return has_shell_host_; }
  void set_has_shell_host(bool known) { has_shell_host_ = known; }

 private:
  bool has_content() const;
  bool is_stray_echo() const;

  grid::GridHandler grid_;
  std::optional<Instant> start_time_;
  bool started_ = false;
  bool finished_ = false;
  bool has_shell_host_ = false;
  mutable std::optional<std::uint64_t> widest_row_cache_;
  mutable std::optional<bool> content_cache_;
  mutable std::optional<bool> echo_cache_;
};

}  // namespace kivo::terminal::model::block
