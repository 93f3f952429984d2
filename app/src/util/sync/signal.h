// A one-time condition that background tasks wait for ("the first sync finished", "the workspace
// is loaded"). The owner sets it once from any thread; every waiter, now or later, then goes on.
//
// Copies share the same state, so the owner and every waiter hold it alive. A waiter runs as a
// cancellable task: its stop token wakes it, and it ends as aborted.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>

namespace kivo::util::sync {

enum class WaitOutcome { Completed, Aborted };

class Signal {
 public:
  Signal() : state_(std::make_shared<State>()) {}

  // Marks the condition reached and wakes every waiter. Setting twice changes nothing.
  void set() const {
    {
      std::lock_guard guard(state_->mutex);
      state_->reached = true;
    }
    state_->event.notify_all();
  }

  bool is_set() const {
    std::lock_guard guard(state_->mutex);
    return state_->reached;
  }

  // Blocks until the condition is reached, or until `stop` is requested. A stop that was already
  // requested wins over a condition that is already reached, as an aborted task never resumes.
  WaitOutcome wait(std::stop_token stop) const {
    if (stop.stop_requested()) return WaitOutcome::Aborted;
    std::unique_lock lock(state_->mutex);
    // The predicate is checked under the lock the setter takes, so a set between the check and
    // the sleep cannot be missed; a spurious wake-up just checks again.
    bool reached = state_->event.wait(lock, stop, [&] { return state_->reached; });
    return reached ? WaitOutcome::Completed : WaitOutcome::Aborted;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable_any event;
    bool reached = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace kivo::util::sync
