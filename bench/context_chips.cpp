// The chip prompt of a session in a git repository of 10,000 files: computing every default
// chip for a new prompt (the local ones on the UI thread, the git and kubectl commands as
// children of bash on the background executor) until the last value is in, and building the
// prompt line the input draws from the computed chips. Targets: all chips <= 50 ms, off the UI
// thread; prompt render <= 0.3 ms.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "../ui/tests/test_app.h"
#include "context_chips/current_prompt.h"
#include "appearance/terminal_font.h"
#include "context_chips/prompt_display.h"
#include "context_chips/prompt_line.h"
#include "settings/session_settings.h"
#include "terminal/input/input.h"

namespace {

namespace fs = std::filesystem;
using namespace kivo::context_chips;
using kivoui::core::AppContext;
using kivoui::core::ModelHandle;

// A repository as a user's: 10,000 committed files in 100 folders, older than its index (none
// of them racily clean), three of them changed.
struct Repository {
  // Temporary directory that holds everything and is removed as a whole. It also serves as HOME
  // for the setup and for the chip commands, so a user's own git configuration does not affect the
  // results.
  fs::path home;
  fs::path path;
  Repository() {
    // mkdtemp needs the six trailing X characters and overwrites them in place, so name holds the
    // real directory only after the call succeeds.
    std::string name = (fs::temp_directory_path() / "kivo-chips-bench-XXXXXX").string();
    if (!::mkdtemp(name.data())) std::abort();
    home = name;
    path = home / "repo";
    for (int d = 0; d < 100; ++d) {
      fs::create_directories(path / ("dir" + std::to_string(d)));
      for (int f = 0; f < 100; ++f) {
        std::ofstream(path / ("dir" + std::to_string(d)) / ("file" + std::to_string(f) + ".txt")) << "line " << d * 100 + f << "\n";
      }
    }
    // Each command repeats the cd and the environment because the prefix is pasted in front of
    // every git call. The path is absolute, so changing to it again has no further effect.
    const std::string git = "cd '" + path.string() + "' && HOME='" + home.string() + "' GIT_CONFIG_NOSYSTEM=1 git ";
    // The pause puts more than a second between the files' modification times and the index that
    // the closing status refreshes. Git rereads the content of a file whose time is not older than
    // the index, and that extra work would distort the timings.
    const std::string setup = git + "init -q -b main && " + git + "add -A && " + git +
                              "-c user.email=b@e -c user.name=B commit -q -m all && " + git + "branch feat && sleep 1.1 && " +
                              git + "status --porcelain > /dev/null";
    if (std::system(setup.c_str()) != 0) std::abort();
    for (const char* changed : {"dir1/file1.txt", "dir2/file2.txt", "dir3/file3.txt"}) std::ofstream(path / changed) << "changed\n";
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  ~Repository() {
    std::error_code ignored;
    fs::remove_all(home, ignored);
  }
};

// Built on the first call and shared by all benchmarks of the process, then deleted at exit.
// Benchmarks call it before their timing loop so that the slow setup, with its sleep, is never
// measured.
Repository& repository() {
  static Repository repo;
  return repo;
}

// An app with the models that the chips need: the settings, the chip selection in Prompt, and the
// CurrentPrompt that holds the computed values. Nothing is computed for the repository until a
// benchmark passes context() to set_prompt_context.
struct Session {
  // Frames are built only when a benchmark asks for one.
  kivoui::testing::TestApp t{{1200, 300}, true};
  ModelHandle<CurrentPrompt> current;
  Session() {
    current = t.update([&](AppContext& cx) {
      cx.add_singleton_model<kivo::settings::SessionSettings>([](auto&) { return kivo::settings::SessionSettings{}; });
      cx.add_singleton_model<Prompt>([](auto&) {
        Prompt prompt;
        prompt.chips = Prompt::default_chips(true, false);
        return prompt;
      });
      return cx.add_model<CurrentPrompt>([](CurrentPrompt::Context& mc) { return CurrentPrompt::create(std::nullopt, mc); });
    });
  }
  // Describes a local bash session standing in the repository. The branch matches the one made by
  // init, and the environment repeats HOME and GIT_CONFIG_NOSYSTEM from the setup.
  PromptContext context() const {
    ChipSession session;
    session.shell = kivo::terminal::ShellType::Bash;
    session.record = ChipSessionRecord{"user", "host", false, repository().home.string()};
    session.environment["HOME"] = repository().home.string();
    session.environment["GIT_CONFIG_NOSYSTEM"] = "1";
    return PromptContext{1, repository().path.string(), "main", std::nullopt, std::nullopt, session};
  }
  // The explicit return type makes the lambda hand out a reference; without it the return type
  // would be deduced as a value and the model copied.
  const CurrentPrompt& read() {
    return t.app->read([&](const AppContext& cx) -> const CurrentPrompt& { return cx.read_model(current); });
  }
  // A chip counts as running while its state holds a command_cancel. Callers must keep running the
  // app between calls, since this only reads the state.
  bool computing() {
    for (const auto& [kind, state] : read().chip_states()) {
      if (state.command_cancel) return true;
    }
    return false;
  }
};

void BM_ComputeAllChipsIn10kFileRepository(benchmark::State& state) {
  repository();
  Session session;
  double ui_thread_ms = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    session.t.update([&](AppContext& cx) {
      cx.update_model(session.current, [&](CurrentPrompt& p, auto& mcx) { p.set_prompt_context(session.context(), mcx); });
    });
    // Covers the update call alone, which is the share spent on the calling thread. The waiting
    // below counts towards the iteration's time but not towards this sum.
    ui_thread_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    while (session.computing()) {
      // A result of 0 means there was nothing to run, so the thread sleeps instead of spinning.
      // This can add about 100 us to the measured end.
      if (session.t.app->run_until_idle() == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  // Guards against timing commands that failed quickly: the result is valid only if the last pass
  // found the three changed files.
  const auto* dirty = session.read().state(chip(ChipKind::GitDirtyFiles));
  if (!dirty || dirty->value != "3") state.SkipWithError("the dirty count was not computed");
  state.counters["ui_thread_ms"] = benchmark::Counter(ui_thread_ms / static_cast<double>(state.iterations()));
}
// Real time is used because the work happens in child processes and on other threads, which the
// main thread's CPU time leaves out.
BENCHMARK(BM_ComputeAllChipsIn10kFileRepository)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Each command chip alone, as the executor runs it.
void BM_ChipCommand(benchmark::State& state) {
  repository();
  const ChipKind kinds[] = {ChipKind::GitDirtyFiles, ChipKind::ShellGitBranch, ChipKind::KubernetesContext};
  const ChipKind kind = kinds[state.range(0)];
  const auto definition = to_chip(chip(kind));
  // For the branch chip the command behind a click is measured, not the one that yields its value.
  // The label gets " branches" to show this.
  const bool on_click = kind == ChipKind::ShellGitBranch;
  const auto& generator = std::get<ShellCommandGenerator>(on_click ? *definition->on_click : definition->value);
  ChipCommand command;
  command.text = *generator.command_for(kivo::terminal::ShellType::Bash);
  command.working_directory = repository().path.string();
  command.environment["HOME"] = repository().home.string();
  for (auto _ : state) benchmark::DoNotOptimize(run_chip_command(command));
  state.SetLabel(std::string(ContextChipKind::names[static_cast<std::size_t>(kind)]) + (on_click ? " branches" : ""));
}
// The arguments 0 to 2 index the kinds array, so the range must change together with it.
BENCHMARK(BM_ChipCommand)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderPromptLine(benchmark::State& state) {
  repository();
  Session session;
  session.t.update([&](AppContext& cx) {
    cx.update_model(session.current, [&](CurrentPrompt& p, auto& mcx) { p.set_prompt_context(session.context(), mcx); });
  });
  // The chips must be finished before the loop, otherwise the line would be built from missing
  // values.
  while (session.computing()) {
    if (session.t.app->run_until_idle() == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  kivo::terminal::model::grid::TerminalColors theme;
  // Eight distinct colours; the red part runs from 0 to 210 and so fits in a byte.
  for (std::uint8_t i = 0; i < 8; ++i) theme.normal[i] = {static_cast<std::uint8_t>(30 * i), 120, 200, 255};
  const PromptColors colors = PromptColors::from_theme(theme);
  const kivo::terminal::input::InputStyle style;
  std::size_t runs = 0;
  // The whole loop runs inside one read, so entering the app is not part of an iteration.
  session.t.app->read([&](const AppContext& cx) {
    const Prompt& prompt = cx.read_model(cx.get_singleton_model<Prompt>());
    const CurrentPrompt& current = cx.read_model(session.current);
    for (auto _ : state) {
      auto line = prompt_line(current, prompt, colors);
      runs = line.size();
      auto element = kivo::terminal::input::prompt_element(line, style);
      benchmark::DoNotOptimize(element);
    }
    return 0;
  });
  state.counters["runs"] = static_cast<double>(runs);
}
BENCHMARK(BM_RenderPromptLine)->Unit(benchmark::kMicrosecond);

// The input's prompt as it is drawn: the prompt display's chip views, laid out and painted into
// a frame of the window that holds them.
void BM_RenderPromptDisplay(benchmark::State& state) {
  repository();
  Session session;
  session.t.update([&](AppContext& cx) {
    cx.update_model(session.current, [&](CurrentPrompt& p, auto& mcx) { p.set_prompt_context(session.context(), mcx); });
  });
  // Waits for the debounce timer as well as the commands, so that neither is pending when the
  // frames are measured.
  while (session.computing() ||
         session.read().debounce_timer() != CurrentPrompt::DebounceTimer::Idle) {
    if (session.t.app->run_until_idle() == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  kivoui::WindowId window{};
  kivoui::core::ViewHandle<PromptDisplay> display;
  session.t.update([&](AppContext& cx) {
    DisplayChip::register_actions(cx);
    ChipStyle style;
    style.font_family = style.menu.font_family = kivo::appearance::bundled_font_family(cx);
    // The structured bindings live only inside this lambda, so the window and the view are copied
    // out for the loop below.
    auto [w, v] = cx.add_window<PromptDisplay>(
        {}, [&](kivoui::core::ViewContext& vcx) { return PromptDisplay(session.current, style, vcx); });
    window = w;
    display = v;
  });
  session.t.app->run_until_idle();
  std::size_t chips = 0;
  session.t.app->read([&](const AppContext& cx) { chips = cx.read_view(display).chip_views().size(); });
  // An almost empty prompt would give a flattering time. After SkipWithError the loop below runs
  // no iterations.
  if (chips < 3) state.SkipWithError("the prompt has too few chips");
  for (auto _ : state) {
    session.t.update([&](AppContext& cx) {
      // Every chip drawn afresh, as after a change of the prompt.
      cx.notify_view(window, display.id());
      for (const auto& chip : cx.read_view(display).chip_views()) cx.notify_view(window, chip.id());
      benchmark::DoNotOptimize(cx.build_window_frame(window));
    });
  }
  state.counters["chips"] = static_cast<double>(chips);
}
BENCHMARK(BM_RenderPromptDisplay)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
