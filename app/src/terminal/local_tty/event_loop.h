// The PTY event loop: one thread per session between the shell's pty and its terminal.
//
// Contract:
// - The thread ("PTY reader") owns the `Pty`, the poller, the message receiver and the sink.
//   Other threads reach it only through `PtyMessageSender` (input, resize, shutdown).
// - Output is read into one 262,144-byte buffer and handed to the sink under the terminal's fair
//   mutex. The lock is kept across reads within one pass, handed over whenever another thread
//   waits, never held while polling or writing input, and one pass parses at most ~64 KiB so
//   queued input gets its turn. While the lock is busy the loop keeps reading ahead into the
//   buffer, so a long paint does not stall the shell.
// - Input payloads are written strictly in order, each completely before the next.
// - At most one wake-up per read pass; none while output only fills a synchronized update,
//   which is ended 150 ms after it started if the shell never closes it.
// - When the shell exits (pidfd), the loop first drains the output still in the pty, then reaps
//   the child and reports its exit status. Shutdown, exit and I/O errors discard queued input.
// - The loop never waits on the UI thread: wake-ups must not block.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "sync/channel.h"
#include "sync/fair_mutex.h"
#include "terminal/model/ansi/reply_writer.h"
#include "terminal/local_tty/pseudoconsole.h"

namespace kivo::terminal::local_tty {

// Bytes for the shell: a static string (no copy) or an owned buffer.
using PtyBytes = std::variant<std::string_view, std::string>;
std::string_view bytes_view(const PtyBytes& bytes);

namespace pty_message {
struct Input {
  PtyBytes bytes;
};
struct Resize {
  PtySize size;
};
struct Shutdown {};
}  // namespace pty_message

using PtyMessage = std::variant<pty_message::Input, pty_message::Resize, pty_message::Shutdown>;

struct PtySendError {
  enum class Kind { Disconnected } kind;
  std::string_view message() const { return "Disconnected"; }
};

// The only way into the loop. Copyable; sending wakes the loop's poll.
class PtyMessageSender {
 public:
  explicit PtyMessageSender(sync::Sender<PtyMessage> tx) : tx_(std::move(tx)) {}
  // Fails once the loop has ended; the message is dropped.
  std::expected<void, PtySendError> send(PtyMessage message) const;

 private:
  sync::Sender<PtyMessage> tx_;
};

std::pair<PtyMessageSender, sync::Receiver<PtyMessage>> pty_message_channel();

// Replies the parser owes the shell are written straight to the pty, not queued.
using ReplyWriter = model::ansi::ReplyWriter;

// What the loop drives: the session's terminal behind its fair mutex and the escape-sequence
// processor that lives on the loop's thread.
class PtyOutputSink {
 public:
  virtual ~PtyOutputSink() = default;
  virtual sync::FairMutex& terminal_mutex() = 0;

  // Called with terminal_mutex() held.
  virtual void advance(std::string_view bytes, ReplyWriter& replies) = 0;
  virtual void stop_sync(ReplyWriter& replies) = 0;
  // Marks the terminal exited; does nothing the second time. No status after a shutdown.
  virtual void exit(std::optional<ExitStatus> status) = 0;

  // Loop-thread state of the processor: the pending synchronized update.
  virtual std::optional<std::chrono::steady_clock::time_point> sync_started() const = 0;
  virtual std::size_t sync_buffered() const = 0;

  // Tells the UI to redraw; must not block.
  virtual void wakeup() = 0;
};

class PtyEventLoop {
 public:
  static constexpr std::size_t read_buffer_size = 262'144;
  // A pass stops parsing after more than this many bytes, so input gets a turn.
  static constexpr std::size_t max_locked_read = 65'535;
  // A long read (output gathered while the terminal was locked) is parsed in pieces this large,
  // with the lock handed to a waiting thread between them.
  static constexpr std::size_t parse_chunk = 16'384;
  static constexpr auto sync_timeout = std::chrono::milliseconds(150);

  PtyEventLoop(std::unique_ptr<PtyOutputSink> sink, Pty pty, sync::Receiver<PtyMessage> rx);

  // Starts the "PTY reader" thread.
  static std::thread spawn(PtyEventLoop loop);

  // The thread body; public for tests that run the loop on their own thread.
  void run();

 private:
  std::unique_ptr<PtyOutputSink> sink_;
  std::optional<Pty> pty_;
  sync::Receiver<PtyMessage> rx_;
};

// The owner's side: sends Shutdown and joins the thread when dropped.
class PtyEventLoopHandle {
 public:
  PtyEventLoopHandle(PtyMessageSender sender, std::thread thread)
      : sender_(std::move(sender)), thread_(std::move(thread)) {}
  PtyEventLoopHandle(PtyEventLoopHandle&&) = default;
  ~PtyEventLoopHandle() { shutdown(); }

  const PtyMessageSender& sender() const { return sender_; }
  // Idempotent; returns once the loop's exit sequence has run.
  void shutdown();

 private:
  PtyMessageSender sender_;
  std::thread thread_;
};

}  // namespace kivo::terminal::local_tty
