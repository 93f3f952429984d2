/*
 * Drives the pty controller, the readiness tracker and the in-band executor without a real shell
 * or clock. In the harness a shell report makes the tracker start a timer, firing it by hand can
 * produce a Ready event, and the controller answers that by writing queued work into a channel the
 * test drains. Tests therefore go in rounds: queue writes, simulate a prompt, compare the bytes
 * sent. Writing a command makes the shell busy again, so a further command needs a further prompt.
 * The executor tests stop at the request channel and feed results and rejections back by hand.
 */
#include "terminal/writeable_pty/pty_controller.h"

#include <gtest/gtest.h>

#include "terminal/event_listener.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/session/command_executor/in_band_command_executor.h"
#include "terminal/model/terminal_model.h"

namespace kivo::terminal::writeable_pty {
namespace {

using model::session::ExecutedExecutorCommandEvent;

// Timers fired by hand: the test is the clock.
struct ManualTimers {
  struct Handle final : TimerHandle {
    std::shared_ptr<std::function<void()>> callback;
    // Empties the function shared with the `running` list instead of removing the entry, so
    // fire_all() still meets it there and skips it.
    void cancel() override { *callback = nullptr; }
  };
  std::vector<std::shared_ptr<std::function<void()>>> running;
  StartTimer starter() {
    // The delay is ignored. The lambda captures `this`, so the ManualTimers object must stay at
    // its address while timers can be started.
    return [this](std::chrono::milliseconds, std::function<void()> callback) {
      auto handle = std::make_unique<Handle>();
      handle->callback = std::make_shared<std::function<void()>>(std::move(callback));
      running.push_back(handle->callback);
      return handle;
    };
  }
  void fire_all() {
    // The list is swapped out first, so a timer started by a callback lands in the new list and
    // waits for the next call. One call is thus one round of waiting, which the echo test counts
    // on.
    auto due = std::exchange(running, {});
    for (auto& callback : due) {
      // Tested just before the call, because an earlier callback in the same round may have
      // cancelled this one.
      if (*callback) (*callback)();
    }
  }
};

// Joins a readiness tracker and a controller to hand-fired timers and a message channel. The
// callbacks capture `this`, so a harness must not be moved after construction.
struct Harness {
  ManualTimers timers;
  // Read again through a callback, so a test can change the shell later; an empty value stands for
  // no registered session.
  std::optional<ShellType> shell = ShellType::Bash;
  bool terminal_echoes = false;
  std::vector<ReadinessEvent> readiness_events;
  std::unique_ptr<InputReadiness> readiness;
  std::unique_ptr<PtyController> controller;
  std::function<void(const CommandExecutionSource&)> before_command;
  int in_band_starts = 0;
  int disconnects = 0;
  sync::Receiver<local_tty::PtyMessage> loop_rx;  // after the members init() sets

