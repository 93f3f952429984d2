// Multi-consumer broadcast channel with explicit close.
//
// Contract:
// - Every receiver sees, in order, the items sent after it subscribed.
// - Each receiver buffers at most `capacity` items; a receiver that falls behind loses its oldest
//   items (counted in `lagged()`), so a slow consumer never slows the sender.
// - `close()` wakes every waiting receiver; they drain what they hold and then `recv` returns
//   nullopt. Sending after close does nothing.
// - `send` copies the item into each receiver's buffer; use a shared pointer for large items.
// Thread-safe throughout.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kivo::sync {

template <class T>
class Broadcast;

template <class T>
class BroadcastReceiver {
 public:
  BroadcastReceiver(BroadcastReceiver&&) noexcept = default;
  BroadcastReceiver& operator=(BroadcastReceiver&&) noexcept = default;
  ~BroadcastReceiver() {
    if (slot_) {
      std::lock_guard guard(slot_->mutex);
      slot_->detached = true;
    }
  }

  // Waits for the next item; nullopt once the channel is closed and this receiver is drained.
  std::optional<T> recv() { return pop(std::nullopt); }
  std::optional<T> recv_for(std::chrono::steady_clock::duration timeout) {
    return pop(std::chrono::steady_clock::now() + timeout);
  }
  std::optional<T> try_recv() {
    std::lock_guard guard(slot_->mutex);
    return take(guard);
  }
  bool is_closed() const {
    std::lock_guard guard(slot_->mutex);
    return slot_->closed;
  }
  std::size_t lagged() const {
    std::lock_guard guard(slot_->mutex);
    return slot_->lagged;
  }

 private:
  friend class Broadcast<T>;
  struct Slot {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> items;
    std::size_t lagged = 0;
    bool closed = false;
    bool detached = false;
  };
  explicit BroadcastReceiver(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}

  std::optional<T> take(const std::lock_guard<std::mutex>&) {
    if (slot_->items.empty()) return std::nullopt;
    T item = std::move(slot_->items.front());
    slot_->items.pop_front();
    return item;
  }

  std::optional<T> pop(std::optional<std::chrono::steady_clock::time_point> deadline) {
    std::unique_lock guard(slot_->mutex);
    auto ready = [&] { return slot_->closed || !slot_->items.empty(); };
    if (deadline) {
      slot_->ready.wait_until(guard, *deadline, ready);
    } else {
      slot_->ready.wait(guard, ready);
    }
    if (slot_->items.empty()) return std::nullopt;
    T item = std::move(slot_->items.front());
    slot_->items.pop_front();
    return item;
  }

  std::shared_ptr<Slot> slot_;
};

template <class T>
class Broadcast {
 public:
  explicit Broadcast(std::size_t capacity = 1024) : capacity_(capacity < 1 ? 1 : capacity) {}
  Broadcast(const Broadcast&) = delete;
  Broadcast& operator=(const Broadcast&) = delete;
  ~Broadcast() { close(); }

  BroadcastReceiver<T> subscribe() {
    auto slot = std::make_shared<typename BroadcastReceiver<T>::Slot>();
    std::lock_guard guard(mutex_);
    slot->closed = closed_;
    slots_.push_back(slot);
    return BroadcastReceiver<T>(std::move(slot));
  }

  // Number of live receivers; senders skip building an item when it is 0.
  std::size_t receiver_count() {
    std::lock_guard guard(mutex_);
    prune();
    return slots_.size();
  }

  void send(const T& item) {
    std::lock_guard guard(mutex_);
    if (closed_) return;
    prune();
    for (auto& slot : slots_) {
      {
        std::lock_guard slot_guard(slot->mutex);
        if (slot->items.size() >= capacity_) {
          slot->items.pop_front();
          ++slot->lagged;
        }
        slot->items.push_back(item);
      }
      slot->ready.notify_one();
    }
  }

  void close() {
    std::lock_guard guard(mutex_);
    if (closed_) return;
    closed_ = true;
    for (auto& slot : slots_) {
      {
        std::lock_guard slot_guard(slot->mutex);
        slot->closed = true;
      }
      slot->ready.notify_all();
    }
    slots_.clear();
  }

  bool is_closed() {
    std::lock_guard guard(mutex_);
    return closed_;
  }

 private:
  void prune() {
    std::erase_if(slots_, [](const auto& slot) {
      std::lock_guard slot_guard(slot->mutex);
      return slot->detached;
    });
  }

  std::mutex mutex_;
  std::vector<std::shared_ptr<typename BroadcastReceiver<T>::Slot>> slots_;
  std::size_t capacity_;
  bool closed_ = false;
};

}  // namespace kivo::sync
