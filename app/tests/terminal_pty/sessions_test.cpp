/*
 * Checks which executor a session is given, how Sessions stores sessions and announces their
 * activity, and how LocalCommandExecutor runs a real bash. For in-band commands the test plays the
 * terminal's side: the executor's request arrives on rx, the test sends the output back through
 * Sessions under the same id, and a pump completes the waiting request. Feature flags, the SIGCHLD
 * handler and the channel state belong to the whole process, so the tests that change them put
 * them back.
 */
#include "terminal/model/session/sessions.h"

#include <gtest/gtest.h>

#include <thread>
#include <signal.h>

#include <cerrno>
#include <cstring>

#include "../../../ui/tests/captured_log.h"
#include "channel/state.h"
#include "features/feature_flag.h"
#include "terminal/model/session/command_executor/in_band_command_executor.h"
#include "terminal/model/session/command_executor/local_command_executor.h"
#include "terminal/model/session/command_executor/tmux_executor.h"
#include "terminal/model/session/command_executor/remote_command_executor.h"

namespace kivo::terminal::model::session {
namespace {

// The ssh and tmux fields keep their defaults, and a test that needs them sets them on the
// returned value.
SessionInfo info_for(std::uint64_t id, SessionType type) {
  SessionInfo info;
  info.session_id = SessionId{id};
  info.session_type = type;
  info.shell.shell_type = ShellType::Bash;
  return info;
}

TEST(ChooseExecutor, ByKindOfSessionAndSettings) {
  auto [tx, rx] = sync::unbounded<writeable_pty::PtyControllerRequest>();
  auto local = info_for(1, SessionType::Local);
  // The result is a temporary that owns the executor, so the pointer is only tested for null here
  // and never kept.
  EXPECT_TRUE(dynamic_cast<LocalCommandExecutor*>(choose_executor(local, nullptr, tx, {}).executor.get()));
  // The first setting alone selects the in-band executor. On the next line the second is set too
  // and wins, which leaves the session with an executor that runs nothing.
  EXPECT_TRUE(dynamic_cast<InBandCommandExecutor*>(choose_executor(local, nullptr, tx, {true, false, {}}).executor.get()));
  EXPECT_TRUE(dynamic_cast<NoOpCommandExecutor*>(choose_executor(local, nullptr, tx, {true, true, {}}).executor.get()));
  auto ssh = info_for(2, SessionType::Remote);
  ssh.legacy_ssh = LegacySshSession{"/tmp/socket"};
  // The remote executor is expected with this flag off, so the test forces it instead of relying
  // on its default, and clears it right after the check.
  kivo_core::features::set_override(kivo_core::features::FeatureFlag::InBandGeneratorsForSSH,
                                    kivo_core::features::Override::forced_off);
  EXPECT_TRUE(dynamic_cast<RemoteCommandExecutor*>(choose_executor(ssh, nullptr, tx, {}).executor.get()));
  kivo_core::features::set_override(kivo_core::features::FeatureFlag::InBandGeneratorsForSSH,
                                    kivo_core::features::Override::none);
  auto tmux = info_for(3, SessionType::Remote);
  tmux.tmux_control_mode = true;
  kivo_core::features::set_override(kivo_core::features::FeatureFlag::SSHTmuxWrapper,
                                    kivo_core::features::Override::forced_on);
  EXPECT_TRUE(dynamic_cast<TmuxCommandExecutor*>(choose_executor(tmux, nullptr, tx, {}).executor.get()));
  // The second argument is the session that this one was started from. The same tmux info serves
  // for both, so only the nesting differs from the line above.
  EXPECT_FALSE(dynamic_cast<TmuxCommandExecutor*>(choose_executor(tmux, &tmux, tx, {}).executor.get()))
      << "a tmux session started inside another one gets no second tmux executor";
  kivo_core::features::set_override(kivo_core::features::FeatureFlag::SSHTmuxWrapper, kivo_core::features::Override::none);
}

TEST(Sessions, BootstrapRegistersAndRoutesInBandOutputToItsExecutor) {
  auto [tx, rx] = sync::unbounded<writeable_pty::PtyControllerRequest>();
  // Declared before sessions, since its callbacks hold references to both locals and must not
  // outlive them.
  std::vector<SessionsEvent> events;
  int registered = 0;
  Sessions sessions(tx, SessionsDeps{[&](SessionsEvent e) { events.push_back(std::move(e)); },
                                     [] { return ExecutorSettings{true, false, {}}; },
                                     [&](const auto&, const auto&) { ++registered; }});
  sessions.record_bootstrap_start(SessionId{5});
  sessions.on_bootstrapped(info_for(5, SessionType::Local), std::nullopt, {}, std::nullopt);
  auto session = sessions.get(SessionId{5});
  ASSERT_TRUE(session);
  EXPECT_EQ(registered, 1);
  EXPECT_TRUE(std::holds_alternative<sessions_event::SessionBootstrapped>(events.back()));
  // Only starts the command: the request stays open until output with its id comes back.
  auto request = session->command_executor()->execute_command("ls", session->info().shell, {}, {});
  // try_recv does not wait, so the request must already be in the channel when execute_command
  // returns.
  auto written = rx.try_recv();
  ASSERT_TRUE(written);
  // This id ties the output to the request; without it the answer could not be matched to the
  // waiting command.
  const auto id = std::get<writeable_pty::request::InBandCommand>(*written).id;
  sessions.send_executor_event(SessionId{5}, {id, "file\n", 0});
  // try_get below does not wait for an answer, so the event has to be sent and pumped before it.
  sessions.pump();
  auto result = request.try_get();
  // Two checks: the request has finished, and its result is an output and not an error.
  ASSERT_TRUE(result && *result);
  EXPECT_EQ((*result)->output, "file\n");
  sessions.send_executor_event(SessionId{99}, {id, "dropped", 0});  // unknown session: nothing happens
}

TEST(Sessions, ActivityKeepsTheLatestInstantPerSessionAndIsAnnouncedEachTime) {
  auto [tx, rx] = sync::unbounded<writeable_pty::PtyControllerRequest>();
  std::vector<SessionsEvent> events;
  // The other two callbacks stay empty, as no session is bootstrapped here.
  Sessions sessions(tx, SessionsDeps{[&](SessionsEvent e) { events.push_back(std::move(e)); }, {}, {}});
  EXPECT_FALSE(sessions.latest_activity(SessionId{3}));
  sessions.record_activity(SessionId{3});
  const auto first = sessions.latest_activity(SessionId{3});
  ASSERT_TRUE(first);
  // The check below is strict, so the clock has to move on between the two records.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  sessions.record_activity(SessionId{3});
  ASSERT_TRUE(sessions.latest_activity(SessionId{3}));
  EXPECT_GT(*sessions.latest_activity(SessionId{3}), *first);
  EXPECT_FALSE(sessions.latest_activity(SessionId{4}));
  // One event for each record. The second is announced although the session already had an
  // instant, and the lookups announce nothing.
  ASSERT_EQ(events.size(), 2u);
  for (const auto& event : events) {
    ASSERT_TRUE(std::holds_alternative<sessions_event::ActivityRecorded>(event));
    EXPECT_EQ(std::get<sessions_event::ActivityRecorded>(event).session_id, SessionId{3});
  }
}

TEST(Sessions, TheShellLookupKnowsPowerShellAndLeavesAnUnknownSessionOpen) {
  auto [tx, rx] = sync::unbounded<writeable_pty::PtyControllerRequest>();
  // All callbacks are left empty, and bootstrapping still works without them.
  Sessions sessions(tx, {});
  auto pwsh = info_for(1, SessionType::Local);
  pwsh.shell.shell_type = ShellType::PowerShell;
  sessions.on_bootstrapped(pwsh, std::nullopt, {}, std::nullopt);
  sessions.on_bootstrapped(info_for(2, SessionType::Local), std::nullopt, {}, std::nullopt);
  // Compared as an optional, so that an empty answer cannot pass for false.
  EXPECT_EQ(runs_powershell(sessions, SessionId{1}), std::optional<bool>(true));
  EXPECT_EQ(runs_powershell(sessions, SessionId{2}), std::optional<bool>(false));
  EXPECT_EQ(runs_powershell(sessions, SessionId{3}), std::nullopt) << "unknown is not the same as not PowerShell";
}

TEST(LocalCommandExecutor, RunsTheShellWithoutStartupFilesAndReportsFailureOutput) {
  LocalCommandExecutor executor("/usr/bin/bash", ShellType::Bash);
  Shell bash{ShellType::Bash, {}, {}, {}};
  // FOO comes from the given environment and /usr from the given directory. The output is compared
  // whole, so anything a startup file printed would fail the check.
  auto ok = executor.execute_command("echo $FOO; pwd", bash, "/usr", EnvironmentVariables{{"FOO", "bar"}}).wait();
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->output, "bar\n/usr\n");
  EXPECT_EQ(ok->status, CommandExitStatus::Success);
  // Exit code 3 is still a completed command: the result holds a value with status Failure, and an
  // error is kept for a command whose outcome is unknown. The "out" on standard output is not in
  // the result.
  auto failed = executor.execute_command("echo out; echo err >&2; exit 3", bash, {}, {}).wait();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, CommandExitStatus::Failure);
  EXPECT_EQ(failed->output, "err\n") << "a failure carries standard error";
}

