// Liveness of a shared-session websocket: asks its owner for a ping every few seconds, and tells
// it the connection timed out when nothing at all arrived for a while. It never touches the socket.
#pragma once

#include <chrono>
#include <cstdint>

#include "core/app_context.h"
#include "core/clock.h"
#include "core/executor.h"

namespace kivo::terminal::shared_session::network {

enum class HeartbeatEvent : std::uint8_t { SendPing = 0, TimedOut = 1 };

class Heartbeat {
 public:
  using Context = kivoui::core::ModelContext<Heartbeat>;

  // Arms the timeout afresh and the next ping (a ping cycle of an earlier connection stops).
  void start(Context& cx);
  // Something arrived: the timeout moves a full period ahead.
  void reset_timeout(Context& cx);
  void schedule_ping(Context& cx);
  // No timer armed any more (the owner's session is over).
  void stop();
  bool running() const { return timeout_armed_; }

  kivoui::Duration ping_interval = std::chrono::seconds(5);
  kivoui::Duration timeout = std::chrono::seconds(30);

 private:
  kivoui::core::TimerHandle timeout_timer_;
  kivoui::core::TimerHandle ping_timer_;
  bool timeout_armed_ = false;
};

}  // namespace kivo::terminal::shared_session::network
