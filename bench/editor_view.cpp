// The editor view from a keystroke to a painted frame, with the real text layout and font.
// Targets: a typed key to the model's update and the view's events in a 200-character command,
// p99 at most 100 us; a keymap match over the editor's 114 bindings at most 10 us; layout of
// 200 lines at most 1 ms warm and 5 ms cold; paint at most 0.5 ms, with up to 32 cursors
// allocating nothing for them; one drag update at most 50 us.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "../ui/tests/test_app.h"
#include "core/app_context.h"
#include "editor/view/editor_element.h"
#include "editor/view/editor_keymap.h"
#include "editor/view/editor_view.h"
#include "presenter/contexts.h"

namespace {

using kivo::bench::allocations;

using namespace kivo::editor;
using namespace kivo::editor::view;
using kivoui::core::AppContext;
using kivoui::core::ViewContext;
using kivoui::core::ViewHandle;
namespace ev = kivoui::event;

// A shell command as people type them: words, flags, a path and a quoted string.
std::string command_of(std::size_t length) {
  static const char* words[] = {"git", "commit", "-m", "\"fix the parser\"", "&&", "ls", "-la", "~/src/kivo/app",
                                "|", "grep", "-n", "editor", "--color=auto"};
  std::string out;
  for (std::size_t i = 0; out.size() < length; ++i) {
    if (!out.empty()) out += ' ';
    out += words[i % std::size(words)];
  }
  out.resize(length);
  return out;
}

std::string script_of(std::size_t lines) {
  std::string out;
  for (std::size_t i = 0; i < lines; ++i) {
    if (i) out += '\n';
    out += command_of(40 + (i * 37) % 60);
  }
  return out;
}

struct Window {
  // Frames are built only when asked for, as the window asks for them at its next paint.
  kivoui::testing::TestApp t{{1200, 900}, true};
  kivoui::WindowId window;
  ViewHandle<EditorView> editor;

  explicit Window(EditorViewOptions options = {}) {
    t.update([&](AppContext& cx) {
      auto [w, v] = cx.add_window<EditorView>({}, [&](ViewContext& vcx) { return EditorView(options, vcx); });
      window = w;
      editor = v;
      cx.focus(window, editor.id());
    });
    t.app->run_until_idle();
  }
  void set_text(const std::string& text) {
    t.update([&](AppContext& cx) {
      cx.update_view(editor, [&](EditorView& v, ViewContext& vcx) { v.set_buffer_text(text, vcx); });
    });
    t.app->run_until_idle();
  }
  void frame() {
    t.update([&](AppContext& cx) { cx.build_window_frame(window); });
    t.app->run_until_idle();
  }
  bool send(const ev::Event& e) {
    const bool handled = t.update([&](AppContext& cx) { return cx.dispatch_event(window, e); });
    t.app->run_until_idle();
    return handled;
  }
};

double percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  return samples[std::min(samples.size() - 1, static_cast<std::size_t>(p * samples.size()))];
}

void KeyToModelUpdateAndEvents(benchmark::State& state) {
  Window w;
  w.frame();
  const std::string command = command_of(200);
  std::vector<double> samples;
  std::size_t at = 0;
  for (auto _ : state) {
    if (at == command.size()) {
      state.PauseTiming();
      w.set_text("");
      at = 0;
      state.ResumeTiming();
    }
    // The dispatch: element, action, model update and the events the host hears (delivered when
    // the update ends). The frame that follows is timed apart below.
    const auto start = std::chrono::steady_clock::now();
    w.t.update([&](AppContext& cx) { cx.dispatch_event(w.window, ev::TypedCharacters{std::string(1, command[at++])}); });
    samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    state.PauseTiming();
    w.t.app->run_until_idle();
    state.ResumeTiming();
  }
  state.counters["p50_us"] = percentile(samples, 0.5);
  state.counters["p99_us"] = percentile(samples, 0.99);
}
BENCHMARK(KeyToModelUpdateAndEvents)->Unit(benchmark::kMicrosecond);

