// The UI thread's executor and the background worker pool.
//
// `ForegroundExecutor`: tasks posted from any thread run on the UI thread, in posting order,
// between events, when the event loop (or a test) calls `run_until_idle`; timers run once their
// instant has passed on the monotonic clock. Posting from another thread calls the waker so that
// the event loop wakes up; nothing posted is dropped while the executor lives.
// `BackgroundExecutor`: up to one worker thread per logical processor, sharing one queue; a
// worker starts when a task finds none idle, so a pool that is barely used costs barely any
// threads. Tasks still queued when it is destroyed are dropped unrun (their destructors run on
// the destroying thread). An exception escaping a task is caught: a failing task never ends a
// worker.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/clock.h"

namespace kivoui::core {

// Cancels its timer when destroyed (or on `cancel`); `detach` lets it run.
class TimerHandle {
 public:
  TimerHandle() = default;
  explicit TimerHandle(std::shared_ptr<bool> cancelled) : cancelled_(std::move(cancelled)) {}
  TimerHandle(TimerHandle&&) noexcept = default;
  TimerHandle& operator=(TimerHandle&& o) noexcept {
    cancel();
    cancelled_ = std::move(o.cancelled_);
    return *this;
  }
  ~TimerHandle() { cancel(); }
  void cancel() {
    if (cancelled_) *cancelled_ = true;
    cancelled_.reset();
  }
  void detach() { cancelled_.reset(); }

 private:
  std::shared_ptr<bool> cancelled_;  // UI thread only
};

class ForegroundExecutor {
 public:
  using Task = std::function<void()>;

  // Any thread.
  void post(Task task);
  // UI thread. The task runs at the first `run_until_idle` at or after `at`.
  TimerHandle schedule_at(Instant at, Task task);
  // Runs every posted task and every due timer, including those they post, until none is left.
  // Returns the number of tasks run.
  std::size_t run_until_idle();
  // The earliest pending timer, if any (for the event loop's wait).
  std::optional<Instant> next_timer() const;
  bool has_ready_tasks() const;
  void set_waker(std::function<void()> waker);
  // Hands every task posted from now on to `dispatcher` (the event loop's own queue of posted
  // work) instead of this executor's queue, so that tasks and the loop's other posted work keep
  // one order per posting thread; tasks already queued go first. Any thread.
  void set_dispatcher(std::function<void(Task)> dispatcher);

 private:
  struct Timer {
    Task task;
    std::shared_ptr<bool> cancelled;
  };
  mutable std::mutex mutex_;
  std::deque<Task> tasks_;
  std::function<void()> waker_;
  std::shared_ptr<const std::function<void(Task)>> dispatcher_;
  std::multimap<Instant, Timer> timers_;  // UI thread only
};

class BackgroundExecutor {
 public:
  explicit BackgroundExecutor(unsigned threads = std::thread::hardware_concurrency());
  ~BackgroundExecutor();
  BackgroundExecutor(const BackgroundExecutor&) = delete;
  BackgroundExecutor& operator=(const BackgroundExecutor&) = delete;

  // Tasks spawned after `shutdown` are dropped unrun. Any thread.
  void spawn(std::function<void()> task);
  // Stops the workers and waits for them: a task still running finishes, queued ones are dropped.
  void shutdown();

 private:
  void work(unsigned index);
  const unsigned max_workers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  unsigned idle_ = 0;  // workers waiting for a task; guarded by mutex_
  bool stopping_ = false;
  std::vector<std::thread> workers_;  // grows under mutex_ until stopping_ is set
};

}  // namespace kivoui::core
