// From a pointer coming to rest over "README.md" in a finished block's output to the link being
// applied (at most 45 ms): the 40 ms quiet time, the copy of the candidates under the model's
// lock, the worker's check of the file, and the answer's trip back to the UI thread.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/executor.h"
#include "terminal/event_listener.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/ansi/reply_writer.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/terminal_model.h"
#include "terminal/view/link_detection.h"

namespace {

namespace fs = std::filesystem;
using namespace kivo::terminal::model;
using kivo::terminal::view::HoveredPoint;
using kivo::terminal::view::HoverGrid;
using kivo::terminal::view::link_detection::PathHover;

// The block list and the model are both given this size, so they agree on the columns.
const grid::GridSize kSize{40, 120, 8, 16};

void HoverToLink(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("kivo-bench-hover-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The worker looks for this file on disk. The temporary stream closes at the end of the
  // statement, so the text is written by then.
  std::ofstream(dir / "README.md") << "hello\n";

  auto [listener, receivers] = kivo::terminal::make_event_listener();
  // schedule runs its task at once, on the calling thread.
  auto owned = std::make_unique<blocks::BlockList>(
      block::BlockOptions{.size = kSize, .max_scroll_limit = 10'000},
      block::BlockEvents{.grid = {}, .terminal = {}, .wakeup = {}, .schedule = [](auto, auto task) { task(); }});
  // Taken before the list moves into the model; the shell's hooks below are called through it.
  blocks::BlockList* list = owned.get();
  TerminalModel model(listener, TerminalModelOptions{kSize}, std::move(owned), list);
  ansi::Processor processor;
  ansi::DiscardingReplyWriter writer;
  const auto output = [&](std::string_view bytes) { processor.advance(model, bytes, writer); };
  // From here the calls follow a shell session in order: bootstrap done, precmd with the
  // directory, prompt, typed command, preexec, output, end. The directory has to come before the
  // ls block, whose pwd the snapshot reads.
  list->command_finished({0, "bootstrap"});
  list->set_bootstrap_stage(BootstrapStage::Bootstrapped);
  ansi::PrecmdValue precmd;
  precmd.pwd = dir.string();
  list->precmd(precmd);
  output("\x1b]133;A\x07$ \x1b]133;B\x07");
  list->cache_prompt_and_start_active_block();
  output("ls\r\n");
  list->preexec({"ls"});
  output("LICENSE  README.md  src\r\n");
  list->command_finished({0, "precmd-ls"});
  // The last block is the new active one, so the finished ls is the one before it.
  const std::size_t block = list->blocks().size() - 2;

  auto foreground = std::make_shared<kivoui::core::ForegroundExecutor>();
  std::atomic<bool> linked = false;
  auto hover = std::make_shared<PathHover>(foreground, [&](kivoui::Vec2) { linked = true; });
  // In "LICENSE  README.md  src" the name covers columns 9 to 17, so column 12 is inside it.
  const HoveredPoint point{HoverGrid::BlockOutput, block, {0, 12}};
  // What the block list element copies for the worker under the model's lock.
  const auto snapshot = [&](const HoveredPoint& p) -> std::optional<kivo::terminal::view::link_detection::WorkerInput> {
    std::lock_guard guard(model.lock());
    const auto& b = list->blocks()[p.block_index];
    const auto& grid = b.output_grid().grid();
    kivo::terminal::view::link_detection::WorkerInput input;
    input.position = p;
    input.working_directory = *b.pwd;
    input.columns = grid.columns();
    for (auto& candidate : grid.file_path_candidates_at_displayed_point(p.point)) {
      // The start is a single cell index: row 0, column 9 gives 9, and row 1, column 9 would give
      // 1 * 120 + 9 = 129.
      input.candidates.push_back({std::move(candidate.location.path), candidate.start.row * input.columns + candidate.start.col});
    }
    return input;
  };

  for (auto _ : state) {
    // Drops the link of the last iteration, so each one goes the whole way again. The flag is
    // reset after it, so nothing clear() does can count as the new link.
    hover->clear();
    linked = false;
    hover->pointer_at(point, {100, 10}, snapshot);
    // Bounds the wait, so a link that never comes ends in an error and not a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!linked && std::chrono::steady_clock::now() < deadline) foreground->run_until_idle();
    if (!linked) {
      state.SkipWithError("no link under the pointer");
      break;
    }
  }
  if (hover->link()) benchmark::DoNotOptimize(hover->link()->target);
  hover->clear();
  fs::remove_all(dir);
}
// Real time, because the quiet time and the worker's check do not show in this thread's own work.
BENCHMARK(HoverToLink)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
