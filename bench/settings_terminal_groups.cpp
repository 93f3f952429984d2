// The terminal's setting groups on the UI thread: registering every group from a store of 70
// values (target at most 5 ms), setting a value that is already stored (at most 5 us, nothing
// written), setting a changed value (at most 2 ms), the sign-out clear of every synced setting
// (at most 50 ms on the UI thread; the disk follows on the writer thread, shown as disk_ms), and
// the subshell-command check against the 7 built-in and 50 user patterns (at most 20 us).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "core/app.h"
#include "platform/test_window.h"
#include "settings/kivoify_settings.h"
#include "settings/register_all.h"
#include "settings/selection.h"
#include "user_preferences/json_file.h"
#include "user_preferences/registration.h"

namespace {

using namespace kivo::settings;
using kivoui::core::AppContext;
namespace fs = std::filesystem;

// Gives each benchmark its own settings folder, named after the process id, and an app that reads
// from it. `start` must run before `register_settings` or `flush`, which use `app` without a test.
// The two are separate so that registration can be timed without the cost of creating the app.
struct Fixture {
  fs::path folder = fs::temp_directory_path() / ("kivo-bench-terminal-settings-" + std::to_string(::getpid()));
  std::unique_ptr<kivoui::core::App> app;

  fs::path file() const { return folder / "user_preferences.json"; }

  void start() {
    // Closes the previous app before a new one opens the same file, so two stores never work on it
    // at once. The file itself stays, and the new app starts from what is on disk.
    app.reset();
    kivoui::core::AppOptions options;
    options.window_system = std::make_unique<kivoui::platform::TestWindowSystem>();
    options.background_threads = 1;
    app = std::make_unique<kivoui::core::App>(std::move(options));
    app->update([&](AppContext& cx) {
      kivoui_extras::user_preferences::register_user_preferences(
          std::make_unique<kivoui_extras::user_preferences::JsonFileUserPreferences>(file()), cx);
    });
  }
  void register_settings() {
    app->update([](AppContext& cx) { register_all(cx); });
  }
  void flush() {
    app->update([](AppContext& cx) { kivo_core::settings::store_of(cx).flush(); });
  }

  // Clears what an earlier process with the same id may have left, so the benchmarks start with no
  // stored values.
  Fixture() { fs::remove_all(folder); }
  ~Fixture() {
    // The app goes first, because its store may still write into the folder that is removed next.
    app.reset();
    fs::remove_all(folder);
  }

