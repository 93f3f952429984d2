// The sharer's side of a shared session in the manager of a real bash session: its status through
// the server's replies, the toasts, and what a late reply cannot undo. The network task is a
// stand-in that hands its channels to the test.
#include <gtest/gtest.h>

#include <mutex>

#include "features/feature_flag.h"
#include "settings/register_all.h"
#include "settings/session_settings.h"
#include "user_preferences/json_file.h"
#include "user_preferences/registration.h"

#include "manager_session.h"
#include "support/posted_toasts.h"
#include "terminal/long_running.h"
#include "semantic_selection/semantic_selection_model.h"
#include "terminal/view/terminal_view.h"

namespace kivo::terminal::local_tty::testing {
namespace {

namespace sharer = shared_session::sharer;
namespace ev = sharer::sharer_event;
using model::SharedSessionStatus;

// A bash pane together with the test's ends of the sharing channels. start asks the manager to
// share and keeps the config that the network task receives; reply then feeds server events in
// through to_model, and tests read what the sharer sends from from_model. The mutex guards task,
// which the callback fills and the test reads.
struct SharedSession {
  ManagerSession s;
  std::mutex mutex;
  std::optional<sharer::NetworkTaskConfig> task;
  std::optional<::kivo::test::PostedToasts> posted;

  // adjust changes the manager's options, and before_create registers app-wide models such as
  // settings. Without bash the constructor returns early, so a test has to skip before it builds
  // one.
  explicit SharedSession(const std::function<void(TerminalManagerOptions&)>& adjust = {},
                         const std::function<void(AppContext&)>& before_create = {})
      : s(ShellType::Bash, {800, 400}, 14, adjust, before_create) {
    s.t.update([&](kivoui::core::AppContext& cx) { posted.emplace(cx); });
    if (!ManagerSession::program(ShellType::Bash)) return;
    // Waits for the prompt as well as the bootstrap, so that start meets an idle shell. It is an
    // EXPECT because GoogleTest's ASSERT macros cannot be used in a constructor, so a failure here
    // does not end the test.
    EXPECT_TRUE(s.run_until([&] { return s.bootstrapped() && s.read().shell_ready(); }));
  }
  // Shares the last block only. The limit becomes the team's scrollback limit, and a test passes
  // one when it expects the share to be refused.
  void start(std::optional<std::uint64_t> limit = std::nullopt) {
    {
      std::lock_guard lock(mutex);
      // Drops the config of an earlier share. Otherwise the wait below would end at once and reply
      // would write into the old channels.
      task.reset();
    }
    sharer::SharerNetworkDeps deps;
    deps.team_scrollback_limit = limit;
    deps.server_api = std::make_shared<server::ServerApiProvider>("http://127.0.0.1:1");
    deps.auth_state = std::make_shared<server::AuthStateProvider>("anon");
    // Keeps the config and returns without connecting to anything, so server events come solely
    // from reply.
    deps.network_task = [this](sharer::NetworkTaskConfig config) {
      std::lock_guard lock(mutex);
      task.emplace(std::move(config));
    };
    s.t.update([&](kivoui::core::AppContext& cx) {
      cx.update_model(*s.manager, [&](TerminalManager& m, TerminalManager::Context& mc) {
        m.start_sharing(sharer::scrollback_start::LastBlockOnly{}, {}, std::move(deps), mc);
      });
    });
    // With a limit there may never be a task to wait for, so the caller checks the outcome right
    // away.
    if (!limit) {
      s.run_until([&] {
        std::lock_guard lock(mutex);
        return task.has_value();
      });
    }
  }
  // What the server would say, through the network task's channel.
  void reply(sharer::SharerNetworkEvent event) {
    {
      // The lock ends with this block, before the app runs. The network task callback takes the
      // same mutex, which is not recursive, so holding it longer could deadlock. A failed ASSERT
      // leaves reply, not the test that called it.
      std::lock_guard lock(mutex);
      ASSERT_TRUE(task);
      ASSERT_TRUE(task->to_model.send(std::move(event)));
    }
    // Lets the app handle the event before reply returns, so tests can check the status on the
    // next line without waiting.
    s.t.app->run_until_idle();
  }
  void stop(std::optional<shared_session::protocol::EndSessionReason> reason) {
    s.t.update([&](kivoui::core::AppContext& cx) {
      cx.update_model(*s.manager, [&](TerminalManager& m, TerminalManager::Context& mc) { m.stop_sharing(reason, mc); });
    });
  }
  SharedSessionStatus status() { return s.read().shared_session_status(); }
  // Dereferences the pane's sharer network, so it may be called only while a share is pending or
  // live.
  std::optional<shared_session::protocol::ActivePrompt> last_prompt() {
    return s.t.app->read([&](const kivoui::core::AppContext& cx) {
      return cx.read_model(*s.read().sharer_network()).sends().last_active_prompt();
    });
  }
  // Returns a copy of the messages gathered since the fixture was built, not just those of the
  // latest share.
  std::vector<std::string> toasts() { return *posted->messages; }
};

#define SKIP_WITHOUT_BASH() \
  if (!ManagerSession::program(ShellType::Bash)) GTEST_SKIP() << "bash is not installed"

TEST(SharingASession, GoesLiveOnTheServersConfirmationAndALateOneAfterAStopChangesNothing) {
  SKIP_WITHOUT_BASH();
  SharedSession f;
  f.start();
  // Asking to share is not enough to be live: until the server confirms, the status is pending,
  // although the network model already exists.
  EXPECT_EQ(f.status(), SharedSessionStatus::SharePending);
  EXPECT_TRUE(f.s.read().sharer_network());
  f.reply(ev::SessionInitialized{"p1", "s1"});
  EXPECT_EQ(f.status(), SharedSessionStatus::ActiveSharer);

  // The user stops: the server is told, the cell is emptied. The network lives on a moment (as
  // while it delivers what it had queued).
  const auto still_alive = *f.s.read().sharer_network();
  f.stop(shared_session::protocol::EndSessionReason::EndedBySharer);
  // The status and the cell change within the stop itself, with no reply from the server needed.
  EXPECT_EQ(f.status(), SharedSessionStatus::NotShared);
  EXPECT_FALSE(f.s.read().sharer_network());
  {
    std::lock_guard lock(f.mutex);
    // Not sent: the connection was never established; the share still ends on this side.
    EXPECT_FALSE(f.task->from_model.try_recv());
  }
  // A confirmation still on its way must not make the session shared again.
  f.reply(ev::SessionInitialized{"p1", "s1"});
  // The same event made a pending share live above. From NotShared it leads nowhere, which matches
  // what status_after_session_initialized answers for that status.
  EXPECT_EQ(f.status(), SharedSessionStatus::NotShared);
}

TEST(SharingASession, TheSharersOwnActionsStartTheInactivityTimingOver) {
  SKIP_WITHOUT_BASH();
  SharedSession f;
  // Created after bash has bootstrapped but before the share starts, so the share's timers run on
  // the manual clock and a day can pass in one step.
  kivoui::testing::ManualClock clock;
  f.start();
  f.reply(ev::SessionInitialized{"p1", "s1"});
  // Dereferences the timer, so it works only during a share. The check after the stop looks at the
  // optional itself instead.
  const auto stage = [&] {
    return f.s.t.app->read([&](const kivoui::core::AppContext& cx) {
      return cx.read_model(*f.s.read().inactivity_timer()).stage();
    });
  };
  const auto terminal = f.s.read().view();
  // What the window does after the view (or its input's editor) took a key or a click.
  const auto act = [&] {
    // Reports the interaction to the view, as a key or a click would, and then lets the app settle
    // so that the timer has seen it before the stage is read.
    f.s.t.update([&](kivoui::core::AppContext& cx) {
      cx.update_view(terminal, [](view::TerminalView& v, kivoui::core::ViewContext& vcx) { v.on_user_interaction(vcx); });
    });
    f.s.t.app->run_until_idle();
  };
  ASSERT_EQ(stage(), sharer::InactivityStage::WaitingToRevoke);
  // A quiet while takes the viewers' editing rights and waits to ask the sharer.
  clock.advance(std::chrono::hours(24));
  f.s.t.app->run_until_idle();
  // The jump of a whole day moves the timing one stage on, not straight through the warning as
  // well.
  ASSERT_EQ(stage(), sharer::InactivityStage::WaitingToWarn);
  // The sharer acts in the pane: the timing starts over instead of going on to the warning.
  act();
  EXPECT_EQ(stage(), sharer::InactivityStage::WaitingToRevoke);

  f.stop(shared_session::protocol::EndSessionReason::EndedBySharer);
  act();  // after the share nothing is told
  // The stop has removed the timer, so the interaction just before finds nothing to restart and
  // must not bring one back.
  EXPECT_FALSE(f.s.read().inactivity_timer());
}

TEST(SharingASession, FailuresAndServerEndsGoBackToNotSharedWithTheirTexts) {
  SKIP_WITHOUT_BASH();
  SharedSession f;
  f.start();
  // Fails while the share is still pending. The cell has to be emptied as it is after a stop, so
  // that the next start begins afresh.
  f.reply(ev::FailedToInitializeSession{ev::InitializeFailure::UserNotFound, {}});
  EXPECT_EQ(f.status(), SharedSessionStatus::NotShared);
  EXPECT_FALSE(f.s.read().sharer_network());

  // A failed share does not block the next one: the same pane shares again, goes live, and is then
  // ended from the server's side.
  f.start();
  f.reply(ev::SessionInitialized{"p1", "s1"});
  f.reply(ev::SessionTerminated{ev::TerminationReason::ExceededSizeLimit, {}});
  EXPECT_EQ(f.status(), SharedSessionStatus::NotShared);

  // Over the team's limit the share never starts.
  f.start(0);
  EXPECT_EQ(f.status(), SharedSessionStatus::NotShared);
  // One text for each of the three ends, in order. The termination event names no size, so the 100
  // MB in the second text comes from the sharer's own side.
  EXPECT_EQ(f.toasts(), (std::vector<std::string>{"You must be logged in to share sessions.",
                                                  "Session limit (100 MB) exceeded. Please reshare to continue.",
                                                  "Scrollback exceeds limit. Try sharing again without scrollback."}));
}

TEST(SharingASession, ViewersSeeTheShellsOwnPromptOnceTheSharerChoosesIt) {
  SKIP_WITHOUT_BASH();
  // Starts with the shell's own prompt switched off, so that turning the setting on later is a
  // real change.
  SharedSession f([](TerminalManagerOptions& options) { options.honor_ps1 = false; },
                  [](AppContext& cx) {
                    // The preferences are registered before the settings. The file lies in the
                    // home directory, so HOME must be set: getenv gives null otherwise, and a path
                    // cannot be built from that.
                    kivoui_extras::user_preferences::register_user_preferences(
                        std::make_unique<kivoui_extras::user_preferences::JsonFileUserPreferences>(
                            std::filesystem::path(std::getenv("HOME")) / "user_preferences.json"),
                        cx);
                    kivo::settings::register_all(cx);
                  });
  f.start();
  f.reply(ev::SessionInitialized{"p1", "s1"});
  // The connection was never set to Established here. The send path remembers the last prompt even
  // when it cannot send it, and that is what the test reads.
  ASSERT_TRUE(f.last_prompt());
  EXPECT_TRUE(std::holds_alternative<shared_session::protocol::active_prompt::KivoPrompt>(*f.last_prompt()));
  f.s.t.update([](AppContext& cx) {
    using kivo::settings::HonorPS1;
    // The second pair of parentheses keeps the comma between the template arguments from splitting
    // the macro's argument.
    ASSERT_TRUE((kivo_core::settings::set_setting<kivo::settings::SessionSettings, HonorPS1>(cx, true)));
  });
  // The change of setting reaches the send path while the app runs its pending work, so the prompt
  // is read after that.
  f.s.t.app->run_until_idle();
  EXPECT_EQ(f.last_prompt(), shared_session::protocol::ActivePrompt(shared_session::protocol::active_prompt::PS1{}));
}

TEST(SharingASession, AViewersCommandRunsOnlyForAnExecutorAndTheActiveIdleBlock) {
  SKIP_WITHOUT_BASH();
  using kivo_core::features::FeatureFlag;
  using kivo_core::features::Override;
  // The override applies to the whole process, so it must be taken back for the tests that follow.
  kivo_core::features::set_override(FeatureFlag::SharedSessionRealTimeCollabInput, Override::forced_on);
  // Its destructor undoes the override even when an ASSERT leaves the test early. Declared before
  // the fixture, it is destroyed after it, so the feature stays on while the session shuts down.
  struct Reset {
    ~Reset() { kivo_core::features::set_override(FeatureFlag::SharedSessionRealTimeCollabInput, Override::none); }
  } reset;
  SharedSession f;
  f.start();
  f.reply(ev::SessionInitialized{"p0", "s1"});
  const auto network = *f.s.read().sharer_network();
  f.s.t.update([&](kivoui::core::AppContext& cx) {
    cx.update_model(network, [](sharer::SharerNetwork& n, auto&) {
      // No real connection reports this state, so the test sets it by hand. While the path is
      // offline, messages other than ordered events are dropped, and the rejections checked below
      // would never arrive.
      n.sends().set_state(sharer::ConnectionState::Established);
    });
  });
  // Asks for the id anew on each call, since running a command makes another block the active one.
  // An id kept from earlier would be refused as stale.
  const auto active_id = [&] {
    return f.s.locked([](auto&, const model::blocks::BlockList& list) { return list.active_block().id(); });
  };
  // Takes out everything queued since the last call. The comparisons below use the whole list, so
  // they also prove that nothing else was sent.
  const auto sent = [&] {
    std::vector<std::string> out;
    std::lock_guard lock(f.mutex);
    while (auto m = f.task->from_model.try_recv()) out.push_back(*m);
    return out;
  };

  // A reader, and a participant the session does not know, get no command run.
  f.reply(ev::ParticipantRoleChanged{"reader", shared_session::protocol::Role::Reader});
  f.reply(ev::CommandExecutionRequested{"r1", "reader", active_id(), "echo from-reader"});
  f.reply(ev::CommandExecutionRequested{"r2", "stranger", active_id(), "echo from-stranger"});
  // Two requests, one answer: the reader is told why, while the stranger, who has no known role,
  // gets no reply at all.
  EXPECT_EQ(sent(), std::vector<std::string>{
                        R"({"RejectCommandExecutionRequest":{"id":"r1","participant_id":"reader","reason":"InsufficientPermissions"}})"});
  // Another block's command is stale, whoever asks.
  f.reply(ev::ParticipantRoleChanged{"exec", shared_session::protocol::Role::Executor});
  // This participant may run commands and the shell is idle, so the unknown block id alone causes
  // the refusal.
  f.reply(ev::CommandExecutionRequested{"r3", "exec", "no-such-block", "echo stale"});
  EXPECT_EQ(sent(), std::vector<std::string>{
                        R"({"RejectCommandExecutionRequest":{"id":"r3","participant_id":"exec","reason":"StaleBuffer"}})"});
  // An executor's command for the idle active block runs in the shell.
  f.reply(ev::CommandExecutionRequested{"r4", "exec", active_id(), "echo from-exec"});
  // The command runs in a real shell, so its output turns up later and has to be waited for.
  ASSERT_TRUE(f.s.run_until([&] { return f.s.output_of("echo from-exec").has_value(); }));
  EXPECT_NE(f.s.output_of("echo from-exec")->find("from-exec"), std::string::npos);
  // Checked last, once the executor's command has been through the shell, so that a refused
  // command that had run after all would have had time to show up.
  EXPECT_FALSE(f.s.output_of("echo from-reader"));
  EXPECT_FALSE(f.s.output_of("echo from-stranger"));
}

TEST(SharingASession, AViewersBytesReachOnlyARunningProgramAndOnlyFromAnExecutor) {
  SKIP_WITHOUT_BASH();
  using kivo_core::features::FeatureFlag;
  using kivo_core::features::Override;
  kivo_core::features::set_override(FeatureFlag::SharedSessionWriteToLongRunningCommands, Override::forced_on);
  // Takes the override back after the fixture is gone, on an early return too.
  struct Reset {
    ~Reset() { kivo_core::features::set_override(FeatureFlag::SharedSessionWriteToLongRunningCommands, Override::none); }
  } reset;
  SharedSession f;
  f.start();
  f.reply(ev::SessionInitialized{"p0", "s1"});
  const auto network = *f.s.read().sharer_network();
  f.s.t.update([&](kivoui::core::AppContext& cx) {
    cx.update_model(network, [](sharer::SharerNetwork& n, auto&) {
      // Needed for the rejections to go out, as they are not kept for a later resend.
      n.sends().set_state(sharer::ConnectionState::Established);
    });
  });
  const auto sent = [&] {
    std::vector<std::string> out;
    std::lock_guard lock(f.mutex);
    while (auto m = f.task->from_model.try_recv()) out.push_back(*m);
    return out;
  };
  f.reply(ev::ParticipantRoleChanged{"reader", shared_session::protocol::Role::Reader});
  f.reply(ev::ParticipantRoleChanged{"exec", shared_session::protocol::Role::Executor});
  // At the prompt nothing runs that could read the bytes.
  f.reply(ev::WriteToPtyRequested{{"exec", 1}, "idle\n"});
  // The sender is an executor, so the refusal comes from the idle block and not from the role. The
  // request's id comes back with it, so the viewer can match the answer.
  EXPECT_EQ(sent(), std::vector<std::string>{
                        R"({"RejectWriteToPtyRequest":{"id":{"participant_id":"exec","op_no":1},"reason":"StaleBuffer"}})"});

  // read blocks until a full line arrives, so the block stays busy for as long as the test needs.
  // The echo then shows whose line it was.
  f.s.with_manager([](TerminalManager& m) { m.execute_command("read -r line; echo got-$line"); });
  ASSERT_TRUE(f.s.run_until([&] {
    return f.s.locked([](auto&, const model::blocks::BlockList& list) {
      // Having been started is not enough for the active block to count as long-running. Each
      // round of the wait passes the current time afresh.
      return is_long_running(list.active_block(), std::chrono::steady_clock::now());
    });
  }));
  f.reply(ev::WriteToPtyRequested{{"reader", 2}, "reader\n"});
  // Now a program is running, so the same kind of request fails because of the reader's role.
  EXPECT_EQ(sent(), std::vector<std::string>{
                        R"({"RejectWriteToPtyRequest":{"id":{"participant_id":"reader","op_no":2},"reason":"InsufficientPermissions"}})"});
  f.reply(ev::WriteToPtyRequested{{"exec", 3}, "exec\n"});
  ASSERT_TRUE(f.s.run_until([&] { return f.s.output_of("read -r line; echo got-$line").has_value(); }));
  // read takes one line, the first to arrive. Had the reader's bytes got through, the output would
  // say got-reader.
  EXPECT_NE(f.s.output_of("read -r line; echo got-$line")->find("got-exec"), std::string::npos);
}

// The sharer's selection reaches the viewers as it changes: picked blocks by id, then a text
// selection as two block points in the block it lies in.
TEST(SharingASession, TheSharersSelectionGoesToTheViewersAsItChanges) {
  SKIP_WITHOUT_BASH();
  // Selecting text needs the semantic selection model, which is registered here after the
  // preferences.
  SharedSession f({}, [](AppContext& app) {
    kivoui_extras::user_preferences::register_user_preferences(
        std::make_unique<kivoui_extras::user_preferences::JsonFileUserPreferences>(
            std::filesystem::path(std::getenv("HOME")) / "user_preferences.json"),
        app);
    kivoui_extras::semantic_selection::register_semantic_selection(app);
  });
  ASSERT_TRUE(f.s.run("echo one"));
  // printf repeats its format for each argument, so this block has three lines of output: two,
  // three and four. That gives the drag below some height to land in.
  ASSERT_TRUE(f.s.run("printf '%s\\n' two three four"));
  f.start();
  f.reply(ev::SessionInitialized{"p0", "s1"});
  const auto network = *f.s.read().sharer_network();
  const auto view = f.s.read().view();
  f.s.t.update([&](kivoui::core::AppContext& cx) {
    cx.update_model(network, [](sharer::SharerNetwork& n, auto&) { n.sends().set_state(sharer::ConnectionState::Established); });
  });
  // Drains the queue and keeps the selection updates; other messages are taken out too and lost.
  // Parsing runs with exceptions off, so a message that is not JSON gives a discarded value, which
  // contains nothing and is skipped.
  const auto selections = [&] {
    std::vector<nlohmann::json> out;
    std::lock_guard lock(f.mutex);
    while (auto m = f.task->from_model.try_recv()) {
      auto j = nlohmann::json::parse(*m, nullptr, false);
      if (j.contains("UpdateSelection")) out.push_back(j["UpdateSelection"]["selection"]);
    }
    return out;
  };
  // Sends an action through the view's own handler and lets the app settle, so that the resulting
  // update is already queued when selections is called.
  const auto act = [&](view::TerminalAction action) {
    f.s.t.update([&](kivoui::core::AppContext& cx) {
      cx.update_view(view, [&](view::TerminalView& v, kivoui::core::ViewContext& vcx) { v.handle_action(action, vcx); });
    });
    f.s.t.app->run_until_idle();
  };
  // Copies ids and positions out under the lock, so they stay valid after it is released.
  const auto [ids, last, top, bottom] = f.s.locked([](auto&, const model::blocks::BlockList& list) {
    std::vector<std::string> all;
    for (const auto& b : list.blocks()) all.push_back(b.id());
    // The last block is the active one waiting at the prompt, so the finished printf block is the
    // one before it.
    const std::size_t k = list.blocks().size() - 2;  // the printf block
    // The top of the next block serves as the bottom of this one.
    return std::tuple{all, list.blocks()[k].id(), list.heights().block_top(k), list.heights().block_top(k + 1)};
  });
  selections();  // what the share sent on its own start

  act(view::TerminalAction(view::action::SelectAllBlocks{}));
  auto sent = selections();
  // Several updates may have gone out on the way. The last one is the state the viewers end up
  // with, so that is the one checked.
  ASSERT_FALSE(sent.empty());
  ASSERT_TRUE(sent.back().contains("Blocks")) << sent.back().dump();
  // A lower bound: the two commands make two blocks, and the list may hold others from the shell's
  // start.
  EXPECT_GE(sent.back()["Blocks"]["block_ids"].size(), 2u);
  EXPECT_NE(std::find(sent.back()["Blocks"]["block_ids"].begin(), sent.back()["Blocks"]["block_ids"].end(), last),
            sent.back()["Blocks"]["block_ids"].end());

  // A drag over the printf block's output: the picked blocks go, the text's ends go out.
  using Step = view::action::SelectText;
  // The middle of the block lies below its command line, within the three lines of output.
  const double row = top + (bottom - top) / 2;
  // The drag stays on one row, from the left side of column 0 to the right side of column 3, so it
  // covers four cells. It runs forwards, hence is_reversed is false below.
  act(view::TerminalAction(view::action::BlockTextSelect{Step(Step::Phase::Begin, row, 0, Side::Left)}));
  act(view::TerminalAction(view::action::BlockTextSelect{Step(Step::Phase::Update, row, 3, Side::Right)}));
  act(view::TerminalAction(view::action::BlockTextSelect{Step(Step::Phase::End, row, 3, Side::Right)}));
  sent = selections();
  ASSERT_FALSE(sent.empty());
  // Refers into sent, so sent must not be filled again while text is in use.
  const auto& text = sent.back();
  ASSERT_TRUE(text.contains("BlockText")) << text.dump();
  EXPECT_EQ(text["BlockText"]["start"]["block_id"], last);
  EXPECT_EQ(text["BlockText"]["end"]["block_id"], last);
  EXPECT_EQ(text["BlockText"]["is_reversed"], false);
  // Nothing changed: nothing more goes out.
  act(view::TerminalAction(view::action::BlockTextSelect{Step(Step::Phase::End, row, 3, Side::Right)}));
  // The repeated end step gives the same two points as before, so no update is sent for it.
  EXPECT_TRUE(selections().empty());
}

TEST(SharingASession, LimitTexts) {
  using R = ev::TerminationReason;
  // Sizes go up in steps of 1000, not 1024: 1,500,000 bytes read 1.5 MB, 999 stays in bytes, and
  // 2,000,000,000,000 reads 2 TB without a trailing zero.
  EXPECT_EQ(sharer::limit_message(R::ExceededSizeLimit, 1'500'000), "Session limit (1.5 MB) exceeded. Please reshare to continue.");
  EXPECT_EQ(sharer::limit_message(R::ExceededSizeLimit, 999), "Session limit (999 B) exceeded. Please reshare to continue.");
  EXPECT_EQ(sharer::limit_message(R::ExceededSizeLimit, 2'000'000'000'000), "Session limit (2 TB) exceeded. Please reshare to continue.");
  // This reason has nothing to do with size, so the number passed along does not appear in the
  // text.
  EXPECT_EQ(sharer::limit_message(R::InternalServerError, 0), "Something went wrong. Please try sharing again.");
}

}  // namespace
}  // namespace kivo::terminal::local_tty::testing
