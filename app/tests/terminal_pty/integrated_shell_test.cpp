// Real bash and zsh with the shell integration, wired the way a terminal pane wires them: the
// event loop and processor over the terminal model, the PTY controller, the input-readiness
// model and an in-band executor, with this test playing the UI thread.
#include <atomic>
#include <chrono>
#include <deque>

#include <gtest/gtest.h>

#include "support/pty_taps.h"
#include "support/real_shell.h"
#include "terminal/bootstrap/init_script.h"
#include "terminal/event_listener.h"
#include "terminal/local_tty/processor_sink.h"
#include "terminal/model/grid/grid_handler.h"
#include "terminal/model/session/command_executor/in_band_command_executor.h"
#include "terminal/model/terminal_model.h"
#include "terminal/writeable_pty/pane_input.h"
#include "terminal/model/block/serialized_block.h"

namespace kivo::terminal {
namespace {

using kivo::terminal::model::block::encode_hex;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Block-list hook side that only keeps the bootstrap stage.
struct StageHooks final : model::BlockListHooks {
  model::BootstrapStage stage = model::BootstrapStage::KivoInput;
  model::CommandType command_finished(const model::ansi::CommandFinishedValue&) override {
    return model::CommandType::User;
  }
  void precmd(const model::ansi::PrecmdValue&) override {}
  void preexec(const model::ansi::PreexecValue&) override {}
  void clear_gap() override {}
  // On the loop's thread.
  void input_buffer(const model::ansi::InputBufferValue&) override { ++input_reports; }
  model::BootstrapStage bootstrap_stage() const override { return stage; }
  void set_bootstrap_stage(model::BootstrapStage s) override { stage = s; }
  void start_new_shell_block() override {}
  std::string active_block_command() const override { return {}; }
  void resize(model::grid::GridSize) override {}
  model::grid::GridHandler& receiving_grid() override { return *grid; }
  model::grid::GridHandler* grid = nullptr;  // the model's own block-list grid
  std::atomic<int> input_reports = 0;
};

// Keeps the raw bytes beside handing them to the real processor.
using test::RawTap;
using test::UiTimers;

class IntegratedShell {
 public:
  explicit IntegratedShell(ShellType shell) : shell_(shell) {
    auto [listener, receivers] = make_event_listener();
    events_ = std::make_unique<sync::Receiver<model::TerminalEvent>>(std::move(receivers.events));
    wakeups_ = std::make_unique<sync::Receiver<Wakeup>>(std::move(receivers.wakeups));
    model::TerminalModelOptions options;
    options.size = {24, 100, 8, 16};
    auto grid = std::make_unique<model::grid::GridHandler>(options.size, 1000, [](model::grid::GridEvent) {}, false,
                                                           true, true);
    hooks_.grid = grid.get();
    model_ = std::make_unique<model::TerminalModel>(listener, options, std::move(grid), &hooks_);

    auto pty = test::spawn_real_shell(*test::installed_shell(shell), shell, home_.path());
    auto echo_probe = pty.echo_probe();
    auto [tx, rx] = local_tty::pty_message_channel();
    local_tty::ProcessorSinkParts parts{&model_->lock(), model_.get(), [](auto) {}, [] {}};
    local_tty::PtyEventLoop loop(std::make_unique<RawTap>(std::move(parts), raw_, raw_mutex_), std::move(pty), std::move(rx));
    loop_.emplace(tx, local_tty::PtyEventLoop::spawn(std::move(loop)));

    writeable_pty::PtyControllerDeps deps(tx);
    deps.current_session = [this] { return session_; };
    deps.bootstrap_script = [](ShellType s) { return bootstrap::load_script_asset(s); };
    pane_ = writeable_pty::create_pty_controller(
        std::move(deps), timers_.starter(),
        [this]() -> std::optional<ShellType> {
          if (!session_) return std::nullopt;
          return session_->info().shell.shell_type;
        },
        [echo_probe] { return writeable_pty::line_editor_reads(echo_probe.get()); },
        [this](writeable_pty::ReadinessEvent e) {
          if (e == writeable_pty::ReadinessEvent::Ready) pending_at_ready.push_back(controller().pending_write_count());
        });
    auto [request_tx, request_rx] = sync::unbounded<writeable_pty::PtyControllerRequest>();
    requests_ = std::make_unique<sync::Receiver<writeable_pty::PtyControllerRequest>>(std::move(request_rx));
    auto [rejected_tx, rejected_rx] = sync::unbounded<std::string>();
    rejected_ = std::make_unique<sync::Receiver<std::string>>(std::move(rejected_rx));
    executor_ = std::make_shared<model::session::InBandCommandExecutor>(request_tx, rejected_tx);
    // zsh gets its init snippet typed in, as the terminal manager does.
    if (auto init = test::typed_init(shell); !init.empty()) pane_.controller->write_to_pty(writeable_pty::pty_write::Bytes{init});
  }

