/*
 * Runs a session's thread: it waits with epoll on the message channel, the pty master and the
 * child's exit descriptor, then moves bytes between them. Shell output goes through one buffer to
 * the sink under the terminal lock, while messages become queued input or an immediate resize.
 * Registrations are edge-triggered, so `readable` and `writable` remember readiness until a read
 * or write finds it gone. An event only sets those flags; the I/O phase after the event batch acts
 * on them, alternating read and write passes. The exit event is the exception, since it drains the
 * output on the spot.
 */
#include "terminal/local_tty/event_loop.h"

#include <pthread.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

#include "fatal.h"
#include "log.h"

namespace kivo::terminal::local_tty {

namespace {

constexpr std::string_view log_target = "kivo::terminal::local_tty::event_loop";

// A background job that keeps the terminal open and writing must not keep the loop alive after
// the shell exited: drain at most this many passes (about 4 MiB).
constexpr int max_exit_drain_passes = 64;

// Travels in `epoll_event::data`, so run() can tell which descriptor woke it.
enum Token : std::uint64_t { channel_token = 0, pty_token = 1, exit_token = 2 };

// Borrows the Pty: once run() has reset `pty_`, no sink call may be given these replies.
class PtyReplies final : public ReplyWriter {
 public:
  explicit PtyReplies(Pty& pty) : pty_(pty) {}
  void write(std::string_view bytes) override { pty_.write_all(bytes); }

 private:
  Pty& pty_;
};

// Loop-private state, created on the thread.
struct LoopState {
  std::vector<char> buffer = std::vector<char>(PtyEventLoop::read_buffer_size, 0);
  std::deque<PtyBytes> write_queue;
  std::optional<PtyBytes> current_write;
  // Bytes of `current_write` the pty has already taken; a partial write resumes here.
  std::size_t written = 0;
  // An edge is reported once, so clearing either flag early would leave the loop asleep with work
  // waiting.
  bool readable = false;
  bool writable = false;
};

enum class Ended { No, Shutdown, ChildExited, Error };

class Poller {
 public:
  Poller() : fd_(::epoll_create1(EPOLL_CLOEXEC)) {
    if (fd_ < 0) kivo::fatal(std::string("EventLoop poller could not be created: ") + std::strerror(errno));
  }
  ~Poller() { ::close(fd_); }
  void add(int fd, std::uint32_t events, Token token) { control(EPOLL_CTL_ADD, fd, events, token); }
  void rearm(int fd, std::uint32_t events, Token token) { control(EPOLL_CTL_MOD, fd, events, token); }
  void remove(int fd) { ::epoll_ctl(fd_, EPOLL_CTL_DEL, fd, nullptr); }
  int fd() const { return fd_; }

