// Creating a pane's terminal manager (everything but the shell, which starts later from its
// start-up task), and typing into a real bash through the manager: from the write on the UI
// thread to the line editor's echo in the terminal grid (typed at an idle prompt, the echo lands
// in a background block). Targets: creation <= 2 ms, typed byte
// p99 <= 1 ms.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "../ui/tests/test_app.h"
#include "elements/empty.h"
#include "terminal/local_tty/terminal_manager.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/terminal_model.h"
#include "util/windows_util.h"

namespace {

using namespace kivo::terminal;
using kivoui::core::AppContext;
using Clock = std::chrono::steady_clock;

class Pane final : public kivoui::core::View {
 public:
  std::string_view ui_name() const override { return "Pane"; }
  kivoui::elements::ElementPtr render(const AppContext&) const override {
    return std::make_unique<kivoui::elements::Empty>();
  }
};

struct App {
  kivoui::testing::TestApp t;
  kivoui::WindowId window{};
  App() {
    t.update([&](AppContext& cx) {
      window = cx.add_window<Pane>({}, [](kivoui::core::ViewContext&) { return Pane(); }).first;
    });
  }
  local_tty::TerminalManagerOptions options(ShellType shell) const {
    local_tty::TerminalManagerOptions o;
    if (auto path = kivo::util::find_executable(short_name(shell))) o.startup_shell = local_tty::shell_selection::Executable{*path, shell};
    o.pane_size = {1600, 900};
    o.cell = {8.4f, 18};
    o.honor_ps1 = true;
    return o;
  }
};

void BM_CreateTerminalManager(benchmark::State& state) {
  App app;
  const auto options = app.options(ShellType::Bash);
  for (auto _ : state) {
    // The start-up task's completion never runs: the executor is not pumped here.
    app.t.update([&](AppContext& cx) { benchmark::DoNotOptimize(local_tty::TerminalManager::create(cx, app.window, options)); });
  }
  state.SetLabel("target <= 2 ms");
}
BENCHMARK(BM_CreateTerminalManager)->Unit(benchmark::kMicrosecond);

void BM_TypedByteToEcho(benchmark::State& state) {
  if (!kivo::util::find_executable("bash")) {
    state.SkipWithError("bash is not installed");
    return;
  }
  const auto home = std::filesystem::temp_directory_path() / ("kivo-bench-home-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  ::setenv("HOME", home.c_str(), 1);
  App app;
  std::optional<kivoui::core::ModelHandle<local_tty::TerminalManager>> manager;
  app.t.update([&](AppContext& cx) { manager = local_tty::TerminalManager::create(cx, app.window, app.options(ShellType::Bash)); });
  const auto& m = app.t.app->read([&](const AppContext& cx) -> const local_tty::TerminalManager& { return cx.read_model(*manager); });
  const auto column = [&] {
    std::lock_guard guard(m.model().lock());
    return m.block_list().active_block().command_grid().grid().cursor_point().col;
  };
  const auto bootstrapped = [&] {
    std::lock_guard guard(m.model().lock());
    return m.block_list().bootstrap_stage() == model::BootstrapStage::PostBootstrapPrecmd;
  };
  const auto pump_until = [&](const auto& done) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!done() && Clock::now() < deadline) {
      if (app.t.app->run_until_idle() == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return done();
  };
  if (!pump_until(bootstrapped) || !pump_until([&] { return m.shell_ready() && column() > 0; })) {
    state.SkipWithError("bash did not bootstrap");
    return;
  }
  // Where the last output went: the last blocks and their grids' cursors.
  const auto where = [&] {
    std::lock_guard guard(m.model().lock());
    const auto& blocks = m.block_list().blocks();
    std::vector<std::uint64_t> at{blocks.size()};
    for (std::size_t i = blocks.size() >= 2 ? blocks.size() - 2 : 0; i < blocks.size(); ++i) {
      for (const auto* g : {&blocks[i].command_grid().grid(), &blocks[i].output_grid().grid()}) {
        at.push_back(g->cursor_point().row);
        at.push_back(g->cursor_point().col);
      }
    }
    return at;
  };
  std::vector<double> micros;
  for (auto _ : state) {
    const auto before = where();
    const auto start = Clock::now();
    app.t.update([&](AppContext& cx) { cx.update_model(*manager, [](auto& mgr, auto&) { mgr.write_bytes("a"); }); });
    const auto give_up = start + std::chrono::seconds(5);
    while (where() == before) {
      if (Clock::now() > give_up) {
        state.SkipWithError("the shell did not echo");
        return;
      }
      // Output can bring timers and events the UI thread handles (the prompt's hooks).
      app.t.app->run_until_idle();
    }
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) {
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  }
  state.SetLabel("p99 target <= 1000 us");
  manager.reset();
  app.t.update([](AppContext&) {});
  std::filesystem::remove_all(home);
}
BENCHMARK(BM_TypedByteToEcho)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
