// Typed channel between threads: unbounded or bounded, multi-producer, single consumer.
//
// Contract:
// - Any number of `Sender`s (copyable) and one `Receiver` (move-only) share one queue.
// - The channel is closed when the receiver or every sender is gone, or when either side calls
//   `close()`. After that `send` fails with the value handed back; the receiver still drains
//   what was queued and then sees `RecvError::Disconnected`.
// - A bounded channel blocks `send` while full; `try_send` never blocks.
// - Wake-ups: a receiver can be woken without a thread parked in `recv`:
//   `set_waker(f)` calls `f` (on the sending thread, outside the lock) when the queue goes from
//   empty to non-empty and when the channel closes; `poll_fd()` is an eventfd that is readable
//   exactly while the queue holds items or the channel is closed, for epoll-based pollers.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace kivo::sync {

enum class RecvError { Empty, Disconnected };

// Why a send failed; the value comes back so the caller may keep it.
template <class T>
struct SendError {
  enum class Kind { Disconnected, Full } kind;
  T value;
};

namespace detail {

// The eventfd of a channel's poll_fd(); out of line so the header stays free of syscalls.
class EventFd {
 public:
  EventFd();
  ~EventFd();
  EventFd(const EventFd&) = delete;
  EventFd& operator=(const EventFd&) = delete;
  int fd() const { return fd_; }
  void raise();
  void clear();

 private:
  int fd_;
};

template <class T>
class ChannelState {
 public:
  explicit ChannelState(std::optional<std::size_t> capacity) : capacity_(capacity) {}

  std::expected<void, SendError<T>> push(T value, bool wait) {
    std::function<void()> waker;
    {
      std::unique_lock lock(mutex_);
      if (capacity_ && wait) {
        not_full_.wait(lock, [&] { return closed_ || queue_.size() < *capacity_; });
      }
      if (closed_) return std::unexpected(SendError<T>{SendError<T>::Kind::Disconnected, std::move(value)});
      if (capacity_ && queue_.size() >= *capacity_) {
        return std::unexpected(SendError<T>{SendError<T>::Kind::Full, std::move(value)});
      }
      queue_.push_back(std::move(value));
      if (queue_.size() == 1) {
        if (event_fd_) event_fd_->raise();
        waker = waker_;
      }
    }
    not_empty_.notify_one();
    if (waker) waker();
    return {};
  }

  std::expected<T, RecvError> pop(std::optional<std::chrono::steady_clock::time_point> deadline,
                                  bool wait) {
    std::unique_lock lock(mutex_);
    if (wait) {
      auto ready = [&] { return closed_ || !queue_.empty(); };
      if (deadline) {
        not_empty_.wait_until(lock, *deadline, ready);
      } else {
        not_empty_.wait(lock, ready);
      }
    }
    if (queue_.empty()) return std::unexpected(closed_ ? RecvError::Disconnected : RecvError::Empty);
    T value = std::move(queue_.front());
    queue_.pop_front();
    if (queue_.empty() && !closed_ && event_fd_) event_fd_->clear();
    lock.unlock();
    if (capacity_) not_full_.notify_one();
    return value;
  }

  void close() {
    std::function<void()> waker;
    {
      std::lock_guard lock(mutex_);
      if (closed_) return;
      closed_ = true;
      if (event_fd_) event_fd_->raise();
      waker = waker_;
    }
    not_empty_.notify_all();
    not_full_.notify_all();
    if (waker) waker();
  }

  bool is_closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }

  std::size_t len() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }

  void set_waker(std::function<void()> waker) {
    bool fire;
    {
      std::lock_guard lock(mutex_);
      waker_ = std::move(waker);
      fire = waker_ && (closed_ || !queue_.empty());
    }
    // Items queued before the waker existed must not be stranded.
    if (fire) waker_();
  }

  int poll_fd() {
    std::lock_guard lock(mutex_);
    if (!event_fd_) {
      event_fd_ = std::make_unique<EventFd>();
      if (closed_ || !queue_.empty()) event_fd_->raise();
    }
    return event_fd_->fd();
  }

  void add_sender() { senders_.fetch_add(1, std::memory_order_relaxed); }
  void drop_sender() {
    // acq_rel: the last sender's writes happen before the close the receiver observes.
    if (senders_.fetch_sub(1, std::memory_order_acq_rel) == 1) close();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable not_empty_;
  std::condition_variable not_full_;
  std::deque<T> queue_;
  std::optional<std::size_t> capacity_;
  bool closed_ = false;
  std::function<void()> waker_;
  std::unique_ptr<EventFd> event_fd_;
  std::atomic<std::size_t> senders_{0};
};

}  // namespace detail

template <class T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {
    state_->add_sender();
  }
  Sender(const Sender& other) : state_(other.state_) {
    if (state_) state_->add_sender();
  }
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() {
    if (state_) state_->drop_sender();
  }

  // Blocks while a bounded channel is full.
  std::expected<void, SendError<T>> send(T value) const { return state_->push(std::move(value), true); }
  std::expected<void, SendError<T>> try_send(T value) const {
    return state_->push(std::move(value), false);
  }
  void close() const { state_->close(); }
  bool is_closed() const { return state_->is_closed(); }

 private:
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      if (state_) state_->close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Receiver() {
    if (state_) state_->close();
  }

  std::expected<T, RecvError> try_recv() { return state_->pop(std::nullopt, false); }
  std::expected<T, RecvError> recv() { return state_->pop(std::nullopt, true); }
  std::expected<T, RecvError> recv_for(std::chrono::steady_clock::duration timeout) {
    return state_->pop(std::chrono::steady_clock::now() + timeout, true);
  }

  void close() { state_->close(); }
  bool is_closed() const { return state_->is_closed(); }
  std::size_t len() const { return state_->len(); }
  void set_waker(std::function<void()> waker) { state_->set_waker(std::move(waker)); }
  int poll_fd() { return state_->poll_fd(); }

 private:
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> unbounded() {
  auto state = std::make_shared<detail::ChannelState<T>>(std::nullopt);
  return {Sender<T>(state), Receiver<T>(state)};
}

// capacity must be at least 1.
template <class T>
std::pair<Sender<T>, Receiver<T>> bounded(std::size_t capacity) {
  auto state = std::make_shared<detail::ChannelState<T>>(capacity < 1 ? 1 : capacity);
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace kivo::sync
