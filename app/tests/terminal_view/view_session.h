// A terminal view over a real block list and processor behind the model, with the real PTY
// controller; the view's actions are dispatched through the UI framework.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../../../ui/tests/test_app.h"
#include "terminal/local_tty/processor_sink.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/ansi/reply_writer.h"
#include "terminal/view/terminal_view.h"

namespace kivo::terminal::view::testing {

using kivoui::core::AppContext;
using kivoui::core::ViewContext;
using kivoui::core::ViewHandle;
using kivoui::testing::TestApp;
using model::SharedSessionStatus;

// A session bootstraps in the view's registry and becomes its active one, as the terminal
// manager and the shell's next prompt report them.
inline void bootstrap_session(TestApp& t, const ViewHandle<TerminalView>& view,
                              const model::session::SessionInfo& info) {
  t.update([&](AppContext& cx) {
    auto sessions = cx.read_view(view).sessions();
    // The session enters the registry first, because the BlockStarted relayed below refers to it
    // by the same id.
    cx.update_model(sessions,
                    [&](model::session::Sessions& s, auto&) { s.on_bootstrapped(info, std::nullopt, {}, std::nullopt); });
    auto events = cx.read_view(view).model_events();
    cx.update_model(events, [&](TerminalModelEvents& m, TerminalModelEvents::Context& mcx) {
      m.relay(model::terminal_event::BlockStarted{.session_id = info.session_id.value}, mcx);
    });
  });
}

// Owns everything a terminal view needs, and lets a test play both the shell, through feed(),
// at_prompt() and running(), and the user, through key() and type(). What the view did is then
// read back from the channels, the input editor and the view. Keep the fixture where it was built:
// the session's callbacks capture its address.
struct ViewSession {
  TestApp t;
  kivoui::WindowId window{};
  std::optional<ViewHandle<TerminalView>> view;
  std::pair<EventListener, EventListenerReceivers> channels = make_event_listener();
  // The controller writes to the first end. The second is read by written() until attach_shell()
  // moves it into an event loop.
  std::pair<local_tty::PtyMessageSender, sync::Receiver<local_tty::PtyMessage>> pty = local_tty::pty_message_channel();
  std::pair<sync::Sender<std::string>, sync::Receiver<std::string>> to_sharer = sync::unbounded<std::string>();
  // Not owned: the block list belongs to the model, and this pointer is valid as long as the model
  // lives.
  model::blocks::BlockList* list = nullptr;
  std::unique_ptr<model::TerminalModel> model;
  std::unique_ptr<writeable_pty::PtyController> controller;
  // Read through a callback each time it is asked for, so a test may change it after construction.
  bool has_session = true;
  int finds = 0;
  // One processor serves every call that feeds output, so parsing carries on where the previous
  // call stopped.
  model::ansi::Processor processor;
  model::ansi::DiscardingReplyWriter replies;

  // `wakeups`: the view follows the session's wake-ups, as a terminal manager's view does.
  explicit ViewSession(SharedSessionStatus status = SharedSessionStatus::NotShared, SharingServices sharing = {},
                       bool wakeups = false) {
    const model::grid::GridSize size{24, 80, 8, 16};
    auto owned = std::make_unique<model::blocks::BlockList>(
        model::block::BlockOptions{.size = size, .max_scroll_limit = 1000},
        model::block::BlockEvents::from_listener(channels.first, [](model::grid::GridEvent) {}));
    // Taken before ownership moves into the model. Moving a unique_ptr leaves the object where it
    // is, so the pointer stays good.
    list = owned.get();
    model::TerminalModelOptions options{size};
    options.shared_session_status = status;
    options.write_sender = model::SharedSessionWriteSender(to_sharer.first, {}, {});
    model = std::make_unique<model::TerminalModel>(channels.first, std::move(options), std::move(owned), list);
    controller = std::make_unique<writeable_pty::PtyController>(writeable_pty::PtyControllerDeps(pty.first));
    // The view gets plain pointers to the model, list and controller, which stay owned by the
    // fixture.
    TerminalSession session{.model = model.get(),
                            .block_list = list,
                            .pty = controller.get(),
                            .has_session = [this] { return has_session; },
                            .rerun_find = [this] { ++finds; }};
    t.update([&](AppContext& cx) {
      register_terminal_view_actions(cx);
      auto [w, v] = cx.add_window<TerminalView>(
          {}, [&](ViewContext& vc) {
            TerminalViewOptions options{.session = session, .sharing = sharing};
            // Without the flag the receiver stays in the fixture, and the view is given no
            // wake-ups to follow.
            if (wakeups) options.wakeups = std::move(channels.second.wakeups);
            return TerminalView(std::move(options), vc);
          });
      window = w;
      view = std::move(v);
    });
  }