  Harness() : loop_rx(init()) {}
  // Runs while loop_rx is being constructed. The tracker is made first because the controller's
  // dependencies hold a raw pointer to it, and its event callback dereferences `controller`, so no
  // shell report may arrive before this function ends.
  sync::Receiver<local_tty::PtyMessage> init() {
    auto [tx, rx] = local_tty::pty_message_channel();
    readiness = std::make_unique<InputReadiness>(
        timers.starter(), [this] { return shell; },
        [this](ReadinessEvent e) {
          // Recorded before it is passed on, since the controller may write a command in response
          // and cause a Busy event inside the same call. The other order would log Busy ahead of
          // Ready.
          readiness_events.push_back(e);
          controller->on_readiness_event(e);
        },
        [this] { return !terminal_echoes; });
    PtyControllerDeps deps(tx);
    deps.readiness = readiness.get();
    deps.before_user_command = [this](const CommandExecutionSource& source) {
      if (before_command) before_command(source);
    };
    deps.start_in_band_output = [this] { ++in_band_starts; };
    deps.tmux_send_keys = [](std::uint32_t pane, std::string_view bytes) {
      return "keys%" + std::to_string(pane) + ":" + std::string(bytes);
    };
    deps.on_disconnected = [this] { ++disconnects; };
    controller = std::make_unique<PtyController>(std::move(deps));
    return std::move(rx);
  }
  // Everything sent to the event loop so far, one string per message.
  std::vector<std::string> sent() {
    std::vector<std::string> out;
    // Drains the channel, so a second call returns just what was sent in between. Messages other
    // than Input are taken out as well, but not returned.
    while (auto message = loop_rx.try_recv()) {
      if (auto* input = std::get_if<local_tty::pty_message::Input>(&*message)) {
        out.emplace_back(local_tty::bytes_view(input->bytes));
      }
    }
    return out;
  }
  // Reports a prompt and runs one round of timers. That is enough for bash with echo off; zsh or
  // an echoing terminal needs more before it is ready.
  void prompt() {
    readiness->on_shell_report(ShellReport::Precmd);
    timers.fire_all();
  }
};

TEST(CommandBytes, PrefixEscapesLineBreaksAndTerminators) {
  struct Case {
    std::string command;
    ShellType shell;
    bool bracketed;
    std::string expected;
  };
  // A "\r\n" pair and a lone "\n" both become one "\r", so "a\r\nb\nc" is sent as a, b and c with
  // single returns between them. ESC is removed from the command, which leaves "[31m" as plain
  // text and also means that a command can't contain the ESC sequence that closes a bracketed
  // paste. For fish, leading spaces stay in front of the paste.
  const Case cases[] = {
      {"", ShellType::Bash, true, "\x10\n"},
      {"a\r\nb\nc", ShellType::Bash, false, "\x10" "a\rb\rc\n"},
      {"ls\npwd", ShellType::PowerShell, false, "\x10ls\rpwd\r"},
      {"  ls", ShellType::Fish, true, "\x10  \x1b[200~ls\x1b[201~ \x7f\n"},
      {"ls", ShellType::Zsh, true, "\x10\x1b[200~ls\x1b[201~\n"},
      {"e\x1b[31mx", ShellType::Zsh, true, "\x10\x1b[200~e[31mx\x1b[201~\n"},
      {"e\x1b[31mx", ShellType::Bash, false, "\x10" "e[31mx\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(command_bytes(c.command, c.shell, c.bracketed), c.expected) << c.command;
  }
}

TEST(PtyController, CommandWaitsForReadinessAndReplacesQueuedWrites) {
  Harness h;
  h.controller->request_shell_completions("git ch", nullptr);
  h.controller->execute_command("ls", ShellType::Bash);
  EXPECT_TRUE(h.sent().empty()) << "the shell is not at a prompt yet";
  EXPECT_EQ(h.controller->pending_write_count(), 1u) << "queued writes are discarded for the command";
  h.prompt();
  // Just the command arrives, without the \x19 byte that a completion request would have sent.
  EXPECT_EQ(h.sent(), (std::vector<std::string>{"\x10ls\n"}));
  EXPECT_FALSE(h.readiness->ready()) << "writing a command marks the shell busy";
  ASSERT_EQ(h.readiness_events, (std::vector<ReadinessEvent>{ReadinessEvent::Ready, ReadinessEvent::Busy}));
}

// Two commands submitted while the shell is still in its prompt hook both run, in order, one per
// prompt: the second does not discard the first.
TEST(PtyController, ACommandSubmittedBehindAQueuedOneRunsAfterIt) {
  Harness h;
  h.controller->execute_command("echo X1", ShellType::Bash);
  h.controller->request_shell_completions("git ch", nullptr);
  h.controller->execute_command("echo Y2", ShellType::Bash);
  EXPECT_EQ(h.controller->pending_write_count(), 2u) << "the completion request is dropped, the commands kept";
  // This prompt releases the first command, whose write marks the shell busy; the second stays
  // queued until the next prompt report.
  h.prompt();
  // The literal is split because a hex escape takes in every hex digit after it, and "e" is one.
  EXPECT_EQ(h.sent(), (std::vector<std::string>{"\x10" "echo X1\n"}));
  h.prompt();
  EXPECT_EQ(h.sent(), (std::vector<std::string>{"\x10" "echo Y2\n"}));
}

// A block list in a shared session's model, as the terminal manager holds them.
struct SharedBlocks {
  SharedBlocks() {
    auto [listener, receivers] = make_event_listener();
    events = std::make_unique<EventListenerReceivers>(std::move(receivers));
    auto owned = std::make_unique<model::blocks::BlockList>(
        model::block::BlockOptions{.size = size},
        model::block::BlockEvents::from_listener(listener, [](model::grid::GridEvent) {}));
    // Taken before `owned` is moved away, since get() would return null afterwards. The pointer is
    // valid only as long as the terminal model keeps the list alive.
    list = owned.get();
    model::TerminalModelOptions options{size};
    options.shared_session_status = model::SharedSessionStatus::ActiveSharer;
    options.ordered_events = ordered.first;
    terminal = std::make_unique<model::TerminalModel>(listener, std::move(options), std::move(owned), list);
  }
  const model::block::Block& active() const { return list->active_block(); }

  model::grid::GridSize size{10, 80, 8, 16};
  // The first half goes into the model and the second stays here, where a test reads the
  // announcements.
  std::pair<model::OrderedEventSender, sync::Receiver<model::OrderedTerminalEvent>> ordered =
      sync::unbounded<model::OrderedTerminalEvent>();
  // Declared before `terminal`, so the receiving ends are destroyed after the model that was built
  // with their listener.
  std::unique_ptr<EventListenerReceivers> events;
  model::blocks::BlockList* list = nullptr;
  std::unique_ptr<model::TerminalModel> terminal;
};

// The source travels with a queued command: only when the command is written does the active
// block start and keep what the source carries.
TEST(PtyController, TheActiveBlockRecordsWhereAWrittenCommandCameFrom) {
  const model::block::AiMetadata ai{"action-1", "conversation-2", "planning", false};
  const model::block::CommandOrigin origin{"git status", true};
  const struct {
    const char* name;
    CommandExecutionSource source;
  } cases[] = {
      {"AI", command_source::Ai{ai}},
      {"shared session", command_source::SharedSession{"participant-7", "block-3"}},
      {"program", command_source::Program{origin}},
      {"user", command_source::User{}},
      {"prompt", command_source::Prompt{}},
  };
  for (const auto& c : cases) {
    // Both fixtures are new for every case, so cached prompt grids, block fields and announcements
    // from one source can't satisfy the checks of the next.
    Harness h;
    SharedBlocks blocks;
    h.before_command = [&](const CommandExecutionSource& source) {
      // The callback changes the model and its block list, so it holds the model's lock for the
      // whole update.
      std::lock_guard guard(blocks.terminal->lock());
      start_user_command_block(*blocks.terminal, *blocks.list, source);
    };
    h.controller->execute_command("ls", ShellType::Bash, c.source);
    EXPECT_FALSE(blocks.list->has_cached_prompt_grids()) << c.name << ": queued, not yet written";
    EXPECT_FALSE(blocks.active().ai_metadata || blocks.active().command_origin) << c.name;
    // Writing the command calls before_command, which starts the block; the checks above show that
    // queuing alone left it untouched.
    h.prompt();
    ASSERT_EQ(h.sent(), (std::vector<std::string>{"\x10ls\n"})) << c.name;
    const model::block::Block& active = blocks.active();
    EXPECT_TRUE(active.header().started()) << c.name;
    EXPECT_TRUE(blocks.list->has_cached_prompt_grids()) << c.name;
    const bool is_ai = std::holds_alternative<command_source::Ai>(c.source);
    // Checked in both directions: the AI source must leave its metadata on the block, and the
    // other sources must leave none.
    ASSERT_EQ(active.ai_metadata.has_value(), is_ai) << c.name;
    if (is_ai) {
      EXPECT_EQ(active.ai_metadata->action_id, "action-1");
      EXPECT_EQ(active.ai_metadata->conversation_id, "conversation-2");
      EXPECT_EQ(active.ai_metadata->conversation_phase, "planning");
    }
    const bool is_program = std::holds_alternative<command_source::Program>(c.source);
    ASSERT_EQ(active.command_origin.has_value(), is_program) << c.name;
    if (is_program) {
      EXPECT_EQ(active.command_origin->text, std::optional<std::string>("git status"));
      EXPECT_TRUE(active.command_origin->hidden);
    }
    // Only a participant's command is announced to the session's viewers, with the first text.
    auto announced = blocks.ordered.second.try_recv();
    if (std::holds_alternative<command_source::SharedSession>(c.source)) {
      ASSERT_TRUE(announced) << c.name;
      const auto* started = std::get_if<model::ordered_event::CommandExecutionStarted>(&*announced);
      ASSERT_NE(started, nullptr);
      EXPECT_EQ(started->command, "participant-7");
    } else {
      EXPECT_FALSE(announced) << c.name;
    }
  }
}

TEST(PtyController, FlushWritesAtMostOneCommandPerPrompt) {
  Harness h;
  auto [rejected_tx, rejected_rx] = sync::unbounded<std::string>();
  h.controller->write_in_band_command("one", ShellType::Bash, "1", rejected_tx);
  h.controller->write_in_band_command("two", ShellType::Bash, "2", rejected_tx);
  h.prompt();
  EXPECT_EQ(h.sent(), (std::vector<std::string>{"\x10one\n"}));
  // Still 1 with "two" in the queue, so the output start is signalled when a command is written
  // and not when it is queued.
  EXPECT_EQ(h.in_band_starts, 1);
  h.prompt();
  EXPECT_EQ(h.sent(), (std::vector<std::string>{"\x10two\n"}));
}

TEST(PtyController, InBandCommandIsRejectedWhileAUserCommandRuns) {
  Harness h;
  h.prompt();
  h.controller->execute_command("sleep 5", ShellType::Bash);
  (void)h.sent();
  auto [rejected_tx, rejected_rx] = sync::unbounded<std::string>();
  h.controller->write_in_band_command("ls", ShellType::Bash, "7", rejected_tx);
  // While a user command runs, an in-band command is not queued for the next prompt: its id comes
  // back on the rejection channel at once, so the requester need not wait for output.
  EXPECT_EQ(rejected_rx.try_recv().value(), "7");
  h.controller->on_terminal_event(controller_event::CommandFinished{false});
  EXPECT_FALSE(h.controller->user_command_running());
}

TEST(PtyController, TmuxStartingBuffersThenWrapsForThePrimaryPane) {
  Harness h;
  h.controller->on_terminal_event(controller_event::StartTmuxControlMode{});
  // Held back because the pane is not known yet. Once pane 3 is reported, these bytes go out
  // first, wrapped for that pane, and later writes are wrapped directly.
  h.controller->write_to_pty(pty_write::Bytes{std::string("ab")});
  EXPECT_TRUE(h.sent().empty());
  h.controller->on_terminal_event(controller_event::TmuxControlModeReady{3});
  // A tmux command is meant for tmux itself, so it is sent as it stands, without the pane
  // wrapping.
  h.controller->on_terminal_event(controller_event::RunTmuxCommand{"list-panes\n"});
  h.controller->write_to_pty(pty_write::Bytes{std::string("c")});
  EXPECT_EQ(h.sent(), (std::vector<std::string>{"keys%3:ab", "list-panes\n", "keys%3:c"}));
  h.controller->on_terminal_event(controller_event::StartTmuxControlMode{});
  h.controller->write_to_pty(pty_write::Bytes{std::string("lost")});
  h.controller->on_terminal_event(controller_event::EndTmuxControlMode{});
  EXPECT_TRUE(h.sent().empty()) << "ending control mode drops what was buffered";
}

TEST(PtyController, CompletionRequestHoldsTheQueueUntilTheShellAsks) {
  Harness h;
  h.prompt();
  (void)h.sent();
  std::optional<std::string> results;
  h.controller->request_shell_completions("git ch", [&](std::optional<std::string> r) { results = r; });
  auto [rejected_tx, rejected_rx] = sync::unbounded<std::string>();
  // The shell was ready, yet this write waits: the completion request has sent its \x19 and keeps
  // the queue closed until the shell asks for the text. Writing the command earlier would put its
  // bytes where the shell expects "git ch".
  h.controller->write_in_band_command("held", ShellType::Bash, "9", rejected_tx);
  EXPECT_EQ(h.sent(), (std::vector<std::string>{"\x19"}));
  h.controller->on_terminal_event(controller_event::SendCompletionsPrompt{});
  // The request's text and its \x04 go first, then the queue opens and the held command follows in
  // the same step.
  EXPECT_EQ(h.sent(), (std::vector<std::string>{"git ch\x04", "\x10held\n"}));
  h.controller->on_terminal_event(controller_event::CompletionsFinished{"checkout"});
  EXPECT_EQ(results, "checkout");
}

TEST(PtyController, WritesAfterTheLoopEndedReportDisconnected) {
  Harness h;
  // With the receiver closed the next send fails, and the controller reports that through
  // on_disconnected.
  h.loop_rx.close();
  h.controller->write_to_pty(pty_write::Bytes{std::string("x")});
  EXPECT_EQ(h.disconnects, 1);
}

TEST(InputReadiness, ZshWaitsForAModeSetAfterThePrompt) {
  Harness h;
  h.shell = ShellType::Zsh;
  h.prompt();
  // For zsh, Precmd and a timer round are not enough; a ModeSet report has to follow, with another
  // round after it.
  EXPECT_FALSE(h.readiness->ready());
  h.readiness->on_shell_report(ShellReport::ModeSet);
  h.timers.fire_all();
  EXPECT_TRUE(h.readiness->ready());
  h.readiness->on_shell_report(ShellReport::Preexec);
  // The shell is already busy, so the repeated report adds no second Busy event.
  h.readiness->on_shell_report(ShellReport::Preexec);
  EXPECT_EQ(h.readiness_events, (std::vector<ReadinessEvent>{ReadinessEvent::Ready, ReadinessEvent::Busy}));
}

TEST(InputReadiness, PreexecBeforeTheDelayCancelsReadiness) {
  Harness h;
  h.readiness->on_shell_report(ShellReport::Precmd);
  // Arrives before the timer fires, so the pending readiness is dropped. No Busy event follows
  // either, as the shell had not been reported ready.
  h.readiness->on_shell_report(ShellReport::Preexec);
  h.timers.fire_all();
  EXPECT_FALSE(h.readiness->ready());
  EXPECT_TRUE(h.readiness_events.empty());
  h.shell.reset();
  h.prompt();
  EXPECT_FALSE(h.readiness->ready()) << "reports without a registered session are ignored";
}

TEST(InputReadiness, WaitsWhileTheTerminalEchoesButNotForever) {
  Harness h;
  h.controller->execute_command("ls", ShellType::Bash);
  h.terminal_echoes = true;  // the prompt hooks still run
  h.prompt();
  // Each round that still finds echo on leads to another wait, so the queued command stays put
  // until echo goes off.
  h.timers.fire_all();
  EXPECT_FALSE(h.readiness->ready());
  EXPECT_TRUE(h.sent().empty()) << "nothing may reach a terminal that would echo it";
  h.terminal_echoes = false;
  h.timers.fire_all();
  EXPECT_EQ(h.sent(), (std::vector<std::string>{command_bytes("ls", ShellType::Bash, false)}));

  // A shell whose terminal always echoes (no line editor) still gets its input in the end.
  h.terminal_echoes = true;
  h.prompt();
  EXPECT_FALSE(h.readiness->ready());
  // prompt() has already used the first wait, so the loop starts at 1 and runs the remaining ones:
  // with a limit of N it fires N - 1 rounds.
  for (int wait = 1; wait < InputReadiness::max_line_editor_waits; ++wait) h.timers.fire_all();
  EXPECT_TRUE(h.readiness->ready());
}

// The in-band executor against the controller: requests, output events, rejection and cancel.
TEST(InBandCommandExecutor, OneCommandInFlightEachGetsItsOwnOutput) {
  Harness h;
  auto [controller_tx, controller_rx] = sync::unbounded<PtyControllerRequest>();
  auto [rejected_tx, rejected_rx] = sync::unbounded<std::string>();
  model::session::InBandCommandExecutor executor(controller_tx, rejected_tx);
  model::session::Shell bash{ShellType::Bash, "5.2", {}, {}};
  auto first = executor.execute_command("echo 'a'", bash, std::nullopt, std::nullopt);
  auto second = executor.execute_command("pwd", bash, std::nullopt, std::nullopt);
  auto request = controller_rx.try_recv();
  ASSERT_TRUE(request);
  EXPECT_FALSE(controller_rx.try_recv()) << "the second waits for the first";
  auto& in_band = std::get<request::InBandCommand>(*request);
  // The command is wrapped in single quotes, and each quote inside it closes the string, adds a
  // double-quoted quote and opens the string again.
  EXPECT_EQ(in_band.command, "kivo_run_generator_command " + in_band.id + " 'echo '\"'\"'a'\"'\"''");
  const std::string first_id = in_band.id;
  executor.on_executed_command(ExecutedExecutorCommandEvent{"other", "x", 0});
  EXPECT_FALSE(first.try_get()) << "output for another id is not this command's";
  executor.on_executed_command(ExecutedExecutorCommandEvent{first_id, "a\n", 0});
  auto result = first.try_get();
  ASSERT_TRUE(result && *result);
  EXPECT_EQ((*result)->output, "a\n");
  // Finishing the first command frees the slot, and the waiting one is sent without a further
  // call.
  auto next = controller_rx.try_recv();
  ASSERT_TRUE(next);
  const auto second_id = std::get<request::InBandCommand>(*next).id;
  EXPECT_NE(second_id, first_id);
  executor.on_rejected_command(second_id);
  auto rejected = second.try_get();
  ASSERT_TRUE(rejected && *rejected);
  // A rejection completes the request with a failed status, so its holder is not left waiting.
  EXPECT_EQ((*rejected)->status, model::session::CommandExitStatus::Failure);
}

TEST(InBandCommandExecutor, DroppedRequestIsWithdrawnAndTheNextOneRuns) {
  auto [controller_tx, controller_rx] = sync::unbounded<PtyControllerRequest>();
  auto [rejected_tx, rejected_rx] = sync::unbounded<std::string>();
  model::session::InBandCommandExecutor executor(controller_tx, rejected_tx);
  model::session::Shell zsh{ShellType::Zsh, {}, {}, {}};
  // Held in an optional so that reset() can destroy the request midway, which is how a caller
  // gives up on it.
  std::optional<model::session::CommandRequest> first = executor.execute_command("one", zsh, {}, {});
  auto second = executor.execute_command("two", zsh, {}, {});
  auto written = std::get<request::InBandCommand>(*controller_rx.try_recv()).id;
  first.reset();
  // The cancellation is sent ahead of the next command and carries the id of the one already
  // written.
  auto cancel = controller_rx.try_recv();
  ASSERT_TRUE(cancel);
  EXPECT_EQ(std::get<request::CancelInBandCommand>(*cancel).id, written);
  auto next = controller_rx.try_recv();
  ASSERT_TRUE(next);
  EXPECT_NE(std::get<request::InBandCommand>(*next).command.find("two"), std::string::npos);
}

TEST(InBandCommandText, QuotesTheCommandForEachShell) {
  struct Case {
    ShellType shell;
    std::string expected;
  };
  const Case cases[] = {
      {ShellType::Fish, " kivo_run_generator_command 5 'it\\'s \\\\'"},
      {ShellType::PowerShell, "Kivo-Run-GeneratorCommand 5 'it''s \\' -ErrorAction Ignore"},
      {ShellType::Zsh, "kivo_run_generator_command 5 'it'\"'\"'s \\'"},
  };
  for (const auto& c : cases) EXPECT_EQ(model::session::in_band_command_text(c.shell, "5", "it's \\"), c.expected);
}

}  // namespace
}  // namespace kivo::terminal::writeable_pty
