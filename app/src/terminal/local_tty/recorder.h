// Two consumers of a session's raw output broadcast, off the event loop's thread:
// - the debug recorder, off unless asked for, appending every chunk to "kivo.pty.recording" in
//   the program's state folder (created 0600: it holds everything the shell printed);
// - the throughput meter, which reports the highest number of bytes the bootstrapped shell
//   produced in one second, every 10 s when there was output.
// Both end when the broadcast closes (the session ended) or when their handle is dropped.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "terminal/event_listener.h"

namespace kivo::terminal::local_tty {

// The output broadcast carries the listener's shared chunks (not the event loop's input bytes of
// the same name).
using OutputChunk = kivo::terminal::PtyBytes;

// The recording's path: the state folder joined with "kivo.pty.recording".
std::filesystem::path recording_path();

class PtyRecorder {
 public:
  // Subscribes now; the file is created (truncated) with the first chunk.
  static std::unique_ptr<PtyRecorder> start(sync::Broadcast<OutputChunk>& output,
                                            std::filesystem::path path = recording_path());
  ~PtyRecorder();

 private:
  PtyRecorder() = default;
  std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
  std::thread thread_;
};

class PtyThroughputMeter {
 public:
  struct Options {
    std::chrono::milliseconds tick = std::chrono::seconds(1);
    int ticks_per_report = 10;
  };
  // `counts` says, under the terminal lock, whether output is counted now (bootstrapped, no
  // in-band output being captured). `report` receives max bytes per second.
  static std::unique_ptr<PtyThroughputMeter> start(sync::Broadcast<OutputChunk>& output, std::function<bool()> counts,
                                                   std::function<void(std::uint64_t)> report, Options options);
  ~PtyThroughputMeter();

 private:
  PtyThroughputMeter() = default;
  std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
  std::thread counter_;
  std::thread reporter_;
};

}  // namespace kivo::terminal::local_tty
