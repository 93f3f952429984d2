// The terminal view's per-key and per-menu work over a long session: the keymap context every
// key press asks for, building a block's context menu, the text of many selected blocks, and
// registering the view's key bindings at launch.
#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <string>

#include "../app/tests/support/finished_commands.h"
#include "../ui/tests/test_app.h"
#include "terminal/local_tty/processor_sink.h"
#include "terminal/view/terminal_view.h"

namespace {

using kivoui::core::AppContext;
using kivoui::core::ViewContext;
using namespace kivo::terminal;
namespace action = view::action;

// Three of the four benchmarks build a Session, bring its view into the wanted state, then time a
// const call on that view inside a single read of the app, so that setup stays out of the figures.
// The session's text comes from the two generators below, and its view works on the model, block
// list and pty controller through raw pointers. State changes go through dispatch, as actions
// aimed at the view. The key-binding benchmark needs no session and starts each iteration with a
// new app.
const kivo::test::FinishedCommandsText kLongCommands{
    .command = [](std::size_t b) { return "ls -la /tmp/" + std::to_string(b); },
    .line = [](std::size_t l) { return "output line " + std::to_string(l) + " of a command"; },
};

// A bootstrapped session whose list holds `blocks` finished commands of `lines` output lines.
struct Session : kivo::test::FinishedCommands {
  kivoui::testing::TestApp t;
  kivoui::WindowId window{};
  std::optional<kivoui::core::ViewHandle<view::TerminalView>> handle;
  std::pair<local_tty::PtyMessageSender, kivo::sync::Receiver<local_tty::PtyMessage>> pty =
      local_tty::pty_message_channel();
  std::unique_ptr<writeable_pty::PtyController> controller;

  // The FinishedCommands base is constructed first, so model and list already hold the finished
  // commands when the body takes their pointers. The controller has to exist before the session
  // struct is filled in, since the view gets its raw pointer from there.
  Session(std::size_t blocks, std::size_t lines) : FinishedCommands(blocks, lines, kLongCommands) {
    controller = std::make_unique<writeable_pty::PtyController>(writeable_pty::PtyControllerDeps(pty.first));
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
  // Names this view's id as the whole target path, so the action does not depend on what has
  // focus. Needs the handle that the constructor sets.
  void dispatch(view::TerminalAction a) {
    t.update([&](AppContext& cx) { cx.dispatch_action_any(window, {handle->id()}, a); });
  }
  std::size_t last_block() {
    std::lock_guard guard(model->lock());
    // Skips the list's final entry and answers the index of the one before it: 1,002 entries give
    // 1,000. The list must hold at least two entries, because the subtraction is unsigned.
    return list->blocks().size() - 2;
  }
};

void BM_KeymapContext(benchmark::State& state) {
  Session s(1000, 10);
  // Every block is selected first, so the context is computed for a view with its largest
  // selection.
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
  // Dispatching the right-click first leaves the view as it is with the menu requested; the loop
  // then rebuilds the items from an equal source.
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
    // Each iteration joins the command and output of 1,000 blocks with 100 output lines each,
    // about 100,000 lines of text.
    for (auto _ : state) benchmark::DoNotOptimize(v.selected_blocks_text(view::BlockCopyKind::Both, "\n"));
  });
}
BENCHMARK(BM_SelectedBlocksText)->Unit(benchmark::kMillisecond);

void BM_RegisterKeyBindings(benchmark::State& state) {
  for (auto _ : state) {
    // Building and destroying the app are kept off the clock. A new app per iteration means the
    // bindings are registered into one that has not had them registered before.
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
