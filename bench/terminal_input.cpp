// The terminal input with its editor, with the real text layout and font. Targets: one typed
// character on a 200-character line to the input's handling of the editor's `Edited` event, p99
// at most 0.5 ms; the decorations of a 20-word command at most 2 ms; the input's frame at most
// 0.3 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "../ui/tests/test_app.h"
#include "core/app_context.h"
#include "editor/view/editor_view.h"
#include "terminal/input/decorations.h"
#include "terminal/input/input.h"

namespace {

using kivo::terminal::input::Input;
using kivoui::core::AppContext;
using kivoui::core::ViewContext;
using kivoui::core::ViewHandle;
namespace decorations = kivo::terminal::input::decorations;

std::string command_of(std::size_t words) {
  static const char* parts[] = {"git", "commit", "-m", "\"fix the parser\"", "&&", "ls", "-la", "~/src/kivo/app",
                                "|", "grep", "-n", "editor", "--color=auto", "$HOME"};
  std::string out;
  for (std::size_t i = 0; i < words; ++i) {
    if (!out.empty()) out += ' ';
    out += parts[i % std::size(parts)];
  }
  return out;
}

std::string line_of(std::size_t length) {
  std::string out = command_of(64);
  out.resize(length);
  return out;
}

double percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  return samples[std::min(samples.size() - 1, static_cast<std::size_t>(p * samples.size()))];
}

struct Window {
  kivoui::testing::TestApp t{{1200, 300}, true};
  kivoui::WindowId window;
  ViewHandle<Input> input;

  Window() {
    t.update([&](AppContext& cx) {
      kivo::editor::view::EditorView::register_type(cx);
      auto [w, v] = cx.add_window<Input>({}, [&](ViewContext& vcx) { return Input("Input", vcx); });
      window = w;
      input = v;
      cx.focus(window, input.id());
    });
    t.app->run_until_idle();
  }
  void frame() {
    t.update([&](AppContext& cx) { cx.build_window_frame(window); });
  }
  template <class F>
  void update(F&& f) {
    t.update([&](AppContext& cx) { cx.update_view(input, [&](Input& in, ViewContext& vc) { f(in, vc); }); });
  }
};

// Characters typed one by one into a command of up to 200 characters: the editor's edit, then
// the input's reaction to its `Edited` event (the text copy, the observer, the decoration timer).
void TypedCharacterToEditedHandled(benchmark::State& state) {
  Window w;
  const std::string line = line_of(200);
  w.frame();
  std::vector<double> samples;
  std::size_t at = 0;
  for (auto _ : state) {
    if (at == line.size()) {
      state.PauseTiming();
      w.update([&](Input& in, ViewContext& vc) { in.set_buffer_text({}, vc); });
      w.t.app->run_until_idle();
      at = 0;
      state.ResumeTiming();
    }
    const auto start = std::chrono::steady_clock::now();
    w.update([&](Input& in, ViewContext& vc) { in.insert(std::string(1, line[at++]), vc); });
    samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    state.PauseTiming();
    w.t.app->run_until_idle();
    state.ResumeTiming();
  }
  state.counters["p50_us"] = percentile(samples, 0.5);
  state.counters["p99_us"] = percentile(samples, 0.99);
}
BENCHMARK(TypedCharacterToEditedHandled)->Unit(benchmark::kMicrosecond);

// The tokens of a 20-word command and their colours in the editor.
void DecorationsOfTwentyWords(benchmark::State& state) {
  Window w;
  const std::string command = command_of(20);
  w.update([&](Input& in, ViewContext& vc) { in.set_buffer_text(command, vc); });
  const std::set<std::string, std::less<>> known{"git", "ls", "grep"};
  const auto editor = w.t.app->read([&](const AppContext& cx) { return cx.read_view(w.input).editor(); });
  for (auto _ : state) {
    const auto tokens = decorations::compute_decorations(command, [&](std::string_view word) { return known.contains(word); });
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    for (const auto& token : tokens) ranges.emplace_back(token.start, token.end);
    w.t.update([&](AppContext& cx) {
      cx.update_view(editor, [&](kivo::editor::view::EditorView& e, ViewContext& ecx) {
        kivo::editor::view::TextStyleUpdate update;
        update.syntax_color = kivo::editor::view::ColorChange::set(kivoui::Color{0, 200, 0, 255});
        e.update_text_styles(ranges, update, ecx);
      });
    });
    benchmark::DoNotOptimize(tokens);
  }
}
BENCHMARK(DecorationsOfTwentyWords)->Unit(benchmark::kMicrosecond);

// The input's frame: prompt-less input with a decorated 200-character command.
void InputFrame(benchmark::State& state) {
  Window w;
  const std::string command = line_of(200);
  w.update([&](Input& in, ViewContext& vc) { in.set_buffer_text(command, vc); });
  w.frame();
  for (auto _ : state) {
    w.t.update([&](AppContext& cx) { cx.notify_view(w.window, w.input.id()); });
    w.frame();
  }
}
BENCHMARK(InputFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
