// The terminal view's session plumbing: building a view with its children and least-form agent
// models, the wake-up throttle fed as fast as a flooding program wakes it, the shell's
// typeahead of a long line moved into the input, the agent's context of a block of a million
// lines, and a settings change heard by fifty views.
#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <string>

#include "../ui/tests/test_app.h"
#include "settings/pane.h"
#include "terminal/event_listener.h"
#include "terminal/model/block_context.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/ansi/reply_writer.h"
#include "terminal/throttle.h"
#include "terminal/view/terminal_view.h"

namespace {

using kivoui::core::AppContext;
using kivoui::core::ViewContext;
using namespace kivo::terminal;

struct Session {
  kivoui::testing::TestApp t;
  kivoui::WindowId window{};
  std::optional<kivoui::core::ViewHandle<view::TerminalView>> handle;
  std::pair<EventListener, EventListenerReceivers> channels = make_event_listener();
  std::pair<local_tty::PtyMessageSender, kivo::sync::Receiver<local_tty::PtyMessage>> pty =
      local_tty::pty_message_channel();
  model::blocks::BlockList* list = nullptr;
  std::unique_ptr<model::TerminalModel> model;
  std::unique_ptr<writeable_pty::PtyController> controller;

  Session() {
    const model::grid::GridSize size{40, 120, 8, 16};
    auto owned = std::make_unique<model::blocks::BlockList>(
        model::block::BlockOptions{.size = size, .max_scroll_limit = 10000},
        model::block::BlockEvents::from_listener(channels.first, [](model::grid::GridEvent) {}));
    list = owned.get();
    model = std::make_unique<model::TerminalModel>(channels.first, model::TerminalModelOptions{size}, std::move(owned), list);
    controller = std::make_unique<writeable_pty::PtyController>(writeable_pty::PtyControllerDeps(pty.first));
    t.update([&](AppContext& cx) {
      view::register_terminal_view_actions(cx);
      auto [w, v] = cx.add_window<view::TerminalView>({}, [&](ViewContext& vc) { return view::TerminalView({.session = this->session()}, vc); });
      window = w;
      handle = std::move(v);
    });
  }
  view::TerminalSession session() { return {.model = model.get(), .block_list = list, .pty = controller.get()}; }
};

void BM_ViewConstruction(benchmark::State& state) {
  Session s;
  for (auto _ : state) {
    s.t.update([&](AppContext& cx) {
      auto v = cx.add_view<view::TerminalView>(s.window, [&](ViewContext& vc) { return view::TerminalView({.session = s.session()}, vc); });
      benchmark::DoNotOptimize(v);
    });
  }
}
BENCHMARK(BM_ViewConstruction)->Unit(benchmark::kMillisecond);

// Wake-ups sent into the channel and drained through the throttle, as the view's stream does.
void BM_WakeupThrottle(benchmark::State& state) {
  auto [tx, rx] = kivo::sync::unbounded<Wakeup>();
  Throttle throttle(wakeup_throttle_period);
  std::uint64_t delivered = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) (void)tx.send(Wakeup{});
    const auto now = Throttle::Clock::now();
    while (rx.try_recv()) delivered += throttle.offer(now);
    if (throttle.fire(now)) ++delivered;
  }
  benchmark::DoNotOptimize(delivered);
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_WakeupThrottle)->Unit(benchmark::kMicrosecond);

// The shell hands back 4 KiB typed while a command ran, into an input holding a few typed
// characters, as at one prompt.
void BM_Typeahead4KiB(benchmark::State& state) {
  Session s;
  std::string typeahead;
  while (typeahead.size() < 4096) typeahead += "echo typed-ahead ";
  for (auto _ : state) {
    state.PauseTiming();
    auto input = s.t.update([&](AppContext& cx) {
      auto in = cx.add_view<view::Input>(s.window, [](ViewContext& icx) { return view::Input("Input", icx); });
      cx.update_view(in, [](view::Input& i, ViewContext& icx) { i.insert("ls", icx); });
      return in;
    });
    state.ResumeTiming();
    s.t.update([&](AppContext& cx) {
      cx.update_view(input, [&](view::Input& in, ViewContext& icx) { in.apply_typeahead(0, typeahead, icx); });
    });
  }
}
BENCHMARK(BM_Typeahead4KiB)->Unit(benchmark::kMicrosecond);

// A finished block of a million short lines, as `seq 1 1000000` leaves it.
void BM_BlockContextMillionLines(benchmark::State& state) {
  Session s;
  model::ansi::Processor processor;
  model::ansi::DiscardingReplyWriter replies;
  std::string id;
  {
    std::lock_guard guard(s.model->lock());
    s.list->set_max_grid_rows(1'100'000);
    s.list->command_finished({0, "bootstrap"});
    s.list->set_bootstrap_stage(model::BootstrapStage::Bootstrapped);
    s.list->command_finished({0, "seq"});
    s.list->cache_prompt_and_start_active_block();
    processor.advance(*s.model, "seq 1 1000000\r\n", replies);
    s.list->preexec({"seq 1 1000000"});
    std::string chunk;
    for (int i = 1; i <= 1'000'000; ++i) {
      chunk += std::to_string(i);
      chunk += "\r\n";
      if (chunk.size() > (1 << 20)) processor.advance(*s.model, chunk, replies), chunk.clear();
    }
    processor.advance(*s.model, chunk, replies);
    id = s.list->active_block().id();
    s.list->command_finished({0, "after"});
    state.counters["lines"] = static_cast<double>(s.list->block_by_id(id)->output_grid().content_lines());
  }
  for (auto _ : state) {
    std::lock_guard guard(s.model->lock());
    auto context = model::block_context(*s.list, id);
    benchmark::DoNotOptimize(context);
  }
}
BENCHMARK(BM_BlockContextMillionLines)->Unit(benchmark::kMillisecond);

// One pane-settings change reaching fifty terminal views, each marking itself for a new frame.
void BM_SettingsChangeFiftyViews(benchmark::State& state) {
  using kivo::settings::pane::PaneSettings;
  using kivo::settings::pane::ShouldDimInactivePanes;
  Session s;
  std::vector<kivoui::core::ViewHandle<view::TerminalView>> views;
  auto group = s.t.update([&](AppContext& cx) {
    auto handle = cx.add_singleton_model<PaneSettings>([](auto&) { return PaneSettings{}; });
    for (int i = 0; i < 50; ++i) {
      views.push_back(cx.add_view<view::TerminalView>(
          s.window, [&](ViewContext& vc) { return view::TerminalView({.session = s.session()}, vc); }));
    }
    return handle;
  });
  for (auto _ : state) {
    s.t.update([&](AppContext& cx) {
      cx.update_model(group, [](PaneSettings&, auto& mcx) {
        mcx.emit(PaneSettings::Event{PaneSettings::index_of<ShouldDimInactivePanes>()});
      });
    });
  }
}
BENCHMARK(BM_SettingsChangeFiftyViews)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
