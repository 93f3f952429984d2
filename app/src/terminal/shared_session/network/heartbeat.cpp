#include "terminal/shared_session/network/heartbeat.h"

#include "terminal/shared_session/network/model_timer.h"

namespace kivo::terminal::shared_session::network {

void Heartbeat::start(Context& cx) {
  reset_timeout(cx);
  schedule_ping(cx);
}

void Heartbeat::reset_timeout(Context& cx) {
  // Replacing the handle cancels the timer armed before: only one timeout is ever pending.
  timeout_armed_ = true;
  timeout_timer_ = run_after(cx, timeout, [](Heartbeat& h, Context& hcx) {
    h.timeout_armed_ = false;
    h.ping_timer_.cancel();
    hcx.emit(HeartbeatEvent::TimedOut);
  });
}

void Heartbeat::schedule_ping(Context& cx) {
  // Cancelling the pending ping keeps one cycle per heartbeat, also across a restart.
  ping_timer_ = run_after(cx, ping_interval, [](Heartbeat& h, Context& hcx) {
    hcx.emit(HeartbeatEvent::SendPing);
    h.schedule_ping(hcx);
  });
}

void Heartbeat::stop() {
  timeout_armed_ = false;
  timeout_timer_.cancel();
  ping_timer_.cancel();
}

}  // namespace kivo::terminal::shared_session::network
