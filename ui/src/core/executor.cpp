#include "core/executor.h"

#include <pthread.h>

#include <string>
#include <system_error>

#include "log.h"

namespace kivoui::core {

void ForegroundExecutor::post(Task task) {
  std::function<void()> waker;
  std::shared_ptr<const std::function<void(Task)>> dispatcher;
  {
    std::lock_guard lock(mutex_);
    dispatcher = dispatcher_;
    if (!dispatcher) {
      tasks_.push_back(std::move(task));
      waker = waker_;
    }
  }
  if (dispatcher) {
    (*dispatcher)(std::move(task));
  } else if (waker) {
    waker();
  }
}

void ForegroundExecutor::set_dispatcher(std::function<void(Task)> dispatcher) {
  auto shared = std::make_shared<const std::function<void(Task)>>(std::move(dispatcher));
  std::deque<Task> queued;
  {
    std::lock_guard lock(mutex_);
    queued.swap(tasks_);
    dispatcher_ = shared;
  }
  for (Task& task : queued) (*shared)(std::move(task));
}

TimerHandle ForegroundExecutor::schedule_at(Instant at, Task task) {
  auto cancelled = std::make_shared<bool>(false);
  timers_.emplace(at, Timer{std::move(task), cancelled});
  return TimerHandle(cancelled);
}

std::size_t ForegroundExecutor::run_until_idle() {
  std::size_t ran = 0;
  while (true) {
    Task next;
    {
      std::lock_guard lock(mutex_);
      if (!tasks_.empty()) {
        next = std::move(tasks_.front());
        tasks_.pop_front();
      }
    }
    if (!next) {
      // Drop cancelled timers, then take the first due one.
      while (!timers_.empty() && *timers_.begin()->second.cancelled) timers_.erase(timers_.begin());
      if (timers_.empty() || timers_.begin()->first > monotonic_now()) return ran;
      next = std::move(timers_.begin()->second.task);
      timers_.erase(timers_.begin());
    }
    next();
    ++ran;
  }
}

std::optional<Instant> ForegroundExecutor::next_timer() const {
  for (const auto& [at, timer] : timers_)
    if (!*timer.cancelled) return at;
  return std::nullopt;
}

bool ForegroundExecutor::has_ready_tasks() const {
  std::lock_guard lock(mutex_);
  return !tasks_.empty();
}

void ForegroundExecutor::set_waker(std::function<void()> waker) {
  std::lock_guard lock(mutex_);
  waker_ = std::move(waker);
}

// No worker starts here: starting one per processor took the UI thread 7 to 9 ms at launch,
// while the GPU driver was loading beside it, before anything had been spawned.
BackgroundExecutor::BackgroundExecutor(unsigned threads) : max_workers_(threads == 0 ? 1 : threads) {}

BackgroundExecutor::~BackgroundExecutor() { shutdown(); }

void BackgroundExecutor::shutdown() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(queue_);
  }
  wake_.notify_all();
  for (auto& w : workers_)
    if (w.joinable()) w.join();
}

void BackgroundExecutor::spawn(std::function<void()> task) {
  std::function<void()> dropped;  // released after the lock
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      dropped = std::move(task);
      return;
    }
    queue_.push_back(std::move(task));
    // Each idle worker takes one queued task; the tasks beyond them get a new worker.
    if (queue_.size() > idle_ && workers_.size() < max_workers_) {
      const auto index = static_cast<unsigned>(workers_.size());
      try {
        workers_.emplace_back([this, index] { work(index); });
      } catch (const std::system_error& e) {
        // The workers there are take the task in turn; with none, nothing ever would.
        if (workers_.empty()) throw;
        kivo::log::get("kivoui::core::executor")->warn("Could not start another background worker: {}", e.what());
      }
    }
  }
  wake_.notify_one();
}

void BackgroundExecutor::work(unsigned index) {
  // Thread names are limited to 15 bytes; "background-executor-N" is cut there.
  std::string name = "background-executor-" + std::to_string(index);
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
  std::unique_lock lock(mutex_);
  while (true) {
    ++idle_;
    wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (stopping_) return;
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      task();
    } catch (const std::exception& e) {
      kivo::log::get("kivoui::core::executor")->error("A background task failed: {}", e.what());
    } catch (...) {
      kivo::log::get("kivoui::core::executor")->error("A background task failed");
    }
    // The task's captures go before the lock is taken again.
    task = nullptr;
    lock.lock();
  }
}

}  // namespace kivoui::core