 private:
  // Fatal on failure, because the loop would never wake for a descriptor it failed to register.
  void control(int op, int fd, std::uint32_t events, Token token) {
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = token;
    if (::epoll_ctl(fd_, op, fd, &ev) < 0) {
      kivo::fatal(std::string("EventLoop registration failed: ") + std::strerror(errno));
    }
  }
  int fd_;
};

}  // namespace

// The view points into `bytes` when that owns its string, so it must not outlive or survive a
// change of the variant.
std::string_view bytes_view(const PtyBytes& bytes) {
  return std::visit([](const auto& b) { return std::string_view(b); }, bytes);
}

std::expected<void, PtySendError> PtyMessageSender::send(PtyMessage message) const {
  if (!tx_.send(std::move(message))) return std::unexpected(PtySendError{PtySendError::Kind::Disconnected});
  return {};
}

std::pair<PtyMessageSender, sync::Receiver<PtyMessage>> pty_message_channel() {
  auto [tx, rx] = sync::unbounded<PtyMessage>();
  return {PtyMessageSender(std::move(tx)), std::move(rx)};
}

PtyEventLoop::PtyEventLoop(std::unique_ptr<PtyOutputSink> sink, Pty pty, sync::Receiver<PtyMessage> rx)
    : sink_(std::move(sink)), pty_(std::move(pty)), rx_(std::move(rx)) {}

std::thread PtyEventLoop::spawn(PtyEventLoop loop) {
  try {
    return std::thread([loop = std::move(loop)]() mutable {
      ::pthread_setname_np(::pthread_self(), "PTY reader");
      loop.run();
    });
  } catch (const std::system_error&) {
    kivo::fatal("thread spawn works");
  }
}

void PtyEventLoop::run() {
  LoopState state;
  Pty& pty = *pty_;
  PtyReplies replies(pty);
  auto& sink = *sink_;
  auto& mutex = sink.terminal_mutex();
  auto logger = log::get(log_target);

  Poller poller;
  const int channel_fd = rx_.poll_fd();
  poller.add(channel_fd, EPOLLIN | EPOLLET, channel_token);
  // A new pty has room for input, so the first wait reports EPOLLOUT and sets `writable`.
  poller.add(pty.master_fd(), EPOLLIN | EPOLLOUT | EPOLLET, pty_token);
  poller.add(pty.exit_fd(), EPOLLIN | EPOLLET, exit_token);
  std::array<epoll_event, 1024> events;

  // One read-and-parse pass. Returns false on a read error.
  auto pty_read = [&]() -> bool {
    std::size_t processed = 0;
    // The first `pending` bytes of the buffer are read but not parsed; `processed` counts those
    // parsed in this pass.
    std::size_t pending = 0;
    bool locked = false;
    for (;;) {
      // 1. Read after the bytes not parsed yet.
      std::size_t count = 0;
      int error = 0;
      // The span is never empty: reading ahead continues only while `pending` is below the buffer
      // size, and parsing resets it to 0.
      auto result = pty.read(std::span(state.buffer.data() + pending, read_buffer_size - pending), count, error);
      bool finish = false;
      switch (result) {
        case IoResult::Failed:
          if (locked) mutex.unlock();
          logger->error("Error reading from PTY in event loop: {}", std::strerror(error));
          return false;
        case IoResult::WouldBlock:
        case IoResult::HungUp:  // nobody holds the terminal open: the end of output
          state.readable = false;
          // Bytes read ahead still have to be parsed, so the pass ends here only when none are
          // left.
          finish = pending == 0;
          break;
        case IoResult::Interrupted:
          // `readable` stays set, so the caller comes back for another pass.
          finish = pending == 0;
          break;
        case IoResult::Done:
          if (count == 0 && pending == 0) {
            state.readable = false;
            finish = true;
          }
          pending += count;
          break;
      }
      if (!finish) {
        // 2. Take the lock without waiting; read ahead while it is busy, wait only when full.
        if (!locked) {
          if (mutex.try_lock()) {
            // With the lock busy and 4,096 bytes pending, the next read appends at offset 4,096.
            // Once a read would block, `readable` is false and the branch below waits for the lock
            // instead of spinning.
            locked = true;
          } else if (pending < read_buffer_size && state.readable) {
            continue;
          } else {
            // The buffer is full, or the shell has nothing more for now: wait for the lock.
            mutex.lock();
            locked = true;
          }
        }
        // 3. Parse.
        for (std::size_t start = 0; start < pending; start += parse_chunk) {
          if (start > 0) mutex.bump();
          sink.advance(std::string_view(state.buffer.data() + start, std::min(parse_chunk, pending - start)), replies);
        }
        processed += pending;
        pending = 0;
        // 4. Give queued input a turn after ~64 KiB.
        if (processed <= max_locked_read && state.readable) {
          mutex.bump();
          continue;
        }
      }
      // 5. Finish.
      if (processed > sink.sync_buffered()) sink.wakeup();
      if (locked) mutex.unlock();
      return true;
    }
  };

  // Writes queued input in order. Returns false on a write error.
  auto write_pass = [&]() -> bool {
    for (;;) {
      if (!state.current_write) {
        if (state.write_queue.empty()) return true;
        state.current_write = std::move(state.write_queue.front());
        state.write_queue.pop_front();
        state.written = 0;
      }
      auto bytes = bytes_view(*state.current_write).substr(state.written);
      // Also skips an empty payload, which would otherwise cause a zero-length write.
      if (bytes.empty()) {
        state.current_write.reset();
        continue;
      }
      std::size_t count = 0;
      int error = 0;
      switch (pty.write(bytes, count, error)) {
        case IoResult::Done:
          if (count == 0) {
            state.writable = false;
            return true;
          }
          state.written += count;
          // If 4,096 of 10,000 bytes were taken, the payload stays current and the next turn
          // writes from offset 4,096.
          if (state.written == bytes_view(*state.current_write).size()) state.current_write.reset();
          break;
        case IoResult::WouldBlock:
          state.writable = false;
          return true;
        // `writable` stays set, so the I/O phase tries again.
        case IoResult::Interrupted:
          return true;
        case IoResult::HungUp:
          // Nobody reads the terminal any more; its input has nowhere to go.
          state.current_write.reset();
          state.write_queue.clear();
          state.writable = false;
          return true;
        case IoResult::Failed:
          logger->error("Error writing to PTY in event loop: {}", std::strerror(error));
          return false;
      }
    }
  };

  // false: Shutdown received.
  auto drain_messages = [&]() -> bool {
    for (;;) {
      auto message = rx_.try_recv();
      if (!message) return true;
      if (std::holds_alternative<pty_message::Shutdown>(*message)) return false;
      if (auto* input = std::get_if<pty_message::Input>(&*message)) {
        state.write_queue.push_back(std::move(input->bytes));
      } else if (auto* resize = std::get_if<pty_message::Resize>(&*message)) {
        // Applied at once, so it can take effect before input that was sent earlier but is still
        // queued.
        pty.resize(resize->size);
      }
    }
  };

  Ended ended = Ended::No;
  std::optional<ExitStatus> exit_status;
  while (ended == Ended::No) {
    int timeout = -1;
    if (auto started = sink.sync_started()) {
      auto left = *started + sync_timeout - std::chrono::steady_clock::now();
      // An update begun 100 ms ago leaves 50 ms. Rounding up turns 0.4 ms into 1, since 0 would
      // end the update early.
      timeout = left <= left.zero()
                    ? 0
                    : static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    }
    int n = ::epoll_wait(poller.fd(), events.data(), static_cast<int>(events.size()), timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      kivo::fatal(std::string("EventLoop polling error: ") + std::strerror(errno));
    }
    // Only a finite timeout can return 0, so a synchronized update is pending and its time is up.
    if (n == 0) {
      std::lock_guard guard(mutex);
      sink.stop_sync(replies);
      continue;
    }
    for (int i = 0; i < n && ended == Ended::No; ++i) {
      const auto& event = events[static_cast<std::size_t>(i)];
      switch (event.data.u64) {
        case channel_token:
          if (!drain_messages()) {
            ended = Ended::Shutdown;
          } else {
            // EPOLL_CTL_MOD checks the descriptor afresh, so one that is still readable is
            // reported again without a new edge.
            poller.rearm(channel_fd, EPOLLIN | EPOLLET, channel_token);
          }
          break;
        case exit_token:
          // The child has exited: what it wrote before is still in the pty. Drain it, then reap.
          state.readable = true;
          for (int pass = 0; state.readable && pass < max_exit_drain_passes; ++pass) {
            if (!pty_read()) break;
          }
          {
            std::lock_guard guard(mutex);
            // No later output can close the update, so it is ended before the terminal is marked
            // exited.
            if (sink.sync_started()) sink.stop_sync(replies);
            // Keeping the status in the Pty also stops its destructor from signalling a process
            // group whose id may have been reused.
            exit_status = pty.try_reap();
            sink.exit(exit_status);
          }
          sink.wakeup();
          ended = Ended::ChildExited;
          break;
        case pty_token:
          // A hang-up or error counts as readable, so that the next read reports what happened.
          if (event.events & (EPOLLIN | EPOLLHUP | EPOLLERR)) state.readable = true;
          if (event.events & EPOLLOUT) state.writable = true;
          break;
        default:
          break;
      }
    }
    if (ended != Ended::No) break;
    // I/O phase: read while there is output, giving input a turn after every pass.
    for (;;) {
      if (state.readable) {
        if (!pty_read()) {
          ended = Ended::Error;
          break;
        }
      } else if ((!state.current_write && state.write_queue.empty()) || !state.writable) {
        break;
      }
      if ((state.current_write || !state.write_queue.empty()) && state.writable) {
        if (!write_pass()) {
          ended = Ended::Error;
          break;
        }
      }
    }
  }

  // Exit sequence.
  poller.remove(channel_fd);
  // Must come before the reset below, because `pty` refers to the object inside `pty_`.
  poller.remove(pty.master_fd());
  poller.remove(pty.exit_fd());
  if (ended != Ended::ChildExited) pty_.reset();  // hangs the shell up
  {
    std::lock_guard guard(mutex);
    // After a child exit this is the second call, which the sink has to ignore; otherwise the
    // status is empty.
    sink.exit(exit_status);
  }
  // From here on send() reports Disconnected.
  rx_.close();
  pty_.reset();
  sink_.reset();
}

void PtyEventLoopHandle::shutdown() {
  // Covers a repeated call and a handle that was moved from.
  if (!thread_.joinable()) return;
  if (auto sent = sender_.send(pty_message::Shutdown{}); !sent) {
    log::get("kivo::terminal::local_tty::event_loop")->info("Failed to send Shutdown {}", sent.error().message());
  }
  // Joins even if the send failed, as the loop may still be finishing. The caller must not hold
  // the terminal mutex: the exit sequence takes it, and both threads would wait forever.
  thread_.join();
}

}  // namespace kivo::terminal::local_tty
