// The terminal view's per-key and per-menu work over a long session: the keymap context every
// key press asks for, building a block's context menu, the text of many selected blocks, and
// registering the view's key bindings at launch.
#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <string>

#include "../ui/tests/test_app.h"
#include "terminal/event_listener.h"
#include "terminal/local_tty/processor_sink.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/ansi/reply_writer.h"
#include "terminal/view/terminal_view.h"

namespace {

using kivoui::core::AppContext;
using kivoui::core::ViewContext;
using namespace kivo::terminal;
namespace action = view::action;

// A bootstrapped session whose list holds `blocks` finished commands of `lines` output lines.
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
  model::ansi::Processor processor;
  model::ansi::DiscardingReplyWriter replies;

  Session(std::size_t blocks, std::size_t lines) {
    const model::grid::GridSize size{40, 120, 8, 16};
    auto owned = std::make_unique<model::blocks::BlockList>(
        model::block::BlockOptions{.size = size, .max_scroll_limit = 10000},
        model::block::BlockEvents::from_listener(channels.first, [](model::grid::GridEvent) {}));
    list = owned.get();
    model = std::make_unique<model::TerminalModel>(channels.first, model::TerminalModelOptions{size}, std::move(owned), list);
    controller = std::make_unique<writeable_pty::PtyController>(writeable_pty::PtyControllerDeps(pty.first));
    {
      std::lock_guard guard(model->lock());
      list->command_finished({0, "bootstrap"});
      list->set_bootstrap_stage(model::BootstrapStage::Bootstrapped);
      std::string output;
      for (std::size_t l = 0; l < lines; ++l) output += "output line " + std::to_string(l) + " of a command\r\n";
      for (std::size_t b = 0; b < blocks; ++b) {
        list->precmd({.pwd = "/home/me"});
        processor.advance(*model, "\x1b]133;A\x07$ \x1b]133;B\x07", replies);
        list->cache_prompt_and_start_active_block();
        const std::string command = "ls -la /tmp/" + std::to_string(b);
        processor.advance(*model, command + "\r\n", replies);
        list->preexec({command});
        processor.advance(*model, output, replies);
        list->command_finished({0, "next"});
      }
      list->precmd({.pwd = "/home/me"});
      processor.advance(*model, "\x1b]133;A\x07$ \x1b]133;B\x07", replies);
    }
    view::TerminalSession session{.model = model.get(), .block_list = list, .pty = controller.get()};
    t.update([&](AppContext& cx) {
      view::register_terminal_view_actions(cx);
      view::register_key_bindings(cx);
      auto [w, v] = cx.add_window<view::TerminalView>(
          {}, [&](ViewContext& vc) { return view::TerminalView(view::TerminalViewOptions{.session = session}, vc); });
      window = w;
      handle = std::move(v);
    });
  }
  void dispatch(view::TerminalAction a) {
    t.update([&](AppContext& cx) { cx.dispatch_action_any(window, {handle->id()}, a); });
  }
  std::size_t last_block() {
    std::lock_guard guard(model->lock());
    return list->blocks().size() - 2;
  }
};

void BM_KeymapContext(benchmark::State& state) {
  Session s(1000, 10);
  s.dispatch(view::TerminalAction(action::SelectAllBlocks{}));
  s.t.app->read([&](const AppContext& cx) {
    const auto& v = cx.read_view(*s.handle);
    for (auto _ : state) benchmark::DoNotOptimize(v.keymap_context(cx));
  });
}
BENCHMARK(BM_KeymapContext)->Unit(benchmark::kMicrosecond);

void BM_BlockContextMenu(benchmark::State& state) {
  Session s(1000, 100);
  const std::size_t block = s.last_block();
  s.dispatch(view::TerminalAction(action::BlockListContextMenu{action::menu_source::RegularBlockRightClick{{block}, {5, 5}}}));
  const action::BlockListContextMenuSource source = action::menu_source::RegularBlockRightClick{{block}, {5, 5}};
  s.t.app->read([&](const AppContext& cx) {
    const auto& v = cx.read_view(*s.handle);
    for (auto _ : state) benchmark::DoNotOptimize(v.block_list_context_menu_items(source, cx));
  });
}
BENCHMARK(BM_BlockContextMenu)->Unit(benchmark::kMicrosecond);

void BM_SelectedBlocksText(benchmark::State& state) {
  Session s(1000, 100);
  s.dispatch(view::TerminalAction(action::SelectAllBlocks{}));
  s.t.app->read([&](const AppContext& cx) {
    const auto& v = cx.read_view(*s.handle);
    for (auto _ : state) benchmark::DoNotOptimize(v.selected_blocks_text(view::BlockCopyKind::Both, "\n"));
  });
}
BENCHMARK(BM_SelectedBlocksText)->Unit(benchmark::kMillisecond);

void BM_RegisterKeyBindings(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto t = std::make_unique<kivoui::testing::TestApp>();
    state.ResumeTiming();
    t->update([](AppContext& cx) { view::register_key_bindings(cx); });
    state.PauseTiming();
    t.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RegisterKeyBindings)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
