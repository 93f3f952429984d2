// The terminal events a listener has sent so far, taken off its channel.
#pragma once

#include <variant>
#include <vector>

#include "terminal/event_listener.h"

namespace kivo::terminal::model {

inline std::vector<TerminalEvent> drain_events(EventListenerReceivers& receivers) {
  std::vector<TerminalEvent> out;
  while (auto e = receivers.events.try_recv()) out.push_back(std::move(*e));
  return out;
}

// The events of one kind among `events`, in order.
template <class T>
std::vector<T> events_of_kind(std::vector<TerminalEvent> events) {
  std::vector<T> out;
  for (auto& e : events) {
    if (auto* v = std::get_if<T>(&e)) out.push_back(std::move(*v));
  }
  return out;
}

}  // namespace kivo::terminal::model
