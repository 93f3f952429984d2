// What the user types into a terminal view: to the shell while the active block runs, to the
// input editor otherwise. A real block list and processor behind the model, the real PTY
// controller, and the view's actions dispatched through the UI framework.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../../../ui/tests/test_app.h"
#include "features/feature_flag.h"
#include "support/real_shell.h"
#include "terminal/local_tty/processor_sink.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/ansi/reply_writer.h"
#include "terminal/view/terminal_view.h"

namespace kivo::terminal::view {
namespace {

using kivoui::core::AppContext;
using kivoui::core::ViewContext;
using kivoui::core::ViewHandle;
using kivoui::testing::TestApp;
using model::SharedSessionStatus;
using model::block::BlockState;
using Updates = std::vector<InputUpdate>;

constexpr InputUpdate kKey = InputUpdate::AfterKeydownOnTerminal;
constexpr InputUpdate kTyped = InputUpdate::AfterTypedCharacters;
constexpr InputUpdate kWrite = InputUpdate::AfterWriteUserBytesToPty;

struct TypingFixture {
  TestApp t;
  kivoui::WindowId window{};
  std::optional<ViewHandle<TerminalView>> view;
  std::pair<EventListener, EventListenerReceivers> channels = make_event_listener();
  std::pair<local_tty::PtyMessageSender, sync::Receiver<local_tty::PtyMessage>> pty = local_tty::pty_message_channel();
  std::pair<sync::Sender<std::string>, sync::Receiver<std::string>> to_sharer = sync::unbounded<std::string>();
  model::blocks::BlockList* list = nullptr;
  std::unique_ptr<model::TerminalModel> model;
  std::unique_ptr<writeable_pty::PtyController> controller;
  bool has_session = true;
  int finds = 0;
  model::ansi::Processor processor;
  model::ansi::DiscardingReplyWriter replies;

  explicit TypingFixture(SharedSessionStatus status = SharedSessionStatus::NotShared) {
    const model::grid::GridSize size{24, 80, 8, 16};
    auto owned = std::make_unique<model::blocks::BlockList>(
        model::block::BlockOptions{.size = size, .max_scroll_limit = 1000},
        model::block::BlockEvents::from_listener(channels.first, [](model::grid::GridEvent) {}));
    list = owned.get();
    model::TerminalModelOptions options{size};
    options.shared_session_status = status;
    options.write_sender = model::SharedSessionWriteSender(to_sharer.first, {}, {});
    model = std::make_unique<model::TerminalModel>(channels.first, std::move(options), std::move(owned), list);
    controller = std::make_unique<writeable_pty::PtyController>(writeable_pty::PtyControllerDeps(pty.first));
    TerminalSession session{model.get(), list, controller.get(), [this] { return has_session; },
                            [this] { ++finds; }};
    t.update([&](AppContext& cx) {
      register_terminal_view_actions(cx);
      auto [w, v] = cx.add_window<TerminalView>(
          {}, [&](ViewContext& vc) { return TerminalView(TerminalViewOptions{.session = session}, vc); });
      window = w;
      view = std::move(v);
    });
  }

  void feed(std::string_view bytes) {
    std::lock_guard guard(model->lock());
    processor.advance(*model, bytes, replies);
  }
  // The shell at its prompt, bootstrapped, as the hooks leave it.
  void at_prompt() {
    std::lock_guard guard(model->lock());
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
      list->cache_prompt_and_start_active_block();
      processor.advance(*model, std::string(command) + "\r\n", replies);
      list->preexec({std::string(command)});
      processor.advance(*model, "working\r\n", replies);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }

  template <class A>
  void dispatch(A action) {
    t.update([&](AppContext& cx) { EXPECT_TRUE(cx.dispatch_action_any(window, {view->id()}, action)); });
  }
  void key(std::string bytes) { dispatch(KeyDown(std::move(bytes))); }
  void type(std::string text) { dispatch(TypedCharacters(std::move(text))); }

