// Find over a session's output: a literal query over a block of 1,000,000 lines (at most 150 ms,
// the terminal model's lock held at most 16 ms per chunk, reported as `max_chunk_ms`), the same
// as a regular expression, and the refresh of the newest block (at most 1 ms) beside 10,000 older
// blocks, with no new output and after 100 new lines.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "features/feature_flag.h"
#include "terminal/event_listener.h"
#include "terminal/find/model/chunked_search.h"
#include "terminal/find/model/terminal_find_model.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/ansi/reply_writer.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/terminal_model.h"

namespace {

using namespace kivo::terminal::model;
using namespace kivo::terminal::find;
using kivo::settings::input_mode::InputMode;

const grid::GridSize kSize{40, 120, 8, 16};

struct Session {
  std::unique_ptr<TerminalModel> model;
  blocks::BlockList* list = nullptr;
  ansi::Processor processor;
  ansi::DiscardingReplyWriter writer;

  explicit Session(std::uint64_t scrollback) {
    auto [listener, receivers] = kivo::terminal::make_event_listener();
    auto owned = std::make_unique<blocks::BlockList>(
        block::BlockOptions{.size = kSize, .max_scroll_limit = scrollback},
        block::BlockEvents{.grid = {}, .terminal = {}, .wakeup = {}, .schedule = [](auto, auto task) { task(); }});
    list = owned.get();
    model = std::make_unique<TerminalModel>(listener, TerminalModelOptions{kSize}, std::move(owned), list);
    // A bootstrapped shell: its blocks are shown, a running one at once.
    list->command_finished({0, "bootstrap"});
    list->set_bootstrap_stage(BootstrapStage::Bootstrapped);
    list->command_finished({0, "first"});
  }
  void output(const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size(); at += 262'144) {
      processor.advance(*model, std::string_view(bytes).substr(at, 262'144), writer);
    }
  }
  void command(const std::string& name, const std::string& bytes, bool finish = true) {
    ansi::PrecmdValue precmd;
    precmd.pwd = "/home/me";
    list->precmd(precmd);
    output("\x1b]133;A\x07$ \x1b]133;B\x07");
    list->cache_prompt_and_start_active_block();
    output(name + "\r\n");
    list->preexec({name});
    output(bytes);
    if (finish) list->command_finished({0, "precmd-" + name});
  }
};

std::string seq(int lines) {
  std::string out;
  for (int i = 1; i <= lines; ++i) out += std::to_string(i) + "\r\n";
  return out;
}

FindOptions literal(const char* text) {
  FindOptions o;
  o.query = std::make_shared<const std::string>(text);
  return o;
}

void FindOverAMillionLines(benchmark::State& state, const char* query, bool regex) {
  // Scrollback in flat storage, or as rows of cells.
  const bool was_flat = kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::FlatStorage);
  kivo_core::features::set_enabled(kivo_core::features::FeatureFlag::FlatStorage, state.range(0) != 0);
  Session s(1'100'000);
  s.command("seq 1000000", seq(1'000'000));
  TerminalFindModel model(s.model.get(), s.list, nullptr);
  FindOptions options = literal(query);
  options.regex = regex;
  std::size_t matches = 0;
  for (auto _ : state) {
    model.finish_run(model.start_run(options, InputMode::PinnedToBottom)());
    matches = model.visible_match_count();
  }
  // The longest single hold of the lock: one chunk of rows, searched as the run searches it.
  const auto& grid = s.list->blocks()[s.list->blocks().size() - 2].output_grid().grid();
  const auto pattern = RegexDFAs::create(query, regex, false).value();
  double longest = 0;
  const std::uint64_t rows = grid.total_rows();
  for (std::uint64_t last = rows; last > 0;) {
    const std::uint64_t from = last > rows_per_chunk ? last - rows_per_chunk : 0;
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(kivo::terminal::model::grid::find_in_grid(grid, pattern.grid_pattern(), {from, 0},
                                                                       {last - 1, UINT64_MAX}));
    longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    last = from;
  }
  state.counters["matches"] = static_cast<double>(matches);
  state.counters["max_chunk_ms"] = longest;
  kivo_core::features::set_enabled(kivo_core::features::FeatureFlag::FlatStorage, was_flat);
}

void LiteralFindOverAMillionLines(benchmark::State& state) { FindOverAMillionLines(state, "99", false); }
BENCHMARK(LiteralFindOverAMillionLines)->ArgName("flat")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void RegexFindOverAMillionLines(benchmark::State& state) { FindOverAMillionLines(state, "9{2}", true); }
BENCHMARK(RegexFindOverAMillionLines)->ArgName("flat")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void RefreshLatestBlock(benchmark::State& state) {
  const bool output = state.range(0) != 0;
  Session s(10'000);
  for (int i = 0; i < 10'000; ++i) s.command("echo " + std::to_string(i), "y " + std::to_string(i) + "\r\n");
  // While `yes | head -n 50000` runs: the newest block keeps 10,000 lines of scrollback, each a
  // match.
  std::string lines;
  for (int i = 0; i < 50'000; ++i) lines += "y\r\n";
  s.command("yes | head -n 50000", lines, false);
  TerminalFindModel model(s.model.get(), s.list, nullptr);
  model.finish_run(model.start_run(literal("y"), InputMode::PinnedToBottom)());
  std::string more;
  for (int i = 0; i < 100; ++i) more += "y\r\n";
  for (auto _ : state) {
    if (output) {
      state.PauseTiming();
      s.output(more);
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(model.refresh_latest_block(InputMode::PinnedToBottom));
  }
  state.counters["matches"] = static_cast<double>(model.visible_match_count());
  std::size_t newest = 0;
  for (const auto& m : model.block_list_run()->matches) {
    if (const auto* g = std::get_if<GridBlockMatch>(&m); g && g->block_index + 1 >= s.list->blocks().size()) ++newest;
  }
  state.counters["newest_block_matches"] = static_cast<double>(newest);
}
BENCHMARK(RefreshLatestBlock)->ArgName("new_lines")->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
