// The effect flush: 100,000 events emitted in one update, delivered to 4 subscribers; and the
// singleton lookup and handle clone, which allocate nothing.
#include <benchmark/benchmark.h>

#include "core/app.h"
#include "platform/test_window.h"

using namespace kivoui;

namespace {

// Times three basic operations of the app core on small structs that serve as models: delivering
// events, finding a singleton and copying a handle. Subscribers register for the emitter's nested
// Event type and add each value to their own sum. Each benchmark makes its own app from options()
// and creates its models before the timed loop.
struct Emitter {
  struct Event {
    int value;
  };
};
struct Subscriber {
  // One iteration adds 0 to 99,999, which is 4,999,950,000 and already too much for a 32-bit int.
  long long sum = 0;
};
struct Registry {};

core::AppOptions options() {
  core::AppOptions o;
  o.window_system = std::make_unique<platform::TestWindowSystem>();
  o.background_threads = 1;
  return o;
}

void BM_Flush100000EventsTo4Subscribers(benchmark::State& state) {
  core::App app(options());
  auto [emitter, subscribers] = app.update([](core::AppContext& cx) {
    auto e = cx.add_model<Emitter>([](auto&) { return Emitter{}; });
    std::vector<core::ModelHandle<Subscriber>> subs;
    for (int i = 0; i < 4; ++i) {
      subs.push_back(cx.add_model<Subscriber>([&](core::ModelContext<Subscriber>& mc) {
        // The subscription is made while the subscriber is still being built, so the callback
        // captures nothing and receives the finished model as its argument.
        mc.subscribe<Emitter::Event>(e, [](Subscriber& s, const Emitter::Event& ev, auto&) { s.sum += ev.value; });
        return Subscriber{};
      }));
    }
    // The subscribers' handles are returned as well, which keeps those models referenced
    // throughout the loop.
    return std::pair{e, subs};
  });
  for (auto _ : state) {
    app.update([&](core::AppContext& cx) {
      cx.update_model(emitter, [](Emitter&, core::ModelContext<Emitter>& mc) {
        for (int i = 0; i < 100000; ++i) mc.emit(Emitter::Event{i});
      });
    });
  }
  state.SetItemsProcessed(state.iterations() * 100000 * 4);
}
BENCHMARK(BM_Flush100000EventsTo4Subscribers)->Unit(benchmark::kMillisecond);

void BM_SingletonLookup(benchmark::State& state) {
  core::App app(options());
  app.update([](core::AppContext& cx) { cx.add_singleton_model<Registry>([](auto&) { return Registry{}; }); });
  // Borrowed once outside the loop, so only the lookup and the handle's release are timed.
  auto cx = app.cell()->borrow_mut();
  for (auto _ : state) {
    auto handle = cx->get_singleton_model<Registry>();
    benchmark::DoNotOptimize(handle);
  }
}
BENCHMARK(BM_SingletonLookup);

void BM_HandleClone(benchmark::State& state) {
  core::App app(options());
  auto handle = app.update([](core::AppContext& cx) { return cx.add_model<Registry>([](auto&) { return Registry{}; }); });
  for (auto _ : state) {
    // The copy dies at the end of the iteration, so its release is timed too.
    auto copy = handle;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_HandleClone);

}  // namespace

BENCHMARK_MAIN();