  ~IntegratedShell() { loop_.reset(); }

  // Plays the UI thread until `done` holds or the timeout passes.
  bool pump_until(const std::function<bool()>& done, std::chrono::seconds timeout = 20s) {
    auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      if (done()) return true;
      while (auto request = requests_->try_recv()) pane_.controller->on_request(std::move(*request));
      while (auto id = rejected_->try_recv()) executor_->on_rejected_command(*id);
      if (auto event = events_->recv_for(5ms)) handle(std::move(*event));
      timers_.run_due();
    }
    return done();
  }

  std::string raw() {
    std::lock_guard lock(*raw_mutex_);
    return *raw_;
  }

  writeable_pty::PtyController& controller() { return *pane_.controller; }
  model::session::InBandCommandExecutor& executor() { return *executor_; }
  const std::shared_ptr<const model::session::Session>& session() const { return session_; }
  int input_reports() const { return hooks_.input_reports; }
  bool ready() const { return pane_.readiness->ready(); }
  std::vector<std::size_t> pending_at_ready;
  int prompts = 0;

 private:
  void handle(model::TerminalEvent event) {
    auto* handler = std::get_if<model::terminal_event::Handler>(&event);
    if (!handler) return;
    namespace he = model::handler_event;
    std::visit(
        [&](auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, he::InitShell>) {
            pane_.controller->on_terminal_event(writeable_pty::controller_event::InitShell{*e.pending_session_info});
          } else if constexpr (std::is_same_v<E, he::Bootstrapped>) {
            session_ = std::make_shared<model::session::Session>(*e.event.session_info, executor_);
            pane_.controller->on_terminal_event(writeable_pty::controller_event::Bootstrapped{e.event.is_subshell});
          } else if constexpr (std::is_same_v<E, he::Precmd>) {
            ++prompts;
            pane_.readiness->on_shell_report(writeable_pty::ShellReport::Precmd);
          } else if constexpr (std::is_same_v<E, he::Preexec>) {
            pane_.readiness->on_shell_report(writeable_pty::ShellReport::Preexec);
          } else if constexpr (std::is_same_v<E, he::SetMode>) {
            pane_.readiness->on_shell_report(writeable_pty::ShellReport::ModeSet);
          } else if constexpr (std::is_same_v<E, he::CommandFinished>) {
            pane_.controller->on_terminal_event(
                writeable_pty::controller_event::CommandFinished{e.command_type == model::CommandType::InBandCommand});
          }
        },
        handler->event);
  }

  ShellType shell_;
  test::TempHome home_;
  StageHooks hooks_;
  std::shared_ptr<std::string> raw_ = std::make_shared<std::string>();
  std::shared_ptr<std::mutex> raw_mutex_ = std::make_shared<std::mutex>();
  std::unique_ptr<sync::Receiver<model::TerminalEvent>> events_;
  std::unique_ptr<sync::Receiver<Wakeup>> wakeups_;
  std::unique_ptr<model::TerminalModel> model_;
  UiTimers timers_;
  writeable_pty::PaneInput pane_;
  std::unique_ptr<sync::Receiver<writeable_pty::PtyControllerRequest>> requests_;
  std::unique_ptr<sync::Receiver<std::string>> rejected_;
  std::shared_ptr<model::session::InBandCommandExecutor> executor_;
  std::shared_ptr<const model::session::Session> session_;
  std::optional<local_tty::PtyEventLoopHandle> loop_;
};

class IntegratedShellTest : public ::testing::TestWithParam<ShellType> {};