TEST(LocalCommandExecutor, ALostExitStatusFailsAndIsLoggedWithTheCommandOnlyOnInternalChannels) {
  using kivo_core::channel::Channel;
  using kivo_core::channel::ChannelConfig;
  using kivo_core::channel::ChannelState;
  // Called before the first command, so that the capture is in place when its line is logged. The
  // returned value is not needed.
  kivoui::testing::captured_log();
  // With SIGCHLD ignored the system reaps the child itself, so its exit status cannot be collected.
  struct sigaction ignore {}, previous{};
  // The rest of the struct is zeroed by its braces, which gives no flags and an empty mask.
  ignore.sa_handler = SIG_IGN;
  // The earlier handler is saved here and put back below; left ignored, later tests in this
  // process could not collect their children's exit status either.
  ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &previous), 0);
  LocalCommandExecutor executor("/usr/bin/bash", ShellType::Bash);
  const Shell bash{ShellType::Bash, {}, {}, {}};
  const std::string target = "kivo::terminal::model::session::command_executor::local_command_executor: ";

  auto internal = executor.execute_command("echo first", bash, {}, {}).wait();
  ASSERT_FALSE(internal) << "not reported as a success with an empty output";
  // With the child already reaped, waiting for it fails with ECHILD, and the error carries the
  // system's text for that code.
  EXPECT_EQ(internal.error().message, std::strerror(ECHILD));
  // Before the channel is changed below, the log line names the command and the reason.
  EXPECT_TRUE(kivoui::testing::logged(target + "error executing command echo first with error " + std::strerror(ECHILD)));

  ChannelConfig stable;
  stable.channel = Channel::Stable;
  // Replaces the state of the whole process, so it comes after the internal case has run.
  ChannelState::init(stable);
  auto released = executor.execute_command("echo second", bash, {}, {}).wait();
  // Both the channel and the signal handler are restored before the next ASSERT, which could leave
  // the test early.
  ChannelState::init(ChannelConfig{});
  ::sigaction(SIGCHLD, &previous, nullptr);
  ASSERT_FALSE(released);
  EXPECT_TRUE(kivoui::testing::logged(target + "error executing local command"));
  // The command's text must not appear in the log at all, since on this channel it may hold what a
  // user typed.
  EXPECT_FALSE(kivoui::testing::logged("echo second"));
}

}  // namespace
}  // namespace kivo::terminal::model::session
