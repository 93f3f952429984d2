/*
 * Consumes a broadcast of output chunks on background threads, either to write it to a file or to
 * measure its rate. Each start function subscribes on the caller's thread and hands the receiver
 * to a thread, which waits in steps of poll_interval so that it can notice a stop. The handle and
 * its threads share the stop flag; the destructors set it and then join.
 */
#include "terminal/local_tty/recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "log.h"
#include "paths/paths.h"

namespace kivo::terminal::local_tty {

namespace {
constexpr std::string_view log_target = "kivo::terminal::local_tty::recorder";
constexpr auto poll_interval = std::chrono::milliseconds(100);

// A write may take only part of the bytes, so the rest is offered again: of 10 bytes with 4 taken,
// the next pass offers 6. An interrupted call is repeated. On false, a leading part may already be
// in the file.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}
}  // namespace

std::filesystem::path recording_path() {
  auto dirs = kivo_core::paths::project_dirs();
  return (dirs ? dirs->state_dir : std::filesystem::path(".")) / "kivo.pty.recording";
}

std::unique_ptr<PtyRecorder> PtyRecorder::start(sync::Broadcast<OutputChunk>& output, std::filesystem::path path) {
  std::unique_ptr<PtyRecorder> recorder(new PtyRecorder());
  recorder->thread_ = std::thread([rx = output.subscribe(), stop = recorder->stop_, path = std::move(path)]() mutable {
    int fd = -1;
    for (;;) {
      // Chunks already received are written before a stop takes effect.
      auto chunk = rx.recv_for(poll_interval);
      if (!chunk) {
        // Reached only when a wait brought no chunk, so the destructor's join lasts until the
        // output pauses for one poll interval.
        if (rx.is_closed() || stop->load()) break;
        continue;
      }
      // Opened once and then kept, so the truncation cannot wipe chunks this recorder wrote
      // earlier. A chunk that arrives while opening fails is not recorded.
      if (fd < 0) {
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
          log::get(log_target)->info("Failed to create file for PTY recording: {}", std::strerror(errno));
          continue;  // the next chunk tries again
        }
        ::fchmod(fd, 0600);  // an existing file keeps its old mode otherwise
      }
      if (!write_all(fd, **chunk)) {
        log::get(log_target)->info("Failed to write to PTY recording: {}", std::strerror(errno));
      }
    }
    if (fd >= 0) ::close(fd);
  });
  return recorder;
}

PtyRecorder::~PtyRecorder() {
  // Set before the join, or the thread would run on until the broadcast closes.
  stop_->store(true);
  if (thread_.joinable()) thread_.join();
}

std::unique_ptr<PtyThroughputMeter> PtyThroughputMeter::start(sync::Broadcast<OutputChunk>& output,
                                                              std::function<bool()> counts,
                                                              std::function<void(std::uint64_t)> report,
                                                              Options options) {
  std::unique_ptr<PtyThroughputMeter> meter(new PtyThroughputMeter());
  auto current = std::make_shared<std::atomic<std::uint64_t>>(0);
  auto closed = std::make_shared<std::atomic<bool>>(false);
  meter->counter_ = std::thread([rx = output.subscribe(), stop = meter->stop_, counts = std::move(counts), current, closed]() mutable {
    // The stop is tested before each wait, so chunks still queued at that moment stay uncounted.
    // counts runs on this thread, once per chunk.
    while (!stop->load()) {
      auto chunk = rx.recv_for(poll_interval);
      if (!chunk) {
        if (rx.is_closed()) break;
        continue;
      }
      if (counts()) current->fetch_add((*chunk)->size());
    }
    closed->store(true);
  });
  meter->reporter_ = std::thread([stop = meter->stop_, report = std::move(report), current, closed, options] {
    std::uint64_t peak = 0;
    int ticks = 0;
    while (!stop->load()) {
      std::this_thread::sleep_for(options.tick);
      if (closed->load()) break;
      // The exchange reads and clears in one step, so bytes added meanwhile fall into the next
      // tick. Ticks of 300, 1200 and 500 bytes leave a peak of 1200, not the sum of 2000.
      peak = std::max(peak, current->exchange(0));
      if (++ticks >= options.ticks_per_report) {
        if (peak > 0) report(peak);
        peak = 0;
        ticks = 0;
      }
    }
  });
  return meter;
}

PtyThroughputMeter::~PtyThroughputMeter() {
  stop_->store(true);
  if (counter_.joinable()) counter_.join();
  // May wait for the rest of the current tick, since the reporter sleeps through it before it
  // looks at a flag.
  if (reporter_.joinable()) reporter_.join();
}

}  // namespace kivo::terminal::local_tty
