// Pieces the real-shell tests put around a real PTY event loop: a sink that keeps a copy of
// every byte the shell wrote before the processor sees it, and the UI thread's timers, run
// when the test pumps.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "terminal/local_tty/processor_sink.h"
#include "terminal/writeable_pty/input_readiness.h"

namespace kivo::test {

struct RawTap final : terminal::local_tty::PtyOutputSink {
  using Clock = std::chrono::steady_clock;
  terminal::local_tty::ProcessorSink inner;
  std::shared_ptr<std::string> raw;  // guarded by `mutex`
  std::shared_ptr<std::mutex> mutex;
  RawTap(terminal::local_tty::ProcessorSinkParts parts, std::shared_ptr<std::string> r, std::shared_ptr<std::mutex> m)
      : inner(std::move(parts)), raw(std::move(r)), mutex(std::move(m)) {}
  sync::FairMutex& terminal_mutex() override { return inner.terminal_mutex(); }
  void advance(std::string_view bytes, terminal::local_tty::ReplyWriter& replies) override {
    {
      std::lock_guard lock(*mutex);
      raw->append(bytes);
    }
    inner.advance(bytes, replies);
  }
  void stop_sync(terminal::local_tty::ReplyWriter& r) override { inner.stop_sync(r); }
  void exit(std::optional<terminal::local_tty::ExitStatus> s) override { inner.exit(s); }
  std::optional<Clock::time_point> sync_started() const override { return inner.sync_started(); }
  std::size_t sync_buffered() const override { return inner.sync_buffered(); }
  void wakeup() override { inner.wakeup(); }
};

// Timers due on the test's "UI thread".
struct UiTimers {
  using Clock = std::chrono::steady_clock;
  struct Handle final : terminal::writeable_pty::TimerHandle {
    std::shared_ptr<bool> live = std::make_shared<bool>(true);
    void cancel() override { *live = false; }
  };
  std::vector<std::tuple<Clock::time_point, std::shared_ptr<bool>, std::function<void()>>> due;
  terminal::writeable_pty::StartTimer starter() {
    return [this](std::chrono::milliseconds delay, std::function<void()> callback) {
      auto handle = std::make_unique<Handle>();
      due.emplace_back(Clock::now() + delay, handle->live, std::move(callback));
      return handle;
    };
  }
  void run_due() {
    const auto now = Clock::now();
    for (auto& [when, live, callback] : std::exchange(due, {})) {
      if (!*live) continue;
      if (when <= now) {
        callback();
      } else {
        due.emplace_back(when, live, std::move(callback));
      }
    }
  }
};

}  // namespace kivo::test
