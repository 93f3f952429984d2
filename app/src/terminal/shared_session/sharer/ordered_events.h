// The sharer's side of the stream: the terminal model's ordered events numbered and put in their
// wire form.
#pragma once

#include <cstdint>
#include <string>

#include "terminal/model/terminal_model_shared_session.h"
#include "terminal/shared_session/protocol/terminal_events.h"

namespace kivo::terminal::shared_session::sharer {

// The wire form of one event; PTY output is compressed, a started command credited to
// `participant_id`.
protocol::OrderedTerminalEventType wire_event_type(const model::OrderedTerminalEvent& event,
                                                   const std::string& participant_id);

class OrderedEventNumbering {
 public:
  explicit OrderedEventNumbering(std::uint64_t first = 0) : next_(first) {}
  // PTY output is compressed; a started command is credited to `participant_id`.
  protocol::OrderedTerminalEvent number(const model::OrderedTerminalEvent& event, const std::string& participant_id);
  // The number the next event takes (what an active-prompt change carries).
  std::uint64_t next() const { return next_; }

 private:
  std::uint64_t next_;
};

}  // namespace kivo::terminal::shared_session::sharer
