// The event loop's sink over the real escape-sequence processor: the processor lives on the
// loop's thread, the terminal (any `Handler`, normally the session's TerminalModel) behind the
// session's fair mutex.
#pragma once

#include <functional>

#include "sync/fair_mutex.h"
#include "terminal/local_tty/event_loop.h"
#include "terminal/model/ansi/handler.h"
#include "terminal/model/ansi/processor.h"

namespace kivo::terminal::local_tty {

struct ProcessorSinkParts {
  sync::FairMutex* mutex = nullptr;
  model::ansi::Handler* terminal = nullptr;  // guarded by `mutex`
  // Marks the terminal exited (under the lock); must ignore a second call.
  std::function<void(std::optional<ExitStatus>)> exit;
  // Must not block.
  std::function<void()> wakeup;
  // After each parsed run of output, with the lock held; must not block.
  std::function<void()> parsed;
};

class ProcessorSink final : public PtyOutputSink {
 public:
  explicit ProcessorSink(ProcessorSinkParts parts) : parts_(std::move(parts)) {}

  sync::FairMutex& terminal_mutex() override { return *parts_.mutex; }
  void advance(std::string_view bytes, ReplyWriter& replies) override {
    processor_.advance(*parts_.terminal, bytes, replies);
    if (parts_.parsed) parts_.parsed();
  }
  void stop_sync(ReplyWriter& replies) override { processor_.stop_sync(*parts_.terminal, replies); }
  void exit(std::optional<ExitStatus> status) override {
    if (parts_.exit) parts_.exit(status);
  }
  std::optional<std::chrono::steady_clock::time_point> sync_started() const override {
    if (!processor_.is_sync_active()) return std::nullopt;
    return processor_.sync_started();
  }
  std::size_t sync_buffered() const override { return processor_.sync_bytes_buffered(); }
  void wakeup() override {
    if (parts_.wakeup) parts_.wakeup();
  }

 private:
  ProcessorSinkParts parts_;
  model::ansi::Processor processor_;
};

}  // namespace kivo::terminal::local_tty