  // The session's terminal-model event, as its terminal manager relays it.
  void relay(const model::TerminalEvent& event) {
    t.update([&](AppContext& cx) {
      auto events = cx.read_view(*view).model_events();
      cx.update_model(events, [&](TerminalModelEvents& m, TerminalModelEvents::Context& mcx) { m.relay(event, mcx); });
    });
  }
  void feed(std::string_view bytes) {
    // The lock is taken here, so a caller must not already hold it.
    std::lock_guard guard(model->lock());
    processor.advance(*model, bytes, replies);
  }
  // The shell at its prompt, bootstrapped, as the hooks leave it.
  void at_prompt() {
    std::lock_guard guard(model->lock());
    // The order follows a shell's start: the bootstrap block finishes, the stage is set, one more
    // block finishes, then precmd reports the directory. Only then does the prompt arrive, "$ "
    // between the OSC 133 marks A and B that delimit it.
    list->command_finished({0, "bootstrap"});
    list->set_bootstrap_stage(model::BootstrapStage::Bootstrapped);
    list->command_finished({0, "first"});
    list->precmd({.pwd = "/home/me"});
    processor.advance(*model, "\x1b]133;A\x07$ \x1b]133;B\x07", replies);
  }
  // A command that has run past its first 50 ms.
  void running(std::string_view command) {
    {
      std::lock_guard guard(model->lock());
      // The prompt is cached and the block started before the echoed command line arrives. preexec
      // then marks the command as executing, so "working" counts as its output.
      list->cache_prompt_and_start_active_block();
      processor.advance(*model, std::string(command) + "\r\n", replies);
      list->preexec({std::string(command)});
      processor.advance(*model, "working\r\n", replies);
    }
    // Sleeps after the lock's scope has closed, 10 ms beyond the 50 ms during which a fresh block
    // takes no keys.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }

  template <class A>
  void dispatch(A action) {
    // Fails the test if no handler takes the action, so a missing registration does not pass for a
    // view that ignored its input.
    t.update([&](AppContext& cx) { EXPECT_TRUE(cx.dispatch_action_any(window, {view->id()}, action)); });
  }
  // A key press alone leaves the editor's text as it is; characters meant for the editor go
  // through type().
  void key(std::string bytes) { dispatch(TerminalAction(action::KeyDown{std::move(bytes)})); }
  void type(std::string text) { dispatch(TerminalAction(action::TypedCharacters{std::move(text)})); }

  // Everything the controller sent to the event loop so far.
  std::string written() {
    // Empties the channel, so each call returns only what was written since the last one. Messages
    // other than Input are dropped.
    std::string all;
    while (auto message = pty.second.try_recv()) {
      if (auto* input = std::get_if<local_tty::pty_message::Input>(&*message)) {
        all += local_tty::bytes_view(input->bytes);
      }
    }
    return all;
  }
  std::string sent_to_sharer() {
    std::string all;
    while (auto bytes = to_sharer.second.try_recv()) all += *bytes;
    return all;
  }
  // Takes the updates out of the view, so a second call reports only newer ones.
  std::vector<InputUpdate> updates() {
    return t.update([&](AppContext& cx) {
      return cx.update_view(*view, [](TerminalView& v, ViewContext&) { return v.take_input_updates(); });
    });
  }
  std::string input_buffer() {
    return t.app->read([&](const AppContext& cx) {
      const auto& input = cx.read_view(*view).input();
      return cx.read_view(input).buffer_text();
    });
  }
  bool ctrl_c() {
    return t.app->read([&](const AppContext& cx) { return cx.read_view(*view).last_input_was_ctrl_c(); });
  }
  // Takes no lock: once a real shell is attached, the caller must hold the model's lock while
  // using the block.
  const model::block::Block& active() { return list->active_block(); }
  template <class F>
  decltype(auto) with_view(F&& f) {
    return t.update([&](AppContext& cx) { return cx.update_view(*view, std::forward<F>(f)); });
  }
  template <class F>
  decltype(auto) read_view(F&& f) {
    return t.app->read([&](const AppContext& cx) { return f(cx.read_view(*view), cx); });
  }

  // Hands the controller's writes to an event loop over a real shell, whose output reaches the
  // model; the fixture reads no writes itself from then on.
  void attach_shell(local_tty::Pty shell) {
    // The sink is given the same lock that feed() and screen_text() take, so shell output and the
    // test's reads exclude each other.
    local_tty::ProcessorSinkParts parts{&model->lock(), model.get(), [](auto) {}, [] {}};
    local_tty::PtyEventLoop loop(std::make_unique<local_tty::ProcessorSink>(std::move(parts)), std::move(shell),
                                 std::move(pty.second));
    loop_.emplace(pty.first, local_tty::PtyEventLoop::spawn(std::move(loop)));
  }
  std::string screen_text() {
    // Locks for itself, so a condition passed to wait_for() can call it while the shell is still
    // writing.
    std::lock_guard guard(model->lock());
    std::string all;
    for (const auto& block : list->blocks()) all += block.full_text(1000) + "\n";
    return all;
  }
  bool wait_for(const std::function<bool()>& done) {
    // Gives up after 20 seconds, checking every 20 ms. The steady clock keeps a change of system
    // time from cutting the wait short.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Asks once more, so a condition that came true during the last sleep still counts. It must
    // therefore bear being called again after success.
    return done();
  }

  // Members are destroyed in reverse order, so being last ends the loop's handle before the model
  // and lock its sink points to.
  std::optional<local_tty::PtyEventLoopHandle> loop_;  // stopped first
};

}  // namespace kivo::terminal::view::testing
