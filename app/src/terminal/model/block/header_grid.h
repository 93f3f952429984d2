// The header of a block: the prompt the shell printed and the command typed at it, each in a grid
// of its own, and where inside the command grid the prompt ends and the command begins.
//
// With honour-PS1 on, the shell's prompt is written into the command grid too, in front of the
// command; everything that reads the command starts after `prompt_end`. Invariant: when
// `prompt_end` is `At`, the command grid carries the grid mark on the prompt's last cell.
// Threading: under the terminal model's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "terminal/model/ansi/dcs_hooks.h"
#include "terminal/model/ansi/handler.h"
#include "terminal/model/block/block_grid.h"
#include "terminal/model/blocks/block_list_hooks.h"

namespace kivo::terminal::model::block {

namespace command_start {
struct At {
  grid::Point point;
  bool operator==(const At&) const = default;
};
// The prompt is being printed again; the old start no longer holds.
struct AwaitingPromptEnd {
  bool operator==(const AwaitingPromptEnd&) const = default;
};
struct Unset {
  bool operator==(const Unset&) const = default;
};
}  // namespace command_start
using CommandStartPoint = std::variant<command_start::At, command_start::AwaitingPromptEnd, command_start::Unset>;

namespace prompt_end {
// The prompt left nothing in the command grid.
struct Empty {
  bool operator==(const Empty&) const = default;
};
// The prompt's last cell.
struct At {
  grid::Point point;
  bool ends_with_line_break = false;
  bool operator==(const At&) const = default;
};
struct AwaitingPromptEnd {
  bool operator==(const AwaitingPromptEnd&) const = default;
};
// No prompt end seen yet: the whole command grid counts as prompt.
struct Undetermined {
  bool operator==(const Undetermined&) const = default;
};
}  // namespace prompt_end
using PromptEndPoint = std::variant<prompt_end::Empty, prompt_end::At, prompt_end::AwaitingPromptEnd,
                                    prompt_end::Undetermined>;

// Sink for the header's own event (honour-PS1 changed under it).
using HonorPs1OutOfSync = std::function<void()>;

class HeaderGrid {
 public:
  HeaderGrid(grid::GridSize size, std::uint64_t max_scroll_limit, grid::GridEventSink grid_events,
             HonorPs1OutOfSync out_of_sync, bool skip_secret_scan, bool honor_ps1, bool command_reset_done,
             float prompt_height);

  BlockGrid& prompt_grid() { return prompt_grid_; }
  const BlockGrid& prompt_grid() const { return prompt_grid_; }
  BlockGrid& command_grid() { return command_grid_; }
  const BlockGrid& command_grid() const { return command_grid_; }
  const CommandStartPoint& command_start() const { return command_start_; }
  const PromptEndPoint& prompt_end() const { return prompt_end_; }
  ansi::PromptMarker last_prompt_marker() const { return last_prompt_marker_; }
  void set_last_prompt_marker(ansi::PromptMarker marker) { last_prompt_marker_ = marker; }
  bool honor_ps1() const { return honor_ps1_; }
  bool started() const { return started_; }
  void set_started() { started_ = true; }
  const std::optional<Instant>& start_instant() const { return start_instant_; }
  void set_start_instant(Instant at) { start_instant_ = at; }
  bool skip_prompt_grid() const { return skip_prompt_grid_; }
  float prompt_height() const { return prompt_height_; }
  // A block rebuilt from its record: without honour-PS1 the command grid holds only the command.
  void restore_honor_ps1(bool honor);

  // The shell's prompt marks (right-prompt marks belong to the block).
  void prompt_marker(ansi::PromptMarker marker);
  // Replays the `Precmd` prompt into the grids and follows a change of honour-PS1.
  void apply_precmd_prompt(const ansi::PrecmdValue& value);
  // Records the prompt end and the command start at the command grid's cursor.
  void mark_command_start();
  // Closes both grids; an Enter on an empty command first gets its line feed.
  void finish(BootstrapStage creation_stage);
  void linefeed_if_command_empty();
  // Replaces the prompt grid by a copy of a cached one; the next prompt leaves it alone.
  void use_cached_prompt_grid(const BlockGrid& cached);
  // Without `reflow` the rows keep their breaks (a shared-session viewer follows the sharer).
  void resize(grid::GridSize size, bool reflow = true);

  // The command: from `command_start` to the last content row (at most the last `last_lines` + 1
  // rows when given).
  std::string command_text(grid::GridHandler::TextOptions options,
                           std::optional<std::uint64_t> last_lines = std::nullopt) const;
  // The prompt part of the command grid.
  std::string prompt_text(grid::GridHandler::TextOptions options) const;
  std::uint64_t prompt_rows() const;
  std::uint64_t command_rows() const;
  // No command typed: the start is unset, or still where the command grid's cursor is.
  bool command_is_empty() const;

 private:
  BlockGrid prompt_grid_;
  BlockGrid command_grid_;
  CommandStartPoint command_start_ = command_start::Unset{};
  PromptEndPoint prompt_end_ = prompt_end::Undetermined{};
  std::optional<Instant> start_instant_;
  HonorPs1OutOfSync out_of_sync_;
  float prompt_height_ = 0;
  bool skip_prompt_grid_ = false;
  bool honor_ps1_ = false;
  bool started_ = false;
  ansi::PromptMarker last_prompt_marker_ = ansi::PromptMarker::PromptEnd;
};

// Runs prompt bytes through a fresh escape-sequence processor into one grid, then its post-output
// step. Replies to queries inside a prompt go nowhere: the prompt is a replay.
void process_grid_bytes(grid::GridHandler& grid, std::string_view bytes);

// Pairs of hexadecimal digits to bytes; nullopt for an odd length or a non-hex digit.
std::optional<std::string> decode_hex(std::string_view hex);

}  // namespace kivo::terminal::model::block
