// The block-list selection on a long session (5,000 finished blocks): what a drag costs per
// pointer move (resolving the selection to ranges and cell ranges), copying a selection over two
// blocks, and one keyboard step.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "terminal/model/ansi/processor.h"
#include "terminal/model/ansi/reply_writer.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/blocks/selection.h"

namespace {

using namespace kivo::terminal::model;
namespace sel = blocks::selection;

// The benchmarks derive their positions from this: the drag runs from block 10 to block 4990, the
// other two work around block 2500.
constexpr int kBlocks = 5000;

// Keeps nothing: writes and removals report success, and a read succeeds with an empty optional,
// meaning "not set" rather than an error. `SemanticSelection` thus finds no stored preference,
// whatever the machine has configured.
class NoPreferences final : public kivo_core::user_preferences::UserPreferences {
 public:
  std::expected<void, std::error_code> write_value(std::string_view, std::string_view) override { return {}; }
  std::expected<std::optional<std::string>, std::error_code> read_value(std::string_view) override {
    return std::optional<std::string>{};
  }
  std::expected<void, std::error_code> remove_value(std::string_view) override { return {}; }
};

// Builds the list by driving it through the same calls and escape sequences a shell session
// produces. Member order matters: `words` is constructed from `preferences`, so `preferences` must
// be declared first. The constructor's body may use `processor` and `replies` because all members
// exist by then.
struct LongSession {
  LongSession() : list(options(), block::BlockEvents{{}, [](TerminalEvent) {}, [] { return true; }, [](auto, auto) {}}) {
    list.command_finished({0, "bootstrap"});
    list.set_bootstrap_stage(BootstrapStage::Bootstrapped);
    list.command_finished({0, "first"});
    // Each pass takes one block through its life: precmd, prompt, typed command, preexec, output,
    // finish. The calls are order-dependent, since each acts on the list's current active block.
    for (int i = 0; i < kBlocks; ++i) {
      ansi::PrecmdValue precmd;
      precmd.pwd = "/home/me";
      list.precmd(precmd);
      // The OSC 133 marks A and B enclose the prompt, so "$ " is recognised as prompt text and
      // what follows as the command.
      processor.advance(list, "\x1b]133;A\x07$ \x1b]133;B\x07", replies);
      list.cache_prompt_and_start_active_block();
      processor.advance(list, "ls -l\r\n", replies);
      list.preexec({"ls -l"});
      // Three lines of output, so output row 1, the one the benchmarks point at, is the
      // `drwxr-xr-x` line.
      processor.advance(list, "total 3\r\ndrwxr-xr-x 2 me me 4096 a.txt\r\n-rw-r--r-- 1 me me 12 b.txt\r\n", replies);
      list.command_finished({0, "b-" + std::to_string(i)});
    }
  }
  static block::BlockOptions options() {
    block::BlockOptions o;
    o.size = {24, 80, 8, 16};
    o.paddings = {0.5f, 0.25f, 0.5f, 0.5f};
    return o;
  }
  // The block-list row of output row 1 of block `index`.
  double output_row(std::size_t index) const {
    // The half row aims at the middle of the line. The paddings are fractions of a row, so blocks
    // can start between whole rows, and a point exactly on an edge could resolve to the neighbour.
    return sel::to_block_list_point(list, {index, block::BlockGridKind::Output, {1, 0}}).row + 0.5;
  }

  blocks::BlockList list;
  ansi::Processor processor;
  ansi::CollectingReplyWriter replies;
  NoPreferences preferences;
  kivo_core::semantic_selection::SemanticSelection words{preferences};
};

// Built on the first call and shared by all benchmarks here, so the 5,000 blocks are set up once.
// A selection left by one benchmark stays in the list, which is why each one starts its own.
LongSession& session() {
  static LongSession s;
  return s;
}

// A drag from an early block to a late one: both ends resolved, ranges and cell ranges built.
void DragAcrossTheList(benchmark::State& state) {
  LongSession& s = session();
  sel::start_selection(s.list, s.output_row(10), 3, sel::SelectionType::Simple, sel::Side::Left);
  const double to = s.output_row(kBlocks - 10);
  for (auto _ : state) {
    // Only the end is rewritten, as in a drag whose start stays fixed. Both rows were worked out
    // before the loop and are not part of the cost.
    s.list.selection()->end = {{to, 20}, sel::Side::Right};
    benchmark::DoNotOptimize(sel::selected_cell_ranges(s.list, false, s.words));
  }
}
BENCHMARK(DragAcrossTheList);

void WordSelectionText(benchmark::State& state) {
  LongSession& s = session();
  const std::size_t middle = kBlocks / 2;
  for (auto _ : state) {
    // Starting the selection and finding its rows are inside the timing here. The two ends lie in
    // blocks 2500 and 2501, so the copied text has to be joined across a block boundary.
    sel::start_selection(s.list, s.output_row(middle), 30, sel::SelectionType::Semantic, sel::Side::Left);
    s.list.selection()->end = {{s.output_row(middle + 1), 20}, sel::Side::Right};
    benchmark::DoNotOptimize(sel::selected_text(s.list, false, s.words, {}));
  }
}
BENCHMARK(WordSelectionText);

void KeyboardStepRight(benchmark::State& state) {
  LongSession& s = session();
  const std::size_t middle = kBlocks / 2;
  for (auto _ : state) {
    state.PauseTiming();
    // Extending moves the selection, so it is put back before each pass; otherwise every step
    // would start one further along. The reset is paused out, leaving the snap and the step in the
    // figure.
    sel::start_selection(s.list, s.output_row(middle), 0, sel::SelectionType::Simple, sel::Side::Left);
    state.ResumeTiming();
    sel::snap_selection(s.list, false, s.words);
    benchmark::DoNotOptimize(sel::extend_selection_right(s.list, false, s.words));
  }
}
BENCHMARK(KeyboardStepRight);

}  // namespace

BENCHMARK_MAIN();
