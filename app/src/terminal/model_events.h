// The per-session relay of terminal-model events: the terminal manager passes every event of
// its session through it, and the terminal view and its per-view models subscribe to it rather
// than to the manager. It also knows the session's active shell session (the one whose block
// started last).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "core/app_context.h"
#include "terminal/model/session/sessions.h"
#include "terminal/model/terminal_model_events.h"

namespace kivo::terminal {

class TerminalModelEvents {
 public:
  using Event = model::TerminalEvent;
  using Context = kivoui::core::ModelContext<TerminalModelEvents>;

  void relay(const model::TerminalEvent& event, Context& cx) {
    if (const auto* started = std::get_if<model::terminal_event::BlockStarted>(&event); started && started->session_id) {
      active_session_ = started->session_id;
    }
    cx.emit(event);
  }

  std::optional<std::uint64_t> active_session() const { return active_session_; }
  // The active session as the registry holds it; null until it bootstrapped there.
  std::shared_ptr<const model::session::Session> active_session_record(const model::session::Sessions& sessions) const {
    return active_session_ ? sessions.get(model::session::SessionId{*active_session_}) : nullptr;
  }

 private:
  std::optional<std::uint64_t> active_session_;
};

}  // namespace kivo::terminal