TEST_P(IntegratedShellTest, CommandIsWrittenOnlyOnceTheShellIsReadyAndAGeneratorRuns) {
  if (!test::installed_shell(GetParam())) GTEST_SKIP();
  IntegratedShell shell(GetParam());
  // Issued before the shell has even bootstrapped: it must wait in the queue.
  shell.controller().execute_command("echo user-$((6*7))", GetParam());
  EXPECT_EQ(shell.controller().pending_write_count(), 1u);
  ASSERT_TRUE(shell.pump_until([&] { return shell.raw().find("user-42") != std::string::npos; }))
      << "bootstrapped=" << (shell.session() != nullptr) << " prompts=" << shell.prompts << "\n" << shell.raw();
  ASSERT_FALSE(shell.pending_at_ready.empty());
  EXPECT_EQ(shell.pending_at_ready.front(), 1u) << "the command was still queued when the shell became ready";
  ASSERT_TRUE(shell.session());
  EXPECT_EQ(shell.session()->info().shell.shell_type, GetParam());

  // The user command finishes; then an in-band generator is written and its framed output
  // (id, output, exit code; hex-encoded by the integration) comes back.
  shell.controller().on_terminal_event(writeable_pty::controller_event::CommandFinished{false});
  auto request = shell.executor().execute_command("echo gen-output", shell.session()->info().shell, {}, {});
  ASSERT_TRUE(shell.pump_until([&] {
    auto raw = shell.raw();
    auto at = raw.find(encode_hex("gen-output"));
    return at != std::string::npos;
  })) << shell.raw();
}

// The shell reports its prompt before the user's own prompt hooks run; the request for what was
// typed ahead goes out only once the line editor reads the terminal, so the terminal never echoes
// it into the output.
TEST(IntegratedBash, TheInputReportRequestWaitsForTheLineEditorBehindSlowPromptHooks) {
  if (!test::installed_shell(ShellType::Bash)) GTEST_SKIP();
  IntegratedShell shell(ShellType::Bash);
  ASSERT_TRUE(shell.pump_until([&] { return shell.session() && shell.input_reports() > 0; })) << shell.raw();
  shell.controller().execute_command("kivo_slow_hook() { sleep 0.5; }; precmd_functions+=(kivo_slow_hook); echo armed",
                                     ShellType::Bash);
  const int before = shell.input_reports();
  ASSERT_TRUE(shell.pump_until([&] { return shell.input_reports() > before; })) << shell.raw();
  // A second prompt behind the slow hook, after a command that prints nothing.
  shell.controller().execute_command("true", ShellType::Bash);
  const int second = shell.input_reports();
  ASSERT_TRUE(shell.pump_until([&] { return shell.input_reports() > second; })) << shell.raw();
  const std::string raw = shell.raw();
  EXPECT_EQ(raw.find("^[i"), std::string::npos) << raw;
}

INSTANTIATE_TEST_SUITE_P(BashAndZsh, IntegratedShellTest, ::testing::Values(ShellType::Bash, ShellType::Zsh),
                         [](const auto& info) { return std::string(short_name(info.param)); });

class EveryShell : public ::testing::TestWithParam<ShellType> {};

// Keys typed while a command runs reach the shell once it is back: a whole line it runs itself,
// a part of one it holds in its line editor. Either way its prompt makes it ready again.
TEST_P(EveryShell, ThePromptAfterKeysTypedAheadMakesTheShellReadyAgain) {
  if (!test::installed_shell(GetParam())) GTEST_SKIP();
  IntegratedShell shell(GetParam());
  ASSERT_TRUE(shell.pump_until([&] { return shell.session() && !shell.pending_at_ready.empty(); })) << shell.raw();
  for (const std::string typed : {"echo ahead\r", "echo part", "\r", "echo two\recho three\r"}) {
    const int prompts = shell.prompts;
    shell.controller().execute_command("sleep 0.3", GetParam());
    ASSERT_TRUE(shell.pump_until([&] { return shell.raw().find("sleep 0.3") != std::string::npos; }));
    shell.controller().write_to_pty(writeable_pty::pty_write::Bytes{typed});
    ASSERT_TRUE(shell.pump_until([&] { return shell.prompts > prompts; }, 10s)) << typed << "\n" << shell.raw();
    // The shell is ready once its line editor reads, after any command typed ahead.
    EXPECT_TRUE(shell.pump_until([&] { return shell.ready(); }, 3s))
        << ::testing::PrintToString(typed) << "\n" << shell.raw();
  }
}

INSTANTIATE_TEST_SUITE_P(Shells, EveryShell, ::testing::Values(ShellType::Bash, ShellType::Zsh, ShellType::Fish),
                         [](const auto& info) { return std::string(short_name(info.param)); });

}  // namespace
}  // namespace kivo::terminal
