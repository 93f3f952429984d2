/*
 * Turns the terminal model's ordered events into numbered wire events. Numbering takes the next
 * number from its own counter and leaves the payload to the stateless conversion, so the order of
 * the calls is the order viewers see in the numbers.
 */
#include "terminal/shared_session/sharer/ordered_events.h"

#include "terminal/shared_session/platform/lz4_block.h"

namespace kivo::terminal::shared_session::sharer {

protocol::OrderedTerminalEvent OrderedEventNumbering::number(const model::OrderedTerminalEvent& event,
                                                             const std::string& participant_id) {
  protocol::OrderedTerminalEvent out;
  // Starting from the default 0, the first event takes 0 and `next()` then gives 1.
  out.event_no = next_++;
  out.event_type = wire_event_type(event, participant_id);
  return out;
}

protocol::OrderedTerminalEventType wire_event_type(const model::OrderedTerminalEvent& event,
                                                   const std::string& participant_id) {
  protocol::OrderedTerminalEventType out;
  std::visit(
      [&](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, model::ordered_event::PtyBytesRead>) {
          // Absent bytes are compressed as an empty view, so the event still goes out under its
          // number.
          out = protocol::event_type::PtyBytesRead{
              platform::compress_pty_bytes(e.bytes ? std::string_view(*e.bytes) : std::string_view())};
        } else if constexpr (std::is_same_v<T, model::ordered_event::CommandExecutionStarted>) {
          out = protocol::event_type::CommandExecutionStarted{participant_id};
        } else if constexpr (std::is_same_v<T, model::ordered_event::CommandFinished>) {
          out = protocol::event_type::CommandExecutionFinished{e.value.next_block_id};
        } else {
          // Every remaining alternative lands here, so a new event type without rows and columns
          // fails to compile.
          out = protocol::event_type::Resize{{e.rows, e.columns}};
        }
      },
      event);
  return out;
}

}  // namespace kivo::terminal::shared_session::sharer