  // A store holding the default text of the first 70 registered keys.
  void write_store_of_70() {
    // Runs an app once just to learn the registered keys and their default text; they are not
    // listed by hand here.
    start();
    register_settings();
    nlohmann::json values = nlohmann::json::object();
    app->update([&](AppContext& cx) {
      for (const auto& [key, metadata] : cx.read_model(cx.get_singleton_model<SettingsManager>()).all_metadata()) {
        // Tested before each insertion, so it stops at exactly 70 entries, or earlier if fewer
        // settings are registered.
        if (values.size() == 70) break;
        values[key] = metadata.default_value;
      }
    });
    // The app must be gone before the file is written by hand, or a late write of its own could
    // replace the 70 values.
    app.reset();
    fs::create_directories(folder);
    // The stream is a temporary, closed at the end of this statement, so the file is complete when
    // the next app opens it.
    std::ofstream(file()) << values.dump();
  }
};

void BM_RegisterEveryGroupFrom70StoredValues(benchmark::State& state) {
  Fixture f;
  f.write_store_of_70();
  for (auto _ : state) {
    state.PauseTiming();
    // Creating the app, and destroying the one from the pass before, happens while the clock is
    // stopped; each pass registers into a new app.
    f.start();
    state.ResumeTiming();
    f.register_settings();
  }
}
BENCHMARK(BM_RegisterEveryGroupFrom70StoredValues)->Unit(benchmark::kMillisecond);

void BM_SetAnUnchangedValue(benchmark::State& state) {
  Fixture f;
  f.start();
  f.register_settings();
  // Stores the value explicitly first, so the timed calls meet an entry equal to theirs rather
  // than a missing one.
  f.app->update([](AppContext& cx) { return set_setting<select::SelectionSettings, select::CopyOnSelect>(cx, false); });
  // Settles that first write before the file's time is taken; otherwise it could land later and
  // look like a write made by the loop.
  f.flush();
  const auto written = fs::last_write_time(f.file());
  for (auto _ : state) {
    auto set = f.app->update([](AppContext& cx) { return set_setting<select::SelectionSettings, select::CopyOnSelect>(cx, false); });
    benchmark::DoNotOptimize(set);
  }
  f.flush();
  // Flushing first brings out any write still queued. The counter is a flag, 0 or 1, not a number
  // of writes, and is only as fine as the file system's timestamps.
  state.counters["disk_writes"] = fs::last_write_time(f.file()) == written ? 0 : 1;
}
BENCHMARK(BM_SetAnUnchangedValue)->Unit(benchmark::kMicrosecond);

void BM_SetAChangedValue(benchmark::State& state) {
  Fixture f;
  f.start();
  f.register_settings();
  bool copy = true;
  for (auto _ : state) {
    // Flipped before each set, giving false, true, false and so on, so from the second pass on the
    // value differs from the one just stored.
    copy = !copy;
    auto set = f.app->update([&](AppContext& cx) { return set_setting<select::SelectionSettings, select::CopyOnSelect>(cx, copy); });
    benchmark::DoNotOptimize(set);
  }
}
BENCHMARK(BM_SetAChangedValue)->Unit(benchmark::kMicrosecond);

void BM_SignOutClear(benchmark::State& state) {
  Fixture f;
  f.write_store_of_70();
  double disk_ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.start();
    f.register_settings();
    state.ResumeTiming();
    f.app->update([](AppContext& cx) { clear_synced_settings(cx); });
    // The benchmark's clock stops here, so its own time covers only the clear on the calling
    // thread. The flush is timed separately with a steady clock.
    state.PauseTiming();
    const auto began = std::chrono::steady_clock::now();
    f.flush();
    disk_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    state.ResumeTiming();
  }
  // `kAvgIterations` divides the sum by the number of passes: 30 ms over 10 iterations shows as 3.
  state.counters["disk_ms"] = benchmark::Counter(disk_ms, benchmark::Counter::kAvgIterations);
}
// The count is fixed because most of a pass is paused set-up, which does not count towards the
// library's minimum time; left to choose, it could run very many passes.
BENCHMARK(BM_SignOutClear)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SubshellCommandCheck(benchmark::State& state) {
  using kivo::terminal::kivoify::settings::AddedSubshellCommands;
  using kivo::terminal::kivoify::settings::KivoifySettings;
  Fixture f;
  f.start();
  f.register_settings();
  std::vector<std::string> patterns;
  // Gives `^tool0\s+(shell|repl)\b` up to `^tool49\s+(shell|repl)\b`, all different, so none of
  // the 50 can stand in for another.
  for (int i = 0; i < 50; ++i) patterns.push_back("^tool" + std::to_string(i) + "\\s+(shell|repl)\\b");
  f.app->update([&](AppContext& cx) { return set_setting<KivoifySettings, AddedSubshellCommands>(cx, patterns); });
  // The whole loop runs inside one `read`, so looking up the group is done once and only the
  // pattern check is timed.
  f.app->read([&](const AppContext& cx) {
    const auto& group = cx.read_model(cx.get_singleton_model<KivoifySettings>());
    // Matches none of the 57 patterns, so every one is tried.
    const std::string command = "  cargo build --release --target x86_64-unknown-linux-gnu  ";
    for (auto _ : state) benchmark::DoNotOptimize(group.is_subshell_command(command));
  });
}
BENCHMARK(BM_SubshellCommandCheck)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
