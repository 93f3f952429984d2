// A mutex that serves its waiters in arrival order and can hand itself over on purpose.
//
// Contract:
// - `lock` waits its turn: threads get the lock in the order they asked for it (ticket order).
// - `try_lock` never waits and only succeeds when nobody holds the lock and nobody waits, so it
//   never overtakes a parked thread.
// - `bump` (holder only): when another thread is waiting, unlock so that the waiter gets the lock
//   first, then wait for it again; without waiters it does nothing.
// - Meets BasicLockable/Lockable, so std::unique_lock and std::scoped_lock work.
//
// Why not std::mutex: the PTY reader takes the terminal lock for every chunk of output; with an
// unfair lock a busy reader re-acquires it before the UI thread wakes, and frames stall.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

namespace kivo::sync {

class FairMutex {
 public:
  void lock() {
    std::unique_lock guard(mutex_);
    const std::uint64_t ticket = next_ticket_++;
    if (ticket != now_serving_) {
      turn_.wait(guard, [&] { return ticket == now_serving_; });
    }
  }

  bool try_lock() {
    std::lock_guard guard(mutex_);
    if (next_ticket_ != now_serving_) return false;
    ++next_ticket_;
    return true;
  }

  void unlock() {
    bool waiters;
    {
      std::lock_guard guard(mutex_);
      ++now_serving_;
      waiters = next_ticket_ != now_serving_;
    }
    if (waiters) turn_.notify_all();
  }

  // True when some thread waits for the lock (call while holding it).
  bool has_waiters() const {
    std::lock_guard guard(mutex_);
    return next_ticket_ - now_serving_ > 1;
  }

  void bump() {
    if (!has_waiters()) return;
    unlock();
    lock();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable turn_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t now_serving_ = 0;
};

// A value that is only reached through its fair mutex.
template <class T>
class FairMutexed {
 public:
  template <class... Args>
  explicit FairMutexed(Args&&... args) : value_(std::forward<Args>(args)...) {}

  class Guard {
   public:
    Guard(FairMutexed& owner) : owner_(&owner) { owner_->mutex_.lock(); }
    Guard(FairMutexed& owner, std::adopt_lock_t) : owner_(&owner) {}
    Guard(Guard&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (owner_) owner_->mutex_.unlock();
    }
    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }
    // Hands the lock to a waiting thread and takes it back.
    void bump() { owner_->mutex_.bump(); }

   private:
    FairMutexed* owner_;
  };

  Guard lock() { return Guard(*this); }
  std::optional<Guard> try_lock() {
    if (!mutex_.try_lock()) return std::nullopt;
    return std::optional<Guard>(std::in_place, *this, std::adopt_lock);
  }
  FairMutex& mutex() { return mutex_; }

 private:
  FairMutex mutex_;
  T value_;
};

}  // namespace kivo::sync
