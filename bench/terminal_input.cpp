// The terminal input with its editor, with the real text layout and font. Targets: one typed
// character on a 200-character line to the input's handling of the editor's `Edited` event, p99
// at most 0.5 ms; the decorations of a 20-word command at most 2 ms (off the UI thread but for
// the colours), and a burst of keys 1 ms apart described once; the input's frame at most 0.3 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>
#include <string>
#include <unordered_set>
#include <vector>

#include "../ui/tests/test_app.h"
#include "core/app_context.h"
#include "editor/view/editor_view.h"
#include "terminal/input/autosuggestion.h"
#include "terminal/input/decorations.h"
#include "terminal/input/simple_parser.h"
#include "terminal/model/session/session_info.h"
#include "terminal/model/session/sessions.h"
#include "terminal/model_events.h"
#include "terminal/input/input.h"

namespace {

using kivo::terminal::input::CompletionSessionContext;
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

// A bash session as the shell reports it: builtins, a few aliases and 3,000 executables.
CompletionSessionContext session_context() {
  kivo::terminal::model::session::SessionInfo info;
  info.builtins = {"cd", "echo", "export", "read", "set", "source", "test", "type"};
  info.aliases = {{"ll", "ls -l"}, {"gs", "git status"}};
  info.host_info.os_category = "linux";
  info.path = "/nonexistent";
  CompletionSessionContext context;
  context.session = std::make_shared<const kivo::terminal::model::session::Session>(std::move(info), nullptr);
  std::unordered_set<std::string> executables{"git", "ls", "grep"};
  for (int i = 0; i < 3000; ++i) executables.insert("tool" + std::to_string(i));
  context.session->set_external_commands(std::move(executables));
  return context;
}

// The words of a 20-word command described, and their colours in the editor.
void DecorationsOfTwentyWords(benchmark::State& state) {
  Window w;
  const std::string command = command_of(20);
  w.update([&](Input& in, ViewContext& vc) { in.set_buffer_text(command, vc); });
  const CompletionSessionContext context = session_context();
  const auto editor = w.t.app->read([&](const AppContext& cx) { return cx.read_view(w.input).editor(); });
  for (auto _ : state) {
    const auto result = decorations::compute_decorations(context, command);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    for (const auto& token : result.tokens) ranges.emplace_back(token.word.span.start, token.word.span.end);
    w.t.update([&](AppContext& cx) {
      cx.update_view(editor, [&](kivo::editor::view::EditorView& e, ViewContext& ecx) {
        kivo::editor::view::TextStyleUpdate update;
        update.syntax_color = kivo::editor::view::ColorChange::set(kivoui::Color{0, 200, 0, 255});
        e.update_text_styles(ranges, update, ecx);
      });
    });
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(DecorationsOfTwentyWords)->Unit(benchmark::kMicrosecond);

// Parsing a 200-character line into commands and words.
void ParseTwoHundredCharacters(benchmark::State& state) {
  const std::string line = line_of(200);
  for (auto _ : state) benchmark::DoNotOptimize(kivo::terminal::input::simple_parser::parse(line, false));
}
BENCHMARK(ParseTwoHundredCharacters)->Unit(benchmark::kMicrosecond);

// Ghost text for a typed prefix over 1,000 earlier commands (25 looked at), the completion of a
// command word when none matches.
void AutosuggestionOverHistory(benchmark::State& state) {
  const CompletionSessionContext context = session_context();
  std::vector<std::string> history;
  for (int i = 0; i < 1000; ++i) history.push_back(i % 3 ? "git status" : "ls -la ~/src/" + std::to_string(i));
  for (auto _ : state) {
    benchmark::DoNotOptimize(kivo::terminal::input::compute_autosuggestion("git st", history, &context));
    benchmark::DoNotOptimize(kivo::terminal::input::compute_autosuggestion("too", history, &context));
  }
}
BENCHMARK(AutosuggestionOverHistory)->Unit(benchmark::kMicrosecond);

// Twenty keys typed 1 ms apart into the input of a bootstrapped bash session, as a fast typist's
// burst: the words are described once, after the burst (`parses_per_burst`).
void DecorationBurstAtOneMillisecondSpacing(benchmark::State& state) {
  Window w;
  w.t.update([&](AppContext& cx) {
    kivo::terminal::model::session::SessionInfo info;
    info.session_id = {1};
    info.builtins = {"cd", "echo"};
    auto sessions = kivo::terminal::model::session::add_sessions_model(
        cx, kivo::sync::unbounded<kivo::terminal::writeable_pty::PtyControllerRequest>().first);
    cx.update_model(sessions, [&](kivo::terminal::model::session::Sessions& s, auto&) {
      s.on_bootstrapped(info, std::nullopt, {}, std::nullopt);
    });
    auto events = cx.add_model<kivo::terminal::TerminalModelEvents>([](auto&) { return kivo::terminal::TerminalModelEvents{}; });
    cx.update_model(events, [](kivo::terminal::TerminalModelEvents& m, kivo::terminal::TerminalModelEvents::Context& mcx) {
      kivo::terminal::model::terminal_event::BlockStarted started;
      started.session_id = 1;
      m.relay(started, mcx);
    });
    cx.update_view(w.input, [&](Input& in, ViewContext&) {
      in.set_session(kivo::terminal::input::InputSession{.sessions = sessions, .model_events = events});
    });
  });
  const std::string keys = "echo one two three f";
  const auto passes = [&] { return w.t.app->read([&](const AppContext& cx) { return cx.read_view(w.input).decoration_passes(); }); };
  const auto settle = [&] {
    std::this_thread::sleep_for(Input::decoration_debounce * 3);
    w.t.app->run_until_idle();
  };
  std::uint64_t bursts = 0, parses = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.update([&](Input& in, ViewContext& vc) { in.set_buffer_text({}, vc); });
    settle();
    const std::uint64_t before = passes();
    state.ResumeTiming();
    for (char c : keys) {
      w.update([&](Input& in, ViewContext& vc) { in.insert(std::string(1, c), vc); });
      w.t.app->run_until_idle();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    settle();
    parses += passes() - before;
    ++bursts;
  }
  state.counters["parses_per_burst"] = bursts ? static_cast<double>(parses) / static_cast<double>(bursts) : 0;
}
BENCHMARK(DecorationBurstAtOneMillisecondSpacing)->Unit(benchmark::kMillisecond)->Iterations(20);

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
