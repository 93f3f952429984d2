// Posted-task throughput: 8 threads post 100,000 tasks through the event loop's queue and the UI
// thread runs them as the loop does, woken by the one SDL wake-up event. Target: 1 M tasks/s.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <atomic>
#include <thread>
#include <vector>

#include "windowing/native/event_loop_proxy.h"

using kivoui::windowing::native::CustomEvent;
using kivoui::windowing::native::EventLoopProxy;

namespace {

void BM_PostedTasksFrom8Threads(benchmark::State& state) {
  if (SDL_Init(SDL_INIT_EVENTS) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  const Uint32 wake = SDL_RegisterEvents(1);
  EventLoopProxy proxy(wake);
  constexpr int threads = 8, per_thread = 12500, total = threads * per_thread;
  long long ran = 0;
  for (auto _ : state) {
    long long before = ran;
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t) {
      posters.emplace_back([&] {
        for (int i = 0; i < per_thread; ++i) (void)proxy.post(CustomEvent{CustomEvent::RunTask{[&ran] { ++ran; }}});
      });
    }
    while (ran - before < total) {
      SDL_Event e;
      if (!SDL_WaitEventTimeout(&e, 100) || e.type != wake) continue;
      proxy.woken();
      for (CustomEvent& event : proxy.take_events()) std::get<CustomEvent::RunTask>(event.value).task();
    }
    for (auto& p : posters) p.join();
  }
  state.SetItemsProcessed(state.iterations() * total);
  SDL_Quit();
}
BENCHMARK(BM_PostedTasksFrom8Threads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
