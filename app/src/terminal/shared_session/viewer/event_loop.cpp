/*
 * Puts numbered session events back into order and replays them into a terminal model. An event
 * carrying the next number is applied at once and drain then applies whatever was parked behind
 * it; a later one is parked by number, and an old or repeated one is refused. The next number, the
 * parked events and their byte total change together. Once needs_resync answers true through
 * overflow, only reset clears it, and reset leaves the grid size, the parser and the failure count
 * as they were.
 */
#include "terminal/shared_session/viewer/event_loop.h"

#include <algorithm>
#include <mutex>

#include "log.h"
#include "terminal/shared_session/platform/lz4_block.h"

namespace kivo::terminal::shared_session::viewer {
namespace {

constexpr std::string_view log_target = "kivo::terminal::shared_session::viewer::event_loop";

// Adding to and subtracting from waiting_bytes_ both use this, so it must give the same answer for
// an event when it is parked and when it leaves. Output counts at its received size, before
// expansion.
std::size_t payload_size(const protocol::OrderedTerminalEvent& event) {
  if (const auto* bytes = std::get_if<protocol::event_type::PtyBytesRead>(&event.event_type)) return bytes->bytes.size();
  return 64;
}

}  // namespace

ViewerEventLoop::ViewerEventLoop(model::TerminalModel& model, grid::GridSize size,
                                 std::optional<std::uint64_t> latest_event_no, EventLoopLimits limits)
    : model_(&model), limits_(limits), size_(size) {
  reset(latest_event_no);
}

void ViewerEventLoop::reset(std::optional<std::uint64_t> latest_event_no) {
  // A snapshot holding events up to 41 makes 42 the next one; without a snapshot next_ stays empty
  // until receive adopts the first number it sees.
  next_ = latest_event_no ? std::optional<std::uint64_t>(*latest_event_no + 1) : std::nullopt;
  waiting_.clear();
  waiting_bytes_ = 0;
  gap_since_.reset();
  overflow_ = false;
}

EventOutcome ViewerEventLoop::receive(protocol::OrderedTerminalEvent event, Clock::time_point now) {
  if (!model_) return EventOutcome::Detached;
  if (!next_) next_ = event.event_no;
  // Checked before the limits, so a repeat of a parked event is neither counted twice nor able to
  // cause an overflow.
  if (event.event_no < *next_ || waiting_.contains(event.event_no)) return EventOutcome::Stale;
  if (event.event_no == *next_) {
    apply(event);
    ++*next_;
    drain();
    return EventOutcome::Applied;
  }
  const std::size_t size = payload_size(event);
  // The byte test includes the newcomer: with the default 33,554,432 limit, 33,000,000 waiting
  // plus 1,000,000 overflows. The refused event is not stored, so its number stays missing until a
  // resync.
  if (waiting_.size() >= limits_.max_waiting_events || waiting_bytes_ + size > limits_.max_waiting_bytes) {
    if (!overflow_) {
      log::get(log_target)->warn("Too many shared-session events wait behind event {}; asking to resync", *next_);
    }
    overflow_ = true;
    return EventOutcome::Overflow;
  }
  // Only the first parked event starts the clock; later ones must not push the deadline back.
  if (!gap_since_) gap_since_ = now;
  waiting_bytes_ += size;
  waiting_.emplace(event.event_no, std::move(event));
  return EventOutcome::Waiting;
}

void ViewerEventLoop::drain() {
  // With next_ at 6 and 6, 7 and 9 parked, this applies 6 and 7, then stops with next_ at 8.
  while (!waiting_.empty() && waiting_.begin()->first == *next_) {
    auto node = waiting_.extract(waiting_.begin());
    waiting_bytes_ -= payload_size(node.mapped());
    apply(node.mapped());
    ++*next_;
  }
  // A gap that remains is timed from now: the events behind it only just became the oldest.
  if (waiting_.empty()) gap_since_.reset();
}

bool ViewerEventLoop::needs_resync(Clock::time_point now) const {
  if (overflow_) return true;
  return gap_since_ && now - *gap_since_ >= limits_.gap_deadline;
}

void ViewerEventLoop::apply(const protocol::OrderedTerminalEvent& event) {
  if (!model_) return;
  std::visit(
      [&](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, protocol::event_type::PtyBytesRead>) {
          // Expansion runs before the lock is taken, so the model is held only while the bytes are
          // parsed. After a failure the callers still advance next_, so one bad chunk does not
          // stall the stream.
          auto bytes = platform::expand_pty_bytes(e.bytes);
          if (!bytes) {
            ++failed_expansions_;
            log::get(log_target)->warn("Dropped shared-session output {}: {}", event.event_no, bytes.error());
            return;
          }
          std::lock_guard guard(model_->lock());
          processor_.advance(*model_, *bytes, replies_);
        } else if constexpr (std::is_same_v<T, protocol::event_type::Resize>) {
          // Zero rows become 1, and 5000 columns become 2000 under the default limits.
          const std::uint64_t rows = std::clamp<std::uint64_t>(e.window_size.num_rows, 1, limits_.max_rows);
          const std::uint64_t columns = std::clamp<std::uint64_t>(e.window_size.num_cols, 1, limits_.max_columns);
          model::SizeUpdate update;
          update.forced = true;
          update.origin = model::SizeUpdate::kFromSharer;
          // Copied before size_ is overwritten, since the update needs both sizes. Changing only
          // lines and columns keeps the other fields of size_.
          update.old_size = size_;
          size_.lines = rows;
          size_.columns = columns;
          update.new_size = size_;
          std::lock_guard guard(model_->lock());
          model_->apply_size_update(update);
        } else if constexpr (std::is_same_v<T, protocol::event_type::CommandExecutionStarted>) {
          // The sharer's block went to running before its shell echoed the command: the replica
          // does the same, or the echo lands in the block's command beside the typed text.
          std::lock_guard guard(model_->lock());
          model_->send_command_execution_started({});
        } else if constexpr (std::is_same_v<T, protocol::event_type::CommandExecutionFinished>) {
          next_block_id_ = e.next_block_id;
        }
      },
      event.event_type);
}

}  // namespace kivo::terminal::shared_session::viewer