  // Everything the controller sent to the event loop so far.
  std::string written() {
    std::string all;
    while (auto message = pty.second.try_recv()) {
      if (auto* input = std::get_if<local_tty::pty_message::Input>(&*message)) all += local_tty::bytes_view(input->bytes);
    }
    return all;
  }
  std::string sent_to_sharer() {
    std::string all;
    while (auto bytes = to_sharer.second.try_recv()) all += *bytes;
    return all;
  }
  Updates updates() {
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
  const model::block::Block& active() { return list->active_block(); }

  // Hands the controller's writes to an event loop over a real shell, whose output reaches the
  // model; the fixture reads no writes itself from then on.
  void attach_shell(local_tty::Pty shell) {
    local_tty::ProcessorSinkParts parts{&model->lock(), model.get(), [](auto) {}, [] {}};
    local_tty::PtyEventLoop loop(std::make_unique<local_tty::ProcessorSink>(std::move(parts)), std::move(shell),
                                 std::move(pty.second));
    loop_.emplace(pty.first, local_tty::PtyEventLoop::spawn(std::move(loop)));
  }
  std::string screen_text() {
    std::lock_guard guard(model->lock());
    std::string all;
    for (const auto& block : list->blocks()) all += block.full_text(1000) + "\n";
    return all;
  }
  bool wait_for(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return done();
  }

  std::optional<local_tty::PtyEventLoopHandle> loop_;  // stopped first
};

TEST(TerminalViewTyping, KeysGoToTheShellOnlyWhileTheActiveBlockRuns) {
  TypingFixture f;
  f.at_prompt();
  f.key("l");
  EXPECT_EQ(f.written(), "");
  EXPECT_EQ(f.updates(), Updates{kKey});
  EXPECT_EQ(f.finds, 1);  // an open find searches again

  f.running("cat");
  ASSERT_EQ(f.active().state(), BlockState::Executing);
  f.key("yes\r");
  f.key("\x03");
  EXPECT_EQ(f.written(), "yes\r\x03");
  EXPECT_EQ(f.updates(), (Updates{kWrite, kWrite}));
  EXPECT_TRUE(f.ctrl_c());
  EXPECT_TRUE(f.active().received_input);
  EXPECT_EQ(f.finds, 1);

  // The model may withhold typing from the shell: the keys are the editor's then.
  {
    std::lock_guard guard(f.model->lock());
    f.model->set_withholds_typed_input(true);
  }
  f.key("n");
  EXPECT_EQ(f.written(), "");
  EXPECT_EQ(f.updates(), Updates{kKey});
}

TEST(TerminalViewTyping, KeysReachARealBashThroughThePtyController) {
  const auto bash = test::installed_shell(ShellType::Bash);
  if (!bash) GTEST_SKIP() << "bash is not installed";
  test::TempHome home;
  TypingFixture f;
  f.attach_shell(test::spawn_real_shell(*bash, ShellType::Bash, home.path()));
  // The shell's first output starts the active block; its keys are the shell's 50 ms later.
  ASSERT_TRUE(f.wait_for([&] { return !f.screen_text().empty() && f.screen_text() != "\n"; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  f.key("echo typed-$((6*7))\r");
  EXPECT_EQ(f.updates(), Updates{kWrite});
  EXPECT_TRUE(f.wait_for([&] { return f.screen_text().find("typed-42") != std::string::npos; })) << f.screen_text();
  std::lock_guard guard(f.model->lock());
  EXPECT_TRUE(f.active().received_input);
}

TEST(TerminalViewTyping, AFreshBlockWaitsFiftyMillisecondsBeforeTakingKeys) {
  TypingFixture f;
  f.feed("$ ");  // the shell's first output starts the block
  f.key("a");
  EXPECT_EQ(f.written(), "");
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  f.key("a");
  EXPECT_EQ(f.written(), "a");
  EXPECT_TRUE(f.active().long_running());
}

TEST(TerminalViewTyping, TextAtThePromptGoesToTheInputEditor) {
  TypingFixture f;
  f.at_prompt();
  f.type("ls -la");
  EXPECT_EQ(f.input_buffer(), "ls -la");
  EXPECT_EQ(f.updates(), (Updates{kKey, kTyped}));
  EXPECT_EQ(f.written(), "");

  // Suppressed editor steps: the text still reaches the editor.
  f.t.update([&](AppContext& cx) {
    cx.update_view(*f.view, [](TerminalView& v, ViewContext&) { v.set_editor_steps_suppressed(true); });
  });
  f.type("pwd");
  EXPECT_EQ(f.input_buffer(), "pwd");
  EXPECT_EQ(f.updates(), Updates{kTyped});
  EXPECT_EQ(f.finds, 1);
}

TEST(TerminalViewTyping, TextWhileACommandRunsIsTypeaheadForTheShell) {
  TypingFixture f;
  f.at_prompt();
  f.running("sleep 10");
  f.type("echo é\r");
  EXPECT_EQ(f.written(), "echo é\r");
  EXPECT_EQ(f.input_buffer(), "");
  EXPECT_EQ(f.updates(), Updates{kWrite});
  // The shell will echo it at its next prompt: the list awaits that echo.
  EXPECT_TRUE(f.list->early_output().expects_echo());

  // On the alternate screen the program reads the keys itself: nothing is awaited as echo.
  f.list->early_output().clear_typed();
  f.feed("\x1b[?1049h");
  f.type("q");
  EXPECT_EQ(f.written(), "q");
  EXPECT_FALSE(f.list->early_output().expects_echo());
}

TEST(TerminalViewTyping, WithoutASessionOnlyAnExecutorViewerTypesIntoAShell) {
  const bool was = kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::ViewingSharedSessions);
  kivo_core::features::set_enabled(kivo_core::features::FeatureFlag::ViewingSharedSessions, true);
  struct Case {
    SharedSessionStatus status;
    bool to_sharer;
  };
  for (const Case c : {Case{SharedSessionStatus::ActiveExecutor, true}, Case{SharedSessionStatus::ActiveReader, false},
                       Case{SharedSessionStatus::NotShared, false}}) {
    TypingFixture f(c.status);
    f.has_session = false;
    f.running("top");
    f.type("q");
    EXPECT_EQ(f.sent_to_sharer(), c.to_sharer ? "q" : "") << static_cast<int>(c.status);
    EXPECT_EQ(f.input_buffer(), c.to_sharer ? "" : "q") << static_cast<int>(c.status);
    // The sharer's shell is not ours: nothing goes to the local pty.
    EXPECT_EQ(f.written(), "") << static_cast<int>(c.status);
  }
  kivo_core::features::set_enabled(kivo_core::features::FeatureFlag::ViewingSharedSessions, was);
}

}  // namespace
}  // namespace kivo::terminal::view