// The whole way: the key, then the frame built with the new text.
void KeyToPaintedFrame(benchmark::State& state) {
  Window w;
  w.frame();
  const std::string command = command_of(200);
  std::vector<double> samples;
  std::size_t at = 0;
  for (auto _ : state) {
    if (at == command.size()) {
      state.PauseTiming();
      w.set_text("");
      at = 0;
      state.ResumeTiming();
    }
    const auto start = std::chrono::steady_clock::now();
    w.send(ev::TypedCharacters{std::string(1, command[at++])});
    w.frame();
    samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["p50_us"] = percentile(samples, 0.5);
  state.counters["p99_us"] = percentile(samples, 0.99);
}
BENCHMARK(KeyToPaintedFrame)->Unit(benchmark::kMicrosecond);

void KeymapMatchOverTheEditorBindings(benchmark::State& state) {
  kivoui::keymap::Matcher matcher;
  register_editor_bindings(matcher, true);
  kivoui::keymap::KeymapContext context;
  context.add("EditorView");
  // The last fixed binding tried: every editable and fixed binding is looked at first.
  const auto keystroke = *kivoui::keymap::Keystroke::parse("escape");
  for (auto _ : state) {
    auto result = matcher.push_keystroke(keystroke, kivoui::EntityId{1}, context);
    benchmark::DoNotOptimize(result);
  }
  state.counters["bindings"] = static_cast<double>(editor_binding_count(true));
}
BENCHMARK(KeymapMatchOverTheEditorBindings)->Unit(benchmark::kMicrosecond);

struct FramePasses {
  kivoui::presenter::ViewTrees trees;
  kivoui::presenter::PositionCache positions;
  std::optional<kivoui::presenter::TextLayoutCache> cache{std::in_place};
  kivoui::presenter::TextLayoutCache& text_layouts() { return *cache; }
};

void LayoutOfLines(benchmark::State& state) {
  const bool warm = state.range(1) == 1;
  Window w;
  w.set_text(script_of(static_cast<std::size_t>(state.range(0))));
  FramePasses passes;
  for (auto _ : state) {
    if (!warm) {
      state.PauseTiming();
      passes.cache.emplace();
      state.ResumeTiming();
    }
    w.t.app->read([&](const AppContext& cx) {
      EditorElement element(cx.read_view(w.editor), cx);
      kivoui::presenter::LayoutContext layout(passes.trees, passes.positions, passes.text_layouts(), {1200, 900});
      benchmark::DoNotOptimize(element.layout(kivoui::elements::SizeConstraint::loose({1200, 4000}), layout, cx));
    });
    passes.text_layouts().finish_frame();
  }
}
// 5,000 lines: a long script pasted into the input, laid out again at every frame.
BENCHMARK(LayoutOfLines)
    ->Args({200, 1})
    ->Args({200, 0})
    ->Args({5000, 1})
    ->ArgNames({"lines", "warm"})
    ->Unit(benchmark::kMicrosecond);

void Paint(benchmark::State& state) {
  const auto cursors = static_cast<std::uint32_t>(state.range(0));
  Window w;
  w.set_text(script_of(40));
  w.t.update([&](AppContext& cx) {
    std::vector<CharRange> ranges;
    for (std::uint32_t i = 0; i < cursors; ++i) {
      const std::uint64_t at = static_cast<std::uint64_t>(i) * 70 + 5;
      ranges.push_back({at, at + (i % 2 ? 4 : 0)});
    }
    cx.update_view(w.editor, [&](EditorView& v, ViewContext&) {
      cx.update_model(v.model(), [&](EditorModel& m, EditorContext& ecx) { m.select_ranges(ranges, ecx); });
    });
  });
  w.t.app->run_until_idle();
  FramePasses passes;
  std::size_t allocated = 0;
  std::size_t paints = 0;
  w.t.app->read([&](const AppContext& cx) {
    EditorElement element(cx.read_view(w.editor), cx);
    kivoui::presenter::LayoutContext layout(passes.trees, passes.positions, passes.text_layouts(), {1200, 900});
    element.layout(kivoui::elements::SizeConstraint::loose({1200, 900}), layout, cx);
    kivoui::presenter::AfterLayoutContext after(passes.trees);
    element.after_layout(after, cx);
    kivoui::scene::Scene scene(1);
    for (auto _ : state) {
      state.PauseTiming();
      scene = kivoui::scene::Scene(1);
      state.ResumeTiming();
      const std::size_t before = allocations.load(std::memory_order_relaxed);
      kivoui::presenter::PaintContext paint(scene, passes.trees, passes.positions, {1200, 900}, std::nullopt);
      element.paint({0, 0}, paint, cx);
      allocated += allocations.load(std::memory_order_relaxed) - before;
      ++paints;
    }
  });
  state.counters["allocations_per_paint"] = paints ? static_cast<double>(allocated) / static_cast<double>(paints) : 0;
}
BENCHMARK(Paint)->Arg(1)->Arg(32)->ArgNames({"cursors"})->Unit(benchmark::kMicrosecond);

void DragUpdate(benchmark::State& state) {
  EditorViewOptions options;
  options.size_to_content = false;
  Window w(options);
  w.set_text(script_of(200));
  w.frame();
  ev::LeftMouseDown down;
  down.position = {30, 5};
  w.send(down);
  w.frame();
  float y = 5;
  std::vector<double> samples;
  for (auto _ : state) {
    ev::LeftMouseDragged drag;
    y = y > 800 ? 5 : y + 7;
    drag.position = {200, y};
    const auto start = std::chrono::steady_clock::now();
    w.t.update([&](AppContext& cx) { cx.dispatch_event(w.window, drag); });
    samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    state.PauseTiming();
    w.t.app->run_until_idle();
    w.frame();
    state.ResumeTiming();
  }
  state.counters["p50_us"] = percentile(samples, 0.5);
  state.counters["p99_us"] = percentile(samples, 0.99);
}
BENCHMARK(DragUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
