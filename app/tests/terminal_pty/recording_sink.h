// A terminal stand-in for event-loop tests: keeps every byte the loop hands over and the exit.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "terminal/local_tty/environment.h"
#include "terminal/local_tty/event_loop.h"

namespace kivo::terminal::local_tty::testing {

// Shared by the event loop's thread, which writes through the sink, and the test, which waits and
// reads. state_mutex guards the output, the largest advance and the exit fields; wakeups is atomic
// and needs no lock.
struct Recorded {
  sync::FairMutex mutex;  // stands for the terminal model's lock
  std::mutex state_mutex;
  std::condition_variable changed;
  std::string output;
  std::size_t largest_advance = 0;
  int exits = 0;
  std::optional<ExitStatus> status;
  std::atomic<int> wakeups{0};

  // Waits until `predicate(output)` holds; false after the timeout.
  template <class Predicate>
  bool wait_for(Predicate predicate, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(state_mutex);
    // The predicate is tested before the first sleep, so output that arrived earlier counts. It
    // runs with state_mutex held and must not call text(), which would lock the same mutex again.
    return changed.wait_for(lock, timeout, [&] { return predicate(output); });
  }
  bool wait_for_text(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    // Searches everything recorded so far, so text that already appeared once matches at once.
    return wait_for([&](const std::string& out) { return out.find(text) != std::string::npos; }, timeout);
  }
  bool wait_for_exit(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(state_mutex);
    return changed.wait_for(lock, timeout, [&] { return exits > 0; });
  }
  std::string text() {
    std::lock_guard lock(state_mutex);
    // Returns a copy, because the loop may append as soon as the lock is released.
    return output;
  }
};

class RecordingSink final : public PtyOutputSink {
 public:
  explicit RecordingSink(std::shared_ptr<Recorded> recorded) : recorded_(std::move(recorded)) {}
  // Separate from state_mutex, so a test can hold the terminal's lock and still read what was
  // recorded.
  sync::FairMutex& terminal_mutex() override { return recorded_->mutex; }
  void advance(std::string_view bytes, ReplyWriter&) override {
    {
      std::lock_guard lock(recorded_->state_mutex);
      recorded_->output.append(bytes);
      recorded_->largest_advance = std::max(recorded_->largest_advance, bytes.size());
    }
    recorded_->changed.notify_all();
  }
  void stop_sync(ReplyWriter&) override {}
  void exit(std::optional<ExitStatus> status) override {
    {
      std::lock_guard lock(recorded_->state_mutex);
      // The first exit's status is kept; a repeated exit raises the count without replacing it.
      if (recorded_->exits++ == 0) recorded_->status = status;
    }
    recorded_->changed.notify_all();
  }
  std::optional<std::chrono::steady_clock::time_point> sync_started() const override { return std::nullopt; }
  std::size_t sync_buffered() const override { return 0; }
  // Does not notify `changed`, so a test interested in wakeups has to poll the counter.
  void wakeup() override { ++recorded_->wakeups; }

 private:
  std::shared_ptr<Recorded> recorded_;
};

// A shell in a real pty with the event loop running on its thread.
struct RunningShell {
  std::shared_ptr<Recorded> recorded = std::make_shared<Recorded>();
  pid_t pid = -1;
  std::optional<PtyEventLoopHandle> loop;

  static RunningShell start(const std::string& program, std::vector<std::string> args, PtySize size = {},
                            std::optional<std::filesystem::path> cwd = std::nullopt,
                            EnvironmentMap base = process_environment()) {
    RunningShell shell;
    PtySpawnOptions options{cwd, shell_command::Executable{program, std::move(args)}, size};
    auto env = environment_block(build_child_environment(options, std::move(base)));
    auto pty = Pty::spawn(options, env);
    if (!pty) throw std::runtime_error(pty.error().message);
    // Read before the pty is moved into the loop, after which this function no longer owns it.
    shell.pid = pty->pid();
    auto [tx, rx] = pty_message_channel();
    PtyEventLoop loop(std::make_unique<RecordingSink>(shell.recorded), std::move(*pty), std::move(rx));
    shell.loop.emplace(tx, PtyEventLoop::spawn(std::move(loop)));
    return shell;
  }

  // Needs a shell made by start(), since `loop` is dereferenced unchecked. A failed send is
  // ignored, so a test notices it through missing output.
  void type(std::string text) const { (void)loop->sender().send(pty_message::Input{std::move(text)}); }
};

}  // namespace kivo::terminal::local_tty::testing
