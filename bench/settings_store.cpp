// Settings on the UI thread: reading a value from its group (target at most 50 ns, nothing
// allocated), and a change written through with its events (target at most 200 us; the disk
// write happens on the store's writer thread, outside the measured time).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "allocation_counter.h"
#include "core/app.h"
#include "platform/test_window.h"
#include "settings/font.h"
#include "settings/register_all.h"
#include "user_preferences/json_file.h"
#include "user_preferences/registration.h"

namespace {

using kivo::bench::allocations;

using namespace kivo::settings;
using kivoui::core::AppContext;

struct Fixture {
  std::filesystem::path folder = std::filesystem::temp_directory_path() / ("kivo-bench-settings-" + std::to_string(::getpid()));
  std::unique_ptr<kivoui::core::App> app;

  Fixture() {
    std::filesystem::remove_all(folder);
    kivoui::core::AppOptions options;
    options.window_system = std::make_unique<kivoui::platform::TestWindowSystem>();
    options.background_threads = 1;
    app = std::make_unique<kivoui::core::App>(std::move(options));
    app->update([&](AppContext& cx) {
      kivoui_extras::user_preferences::register_user_preferences(
          std::make_unique<kivoui_extras::user_preferences::JsonFileUserPreferences>(folder / "user_preferences.json"), cx);
      register_all(cx);
    });
  }
  ~Fixture() {
    app.reset();
    std::filesystem::remove_all(folder);
  }
};

void BM_ReadSettingFromItsGroup(benchmark::State& state) {
  Fixture f;
  auto font = f.app->update([](AppContext& cx) { return cx.get_singleton_model<font::FontSettings>(); });
  f.app->read([&](const AppContext& cx) {
    const std::size_t before = allocations.load();
    for (auto _ : state) {
      benchmark::DoNotOptimize(cx.read_model(font).get<font::MonospaceFontSize>());
    }
    state.counters["allocs_per_read"] =
        benchmark::Counter(static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
  });
}
BENCHMARK(BM_ReadSettingFromItsGroup);

// Each change flips the size, so every iteration writes, emits the group's event and the
// manager's ten events, and queues one disk write; the writer keeps only the newest of a key.
void BM_ChangeWrittenThroughWithEvents(benchmark::State& state) {
  Fixture f;
  float size = 13.0f;
  for (auto _ : state) {
    size = size == 13.0f ? 14.0f : 13.0f;
    auto set = f.app->update([&](AppContext& cx) {
      return set_setting<font::FontSettings, font::MonospaceFontSize>(cx, size);
    });
    benchmark::DoNotOptimize(set);
  }
}
BENCHMARK(BM_ChangeWrittenThroughWithEvents)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
