// The command editor's model over its buffer and display map.
// Targets: typing at 100 cursors in a 10,000-character buffer at most 200 us (one edit, one undo
// entry); one edit in 10,000 lines with 100 folds at most 50 us; a display-point conversion at
// most 2 us; merging 1,000 selections at most 0.5 ms.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "../ui/tests/test_app.h"
#include "core/app_context.h"
#include "editor/view/model/editor_model.h"

namespace {

using namespace kivo::editor;
using kivoui::core::AppContext;
using kivoui::core::ModelHandle;

// Joins the lines without a trailing newline, so the text has count * (width + 1) - 1 characters.
// With 100 lines of 99, that is 9,999 characters and row r starts at offset r * 100, which the
// caret positions below rely on.
std::string lines(std::size_t count, std::size_t width) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += '\n';
    text += std::string(width, static_cast<char>('a' + i % 26));
  }
  return text;
}

void TypingAtAHundredCursors(benchmark::State& state) {
  kivoui::testing::TestApp t;
  ModelHandle<EditorModel> model;
  t.update([&](AppContext& cx) {
    model = cx.add_model<EditorModel>(
        [](EditorContext& ecx) { return EditorModel::create(lines(100, 99), 4, std::nullopt, InputFilter::Any, ecx); });
  });
  std::vector<CharRange> carets;
  // An empty range is a caret; each one sits at column 50 of its row, the last at offset 9,950.
  for (std::uint64_t row = 0; row < 100; ++row) carets.push_back({row * 100 + 50, row * 100 + 50});
  t.update([&](AppContext& cx) {
    cx.update_model(model, [&](EditorModel& m, EditorContext& ecx) { m.select_ranges(carets, ecx); });
  });
  int typed = 0;
  for (auto _ : state) {
    // Every stroke adds 100 characters, one per cursor. Restoring the text at each 50th stroke,
    // outside the timing, keeps the buffer from growing past about 15,000 characters. The carets
    // are set again because the whole text was replaced.
    if (++typed % 50 == 0) {
      state.PauseTiming();
      t.update([&](AppContext& cx) {
        cx.update_model(model, [&](EditorModel& m, EditorContext& ecx) {
          m.replace_all_text(lines(100, 99), 1, ecx);
          m.select_ranges(carets, ecx);
        });
      });
      state.ResumeTiming();
    }
    t.update([&](AppContext& cx) {
      cx.update_model(model, [&](EditorModel& m, EditorContext& ecx) { m.type_text("x", false, ecx); });
    });
  }
}
BENCHMARK(TypingAtAHundredCursors)->Unit(benchmark::kMicrosecond);

// A buffer of 10,000 lines with a fold over every hundredth line.
struct Folded {
  kivoui::testing::TestApp t;
  ModelHandle<EditorModel> model;
  // The folds are made once here, so the benchmarks time only the work on an already folded map.
  Folded() {
    t.update([&](AppContext& cx) {
      model = cx.add_model<EditorModel>(
          [](EditorContext& ecx) { return EditorModel::create(lines(10'000, 40), 4, std::nullopt, InputFilter::Any, ecx); });
      cx.update_model(model, [&](EditorModel& m, EditorContext& ecx) {
        std::vector<display_map::PointRange> ranges;
        // Rows 50, 150 and so on up to 9,950 give 100 folds. Each runs from column 5 of its row to
        // column 5 two rows further down, so it spans two line breaks.
        for (std::uint32_t row = 50; row < 10'000; row += 100) ranges.push_back({{row, 5}, {row + 2, 5}});
        ecx.app.update_model(m.main_pair().display_map, [&](DisplayMap& map, auto& map_cx) { (void)map.fold(ranges, map_cx); });
      });
    });
  }
};

void EditAmongAHundredFolds(benchmark::State& state) {
  Folded folded;
  std::mt19937 random(7);
  for (auto _ : state) {
    // The text starts with 10,000 * 41 - 1 = 409,999 characters and only grows, so an offset below
    // 400,000 is always inside it.
    const std::uint64_t at = random() % 400'000;
    folded.t.update([&](AppContext& cx) {
      cx.update_model(folded.model, [&](EditorModel& m, EditorContext& ecx) {
        m.select_ranges({{at, at}}, ecx);
        m.type_text("x", false, ecx);
        // The conversion brings the fold map up to date with the edit.
        const EditorModel& model = m;
        benchmark::DoNotOptimize(model.active_display_map(ecx.app).max_point(model.active_buffer(ecx.app)));
      });
    });
  }
}
BENCHMARK(EditAmongAHundredFolds)->Unit(benchmark::kMicrosecond);

void DisplayPointConversion(benchmark::State& state) {
  Folded folded;
  std::mt19937 random(8);
  // One update encloses the loop, so the references stay usable throughout and only the conversion
  // and the random number are timed.
  folded.t.update([&](AppContext& cx) {
    const EditorModel& m = cx.read_model(folded.model);
    const Buffer& buffer = m.active_buffer(cx);
    const DisplayMap& map = m.active_display_map(cx);
    for (auto _ : state) {
      benchmark::DoNotOptimize(map.offset_to_display_point(buffer, random() % buffer.len()));
    }
  });
}
BENCHMARK(DisplayPointConversion);

// Selections 0 and 1 cover 0 to 10 and 5 to 15, selections 2 and 3 cover 40 to 50 and 45 to 55,
// and so on. Pairs do not touch each other, so merging overlaps leaves 500, which the "merged"
// counter lets one check. The last selection ends at 19,975, within the 20,999 characters.
void MergingAThousandSelections(benchmark::State& state) {
  Buffer buffer(buffer::ReplicaId("bench"), lines(1000, 20));
  buffer::SelectionSet set;
  set.selections.clear();
  for (std::uint64_t i = 0; i < 1000; ++i) {
    // Pairs that overlap, so half of them merge.
    const std::uint64_t start = (i / 2) * 40 + (i % 2) * 5;
    set.selections.push_back(buffer.selection_from_offsets(start, start + 10).value());
  }
  // The batch is opened once around the loop, which keeps its start and end out of the timing.
  buffer.start_selections_batch();
  for (auto _ : state) {
    benchmark::DoNotOptimize(buffer.set_selections(set));
  }
  buffer.end_batch();
  state.counters["merged"] = static_cast<double>(buffer.selections().size());
}
BENCHMARK(MergingAThousandSelections)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
