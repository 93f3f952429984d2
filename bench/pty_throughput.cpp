// `cat` of 256 MiB through a real pty: the full path (event loop, processor, terminal grid
// under its fair mutex) beside a minimal loop that only reads and discards the same kind of
// pty in the same run, which is the ceiling. Reports MB/s of both, their ratio and the UI
// wake-ups per MiB. Target: full >= 50% of the ceiling.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <benchmark/benchmark.h>

#include "terminal/local_tty/environment.h"
#include "terminal/local_tty/event_loop.h"
#include "terminal/local_tty/processor_sink.h"
#include "terminal/model/grid/grid_handler.h"

namespace {

using namespace kivo::terminal;
using Clock = std::chrono::steady_clock;

// 256 << 20 is 268,435,456 bytes, a whole number of the 1 MiB chunks `make_file` writes, so the
// file gets exactly 256 of them. A size that is no multiple of 1 MiB would be rounded up by that
// loop.
constexpr std::size_t kFileBytes = 256ull << 20;

// Log-like text: 79 printable characters and a line feed per line.
std::filesystem::path make_file() {
  auto path = std::filesystem::temp_directory_path() / ("kivo-pty-bench-" + std::to_string(::getpid()) + ".txt");
  std::string line;
  // 7 and 94 share no factor, so the 79 columns hold 79 different characters, all between '!' and
  // '~': column 0 is '!', column 1 is '(' and column 14 wraps round to '%' (98 % 94 = 4).
  for (int i = 0; i < 79; ++i) line += static_cast<char>('!' + (i * 7) % 94);
  line += '\n';
  std::string chunk;
  while (chunk.size() < (1 << 20)) chunk += line;
  // The loop above stops at 13,108 lines of 80 bytes, 1,048,640 in all, and this cuts the last 64.
  // A chunk therefore ends with 16 characters and no line feed, and the next chunk's first line
  // joins them into one of 95 characters, still under the pty's 200 columns.
  chunk.resize(1 << 20);
  std::ofstream out(path, std::ios::binary);
  for (std::size_t written = 0; written < kFileBytes; written += chunk.size()) out.write(chunk.data(), chunk.size());
  return path;
}

// Both runs start their child here, so they pay the same spawn cost and get a pty of the same
// size. A failed spawn prints its message and aborts, as there would be no rate to report.
local_tty::Pty spawn_cat(const std::filesystem::path& file) {
  local_tty::PtySpawnOptions options{std::nullopt, local_tty::shell_command::Executable{"/usr/bin/cat", {file.string()}},
                                     {50, 200, 0, 0}};
  auto env = local_tty::environment_block(local_tty::build_child_environment(options, local_tty::process_environment()));
  auto pty = local_tty::Pty::spawn(options, env);
  if (!pty) {
    std::fprintf(stderr, "%s\n", pty.error().message.c_str());
    std::abort();
  }
  return std::move(*pty);
}

// Reads and discards until the terminal hangs up; returns bytes read.
std::size_t discard_all(local_tty::Pty& pty) {
  // Sized by the event loop's own constant, so the ceiling follows when that buffer size changes.
  std::vector<char> buffer(local_tty::PtyEventLoop::read_buffer_size);
  std::size_t total = 0;
  for (;;) {
    std::size_t count = 0;
    int error = 0;
    auto result = pty.read(buffer, count, error);
    if (result == local_tty::IoResult::Done) {
      total += count;
    } else if (result == local_tty::IoResult::WouldBlock || result == local_tty::IoResult::Interrupted) {
      // Sleeps until there is input, at most 100 ms, rather than spinning on read. poll reports a
      // hang-up even though only POLLIN is asked for, and its result can be ignored because the
      // next read decides what happens.
      pollfd p{pty.master_fd(), POLLIN, 0};
      ::poll(&p, 1, 100);
    } else {
      // Any other result ends the run, a hang-up and a read error alike, and the bytes read so far
      // are returned.
      return total;
    }
  }
}

struct FullRun {
  std::size_t bytes = 0;
  std::size_t wakeups = 0;
};

// Wires a grid, the counting sink and the event loop together and blocks until the sink's exit
// callback has run. The loop works through pointers and references to locals of this function, so
// it has to be shut down before they go out of scope.
FullRun run_full(const std::filesystem::path& file) {
  namespace grid = model::grid;
  grid::GridHandler terminal(grid::GridSize{50, 200, 8, 16}, 1000, [](grid::GridEvent) {}, false, true, true);
  model::ansi::GridOnlyHandler handler(terminal);
  kivo::sync::FairMutex mutex;
  std::mutex done_mutex;
  std::condition_variable done;
  bool exited = false;
  std::atomic<std::size_t> wakeups{0};
  // Counting bytes as they are parsed: a thin wrapper over the real processor sink.
  struct Counting final : local_tty::PtyOutputSink {
    local_tty::ProcessorSink inner;
    std::size_t* bytes;
    Counting(local_tty::ProcessorSinkParts parts, std::size_t* counter) : inner(std::move(parts)), bytes(counter) {}
    kivo::sync::FairMutex& terminal_mutex() override { return inner.terminal_mutex(); }
    // Counts a batch before handing it on, so `bytes` is what reached the parser, not what the
    // file holds. The counter is a plain integer written from the loop, so it must not be read
    // until the loop has been shut down.
    void advance(std::string_view b, local_tty::ReplyWriter& r) override {
      *bytes += b.size();
      inner.advance(b, r);
    }
    void stop_sync(local_tty::ReplyWriter& r) override { inner.stop_sync(r); }
    void exit(std::optional<local_tty::ExitStatus> s) override { inner.exit(s); }
    std::optional<Clock::time_point> sync_started() const override { return inner.sync_started(); }
    std::size_t sync_buffered() const override { return inner.sync_buffered(); }
    void wakeup() override { inner.wakeup(); }
  };
  FullRun run;
  local_tty::ProcessorSinkParts parts{&mutex, &handler,
                                      [&](std::optional<local_tty::ExitStatus>) {
                                        // Setting the flag under the mutex means the waiter cannot
                                        // miss it between testing `exited` and going to sleep.
                                        // Notifying with the lock still held also keeps the waiter
                                        // from moving on while `notify_all` is using `done`.
                                        std::lock_guard lock(done_mutex);
                                        exited = true;
                                        done.notify_all();
                                      },
                                      [&] { wakeups.fetch_add(1, std::memory_order_relaxed); }};
  auto [tx, rx] = local_tty::pty_message_channel();
  // The sink keeps the address of `run.bytes`, so `run` must stay in place while the loop lives.
  // `cat` is spawned here, inside the caller's timed span, just as it is for the ceiling.
  local_tty::PtyEventLoop loop(std::make_unique<Counting>(std::move(parts), &run.bytes), spawn_cat(file), std::move(rx));
  local_tty::PtyEventLoopHandle handle(tx, local_tty::PtyEventLoop::spawn(std::move(loop)));
  {
    std::unique_lock lock(done_mutex);
    // The predicate covers an exit that came before this wait began, as well as spurious wake-ups.
    done.wait(lock, [&] { return exited; });
  }
  handle.shutdown();
  run.wakeups = wakeups.load();
  return run;
}

// The file is written before the loop, so neither timing includes creating it. The rates are plain
// variables overwritten by each pass, which is enough because the benchmark is registered for a
// single iteration.
void BM_PtyCat256MiB(benchmark::State& state) {
  auto file = make_file();
  double ceiling_mbps = 0, full_mbps = 0, wakeups_per_mib = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    auto pty = spawn_cat(file);
    std::size_t ceiling_bytes = discard_all(pty);
    double ceiling_s = std::chrono::duration<double>(Clock::now() - start).count();

    start = Clock::now();
    auto full = run_full(file);
    double full_s = std::chrono::duration<double>(Clock::now() - start).count();

    // Rates divide by the bytes that came out of the pty, not by `kFileBytes`, since a terminal's
    // line discipline may turn each "\n" into "\r\n". They use megabytes of 10^6, while wake-ups
    // are counted per MiB: 268.4 MB in 2 s gives 134 MB/s.
    ceiling_mbps = ceiling_bytes / 1e6 / ceiling_s;
    full_mbps = full.bytes / 1e6 / full_s;
    wakeups_per_mib = full.wakeups / (full.bytes / double(1 << 20));
  }
  std::filesystem::remove(file);
  state.counters["ceiling_MBps"] = ceiling_mbps;
  state.counters["full_MBps"] = full_mbps;
  state.counters["ratio"] = full_mbps / ceiling_mbps;
  state.counters["wakeups_per_MiB"] = wakeups_per_mib;
  std::printf("pty cat 256 MiB: full %.0f MB/s, discard ceiling %.0f MB/s, ratio %.2f (target >= 0.50), %.1f wake-ups/MiB\n",
              full_mbps, ceiling_mbps, full_mbps / ceiling_mbps, wakeups_per_mib);
}
// One iteration already moves the file through a pty twice. Real time is needed because much of
// the work happens in `cat` and the event loop, which the CPU time of the benchmark's thread would
// leave out.
BENCHMARK(BM_PtyCat256MiB)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
