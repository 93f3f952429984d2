// Replays the sharer's ordered terminal events into the viewer's terminal model in event-number
// order. Events ahead of the next number wait, within bounds; a gap that does not fill in time, or
// too much waiting, asks for a resync instead of freezing the pane.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "terminal/model/ansi/processor.h"
#include "terminal/model/ansi/reply_writer.h"
#include "terminal/model/terminal_model.h"
#include "terminal/shared_session/protocol/terminal_events.h"

namespace kivo::terminal::shared_session::viewer {

namespace grid = model::grid;

struct EventLoopLimits {
  std::size_t max_waiting_events = 4096;
  std::size_t max_waiting_bytes = 32u << 20;
  std::chrono::milliseconds gap_deadline{5000};
  // A sharer's grid beyond these is clamped; a zero size becomes one.
  std::uint64_t max_rows = 1000;
  std::uint64_t max_columns = 2000;
};

enum class EventOutcome : std::uint8_t { Applied, Waiting, Stale, Overflow, Detached };

class ViewerEventLoop {
 public:
  using Clock = std::chrono::steady_clock;

  // `latest_event_no`: the newest event the joined snapshot holds; without one the first event
  // that arrives starts the stream.
  // `size`: the model's size now (the sharer's resizes keep its cell size).
  ViewerEventLoop(model::TerminalModel& model, grid::GridSize size, std::optional<std::uint64_t> latest_event_no,
                  EventLoopLimits limits = {});

  EventOutcome receive(protocol::OrderedTerminalEvent event, Clock::time_point now);
  // A gap that has waited past its deadline, or an overflow: the caller asks to join again from
  // `next_event_no()` and calls `reset` with the new snapshot's number.
  bool needs_resync(Clock::time_point now) const;
  void reset(std::optional<std::uint64_t> latest_event_no);
  // The end of the session: nothing more reaches the model.
  void detach() { model_ = nullptr; }

  std::optional<std::uint64_t> next_event_no() const { return next_; }
  std::size_t waiting_events() const { return waiting_.size(); }
  std::size_t waiting_bytes() const { return waiting_bytes_; }
  // PTY output that did not expand; dropped and counted, the stream goes on.
  std::size_t failed_expansions() const { return failed_expansions_; }
  const std::string& next_block_id() const { return next_block_id_; }

 private:
  void apply(const protocol::OrderedTerminalEvent& event);
  void drain();

  model::TerminalModel* model_;
  EventLoopLimits limits_;
  grid::GridSize size_;
  model::ansi::Processor processor_;
  // Replies to the sharer's queries stay here: a viewer never answers for the sharer's shell.
  model::ansi::DiscardingReplyWriter replies_;
  std::optional<std::uint64_t> next_;
  std::map<std::uint64_t, protocol::OrderedTerminalEvent> waiting_;
  std::size_t waiting_bytes_ = 0;
  std::optional<Clock::time_point> gap_since_;
  bool overflow_ = false;
  std::size_t failed_expansions_ = 0;
  std::string next_block_id_;
};

}  // namespace kivo::terminal::shared_session::viewer
