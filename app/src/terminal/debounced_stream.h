// A channel's items with bursts collapsed: every item replaces the pending one and restarts the
// quiet period; the pending item comes out once the period passes without a newer one, or at
// once when the channel closes. The terminal view debounces with 40 ms, the input view with 10.
//
// Polled by one task on the UI thread, which waits until `deadline()` or the next item; the
// senders may live on any thread. Time is passed in, so tests drive it by hand.
#pragma once

#include <chrono>
#include <optional>
#include <utility>
#include <variant>

#include "sync/channel.h"

namespace kivo::terminal {

template <class T>
class DebouncedStream {
 public:
  using Clock = std::chrono::steady_clock;
  struct Pending {};
  struct Ended {};
  using Poll = std::variant<Pending, T, Ended>;

  DebouncedStream(sync::Receiver<T> receiver, Clock::duration delay)
      : receiver_(std::move(receiver)), delay_(delay) {}

  Poll poll_next(Clock::time_point now) {
    if (done_) return Ended{};
    for (;;) {
      auto item = receiver_.try_recv();
      if (item) {
        pending_ = std::move(*item);
        deadline_ = now + delay_;
        continue;
      }
      if (item.error() == sync::RecvError::Disconnected) {
        deadline_.reset();
        done_ = true;
        if (pending_) return take();
        return Ended{};
      }
      if (!deadline_ || now < *deadline_) return Pending{};
      deadline_.reset();
      return take();
    }
  }

  // When the pending item is due, if one is pending.
  std::optional<Clock::time_point> deadline() const { return deadline_; }

 private:
  Poll take() { return Poll(std::in_place_index<1>, *std::exchange(pending_, std::nullopt)); }

  sync::Receiver<T> receiver_;
  Clock::duration delay_;
  std::optional<Clock::time_point> deadline_;
  std::optional<T> pending_;
  bool done_ = false;
};

}  // namespace kivo::terminal
