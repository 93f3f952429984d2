// Shared sessions as a viewer meets them: reading the byte arrays the protocol carries, joining a
// session with a large scrollback, and expanding the sharer's compressed output.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <string>

#include "terminal/shared_session/platform/lz4_block.h"
#include "terminal/shared_session/protocol/json_write.h"
#include "terminal/shared_session/protocol/viewer_messages.h"
#include "terminal/shared_session/viewer/session.h"

// Live and peak heap bytes, for the join's peak memory. GCC takes the replaced operators' free()
// for a mismatch with new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
// Bytes requested through the operators below and not yet freed, headers not counted. Both
// counters are constant-initialised, so allocations made before main are counted as well.
std::atomic<std::size_t> g_live{0};
// Highest g_live since the join benchmark last stored its starting level here.
std::atomic<std::size_t> g_peak{0};
}  // namespace

// Keeps the size in a 16-byte header before the returned pointer, since a plain delete is not told
// it. A request for 100 bytes takes 116 from malloc and adds 100 to g_live. The header is 16 bytes
// rather than sizeof(size_t) so that the pointer keeps malloc's 16-byte alignment.
void* operator new(std::size_t size) {
  void* p = std::malloc(size + 16);
  if (!p) throw std::bad_alloc();
  *static_cast<std::size_t*>(p) = size;
  // fetch_add returns the total before the addition, so size is added once more.
  const std::size_t live = g_live.fetch_add(size) + size;
  std::size_t peak = g_peak.load();
  // A failed exchange reloads peak, so the loop ends once this thread has stored its total or
  // another has stored one at least as high.
  while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
  }
  return static_cast<char*>(p) + 16;
}
void operator delete(void* p) noexcept {
  // Deleting null is legal, and there is no header to step back to.
  if (!p) return;
  char* base = static_cast<char*>(p) - 16;
  // The size has to be read before free() takes the header away with the block.
  g_live.fetch_sub(*reinterpret_cast<std::size_t*>(base));
  std::free(base);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace kivo::terminal::shared_session {
namespace {

// Output as a build or a listing prints it: coloured words, paths, numbers, line ends.
std::string terminal_output(std::size_t bytes, unsigned seed) {
  // A fixed seed gives the same text on each run, so timings can be compared.
  std::mt19937 random(seed);
  static const char* words[] = {"src/terminal/model/grid.cpp", "warning:", "error:", "-rw-r--r--", "1 user staff",
                                "Compiling", "[100%]", "Built target", "0x7ffd", "make[2]:", "note:", "12:04"};
  std::string out;
  // The last round starts below `bytes` and adds at most 40 characters (7 of colour, a
  // 27-character path, 4 of reset, 2 of line end), so 64 spare bytes avoid a reallocation.
  out.reserve(bytes + 64);
  while (out.size() < bytes) {
    const auto w = random() % std::size(words);
    // The first three words are printed bold in one of the colours 31 to 36.
    if (w < 3) out += "\x1b[1;3" + std::to_string(1 + random() % 6) + "m";
    out += words[w];
    if (w < 3) out += "\x1b[0m";
    out += (random() % 8 == 0) ? "\r\n" : " ";
  }
  // Cuts to the exact length, which may fall inside a word or an escape sequence.
  out.resize(bytes);
  return out;
}

void BM_ReadByteArrays(benchmark::State& state) {
  protocol::Scrollback scrollback;
  // Sixteen blocks of 1 MiB, each from its own seed so that their contents differ.
  for (unsigned i = 0; i < 16; ++i) scrollback.blocks.push_back({terminal_output(1 << 20, i)});
  std::string text;
  protocol::write(text, scrollback);
  for (auto _ : state) {
    auto read = protocol::read_text(text, protocol::read_scrollback);
    if (!read) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(read);
  }
  // The rate counts the serialized text that is read, not the 16 MiB of raw output it stands for.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["text_MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ReadByteArrays)->Unit(benchmark::kMillisecond);

// One message holding 100 MB of serialized blocks, decoded and every block read back.
void BM_JoinWith100MBScrollback(benchmark::State& state) {
  constexpr std::size_t kScrollbackBytes = 100'000'000;
  std::string message;
  std::size_t raw_total = 0;
  {
    protocol::Scrollback scrollback;
    // Stops at the first block that brings the total to 100,000,000, so the overshoot is less than
    // one block.
    for (unsigned i = 0; raw_total < kScrollbackBytes; ++i) {
      model::block::SerializedBlock block;
      block.id = "precmd-1-" + std::to_string(i);
      block.stylized_command = "make -j8";
      block.stylized_output = terminal_output(24'000, i);
      block.pwd = "/home/user/project";
      block.did_execute = true;
      std::string raw = protocol::write_serialized_block(block);
      // The size must be added before raw is moved from on the next line.
      raw_total += raw.size();
      scrollback.blocks.push_back({std::move(raw)});
    }
    // The envelope is written by hand around the scrollback's JSON. The enclosing scope then frees
    // the blocks, leaving only the message and the total for the measured part.
    message = R"({"JoinedSuccessfully":{"scrollback":)";
    protocol::write(message, scrollback);
    message += R"(,"active_prompt":"PS1","latest_event_no":null,"window_size":{"num_rows":24,"num_cols":80},)"
               R"("participant_list":{"sharer":{"info":{"id":"s","profile_data":{"firebase_uid":"u","display_name":"n",)"
               R"("photo_url":null,"email":null,"input_replica_id":"r"},"selection":"None"}},"viewers":[],)"
               R"("present_viewers":[],"absent_viewers":[],"guests":[],"pending_guests":[]},)"
               R"("viewer_id":"v","viewer_firebase_uid":"u","init_block_id":"b","input_replica_id":"r"}})";
  }
  double peak_ratio = 0;
  for (auto _ : state) {
    const std::size_t base = g_live.load();
    // Without this reset the peak would still be that of building the message or of an earlier
    // iteration.
    g_peak.store(base);
    auto decoded = protocol::decode_viewer_downstream(message);
    if (!decoded) {
      state.SkipWithError("decode failed");
      break;
    }
    // A reference into decoded, which therefore has to outlive it. The decoded message is still
    // held while the blocks are read, so the peak covers both.
    auto& joined = std::get<protocol::viewer_downstream::JoinedSuccessfully>(*decoded);
    auto blocks = viewer::decode_scrollback(joined.scrollback);
    if (blocks.unreadable != 0) state.SkipWithError("a block did not read");
    benchmark::DoNotOptimize(blocks);
    // With 100 MB of scrollback, a peak 250 MB above the base gives 2.5. Each iteration overwrites
    // the value, so the last one is reported.
    peak_ratio = static_cast<double>(g_peak.load() - base) / static_cast<double>(raw_total);
  }
  state.counters["scrollback_MB"] = static_cast<double>(raw_total) / 1e6;
  state.counters["message_MB"] = static_cast<double>(message.size()) / 1e6;
  // Heap beyond the received text, as a multiple of the scrollback's size.
  state.counters["peak_x_scrollback"] = peak_ratio;
}
BENCHMARK(BM_JoinWith100MBScrollback)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Lz4Expand(benchmark::State& state) {
  const std::string output = terminal_output(static_cast<std::size_t>(state.range(0)), 7);
  // Compressed once outside the loop, so only the expansion is timed.
  const std::string compressed = platform::compress_pty_bytes(output);
  for (auto _ : state) {
    auto expanded = platform::expand_pty_bytes(compressed);
    if (!expanded) state.SkipWithError("expand failed");
    benchmark::DoNotOptimize(expanded);
  }
  // Throughput is in expanded bytes, which keeps it independent of how well the text compresses.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * output.size()));
  // Above 1 when compression saves space: 4096 bytes packed into 1024 give 4.
  state.counters["ratio"] = static_cast<double>(output.size()) / static_cast<double>(compressed.size());
}
BENCHMARK(BM_Lz4Expand)->Arg(4096)->Arg(1 << 20);

}  // namespace
}  // namespace kivo::terminal::shared_session

BENCHMARK_MAIN();
