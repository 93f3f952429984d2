// A pane's session registry with a real bash: the bootstrapped session it holds is the one the
// view and its input work with, commands reach History with their exit codes, and the output of
// an in-band command finds its way back to the executor that wrote it.
#include <gtest/gtest.h>

#include "manager_session.h"
#include "settings/debug.h"
#include "support/settings_store.h"
#include "terminal/history.h"
#include "terminal/model/session/command_executor/in_band_command_executor.h"
#include "terminal/model/session/command_executor/local_command_executor.h"
#include "user_preferences/json_file.h"

namespace kivo::terminal::local_tty::testing {
namespace {

using namespace std::chrono_literals;
using model::session::Session;
using model::session::SessionId;

#define SKIP_WITHOUT_BASH() \
  if (!ManagerSession::program(ShellType::Bash)) GTEST_SKIP() << "bash is not installed"

// The session the pane's view works with, once the shell has bootstrapped and shown its prompt.
std::shared_ptr<const Session> active_session(ManagerSession& s) {
  std::shared_ptr<const Session> record;
  s.run_until([&] {
    record = s.t.app->read([&](const AppContext& cx) {
      return cx.read_view(cx.read_model(*s.manager).view()).active_session(cx);
    });
    return record != nullptr;
  });
  return record;
}

TEST(SessionRegistry, HoldsTheBootstrappedBashThatTheViewAndItsInputWorkWith) {
  SKIP_WITHOUT_BASH();
  ManagerSession s(ShellType::Bash, {800, 400});
  ASSERT_TRUE(s.run_until([&] { return s.bootstrapped(); }));
  const auto record = active_session(s);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->info().shell.shell_type, ShellType::Bash);
  EXPECT_TRUE(record->info().shell.version && !record->info().shell.version->empty());
  // A local shell's helper commands run in a fresh bash of its own, not in the pane's terminal.
  EXPECT_TRUE(dynamic_cast<const model::session::LocalCommandExecutor*>(record->command_executor().get()));
  s.t.app->read([&](const AppContext& cx) {
    const TerminalManager& manager = cx.read_model(*s.manager);
    const view::TerminalView& view = cx.read_view(manager.view());
    // One registry: the view's is the manager's, and it holds that very record.
    EXPECT_EQ(view.sessions().id(), manager.sessions().id());
    EXPECT_EQ(cx.read_model(manager.sessions()).get(record->info().session_id), record);
    // The input completes and decorates from the same record.
    EXPECT_EQ(cx.read_view(view.input()).session_record(cx), record);
    EXPECT_FALSE(view.uses_windows_paths(cx));
  });
}

TEST(SessionRegistry, ACommandGoesIntoHistoryAndItsExitCodeFollowsWhenItFinishes) {
  SKIP_WITHOUT_BASH();
  ManagerSession s(ShellType::Bash, {800, 400}, 14, {}, [](AppContext& cx) { history::register_history(cx); });
  ASSERT_TRUE(s.run_until([&] { return s.bootstrapped(); }));
  const auto record = active_session(s);
  ASSERT_TRUE(record);
  ASSERT_TRUE(s.run("echo hi"));
  ASSERT_TRUE(s.run("false"));
  using Entry = std::pair<std::string, std::optional<std::int32_t>>;
  const auto entries = [&] {
    return s.t.app->read([&](const AppContext& cx) {
      std::vector<Entry> out;
      const auto& h = cx.read_model(cx.get_singleton_model<history::History>());
      const auto visible = h.commands_for_session(record->info().session_id);
      for (const auto* e : visible.value_or(std::vector<const history::HistoryEntry*>{})) {
        if (e->session_id == record->info().session_id) out.emplace_back(e->command, e->exit_code);
      }
      return out;
    });
  };
  const std::vector<Entry> expected{{"echo hi", 0}, {"false", 1}};
  EXPECT_TRUE(s.run_until([&] { return entries() == expected; })) << ::testing::PrintToString(entries());
}

TEST(SessionRegistry, AnInBandCommandsOutputComesBackToTheExecutorThatWroteIt) {
  SKIP_WITHOUT_BASH();
  test::TempHome prefs_home;
  auto store =
      std::make_shared<kivoui_extras::user_preferences::JsonFileUserPreferences>(prefs_home.path() / "prefs.json");
  ASSERT_TRUE(store->write_value("AreInBandGeneratorsForAllSessionsEnabled", "true"));
  ManagerSession s(ShellType::Bash, {800, 400}, 14, {}, [&](AppContext& cx) {
    test_support::install_settings_store(cx, store);
    cx.add_singleton_model<settings::debug::DebugSettings>([&](auto&) { return settings::debug::DebugSettings(cx); });
  });
  ASSERT_TRUE(s.run_until([&] { return s.bootstrapped(); }));
  const auto record = active_session(s);
  ASSERT_TRUE(record);
  ASSERT_TRUE(dynamic_cast<const model::session::InBandCommandExecutor*>(record->command_executor().get()));
  ASSERT_TRUE(s.run_until([&] { return s.read().shell_ready(); }));
  auto request = record->command_executor()->execute_command("echo in-band", record->info().shell, {}, {});
  std::optional<model::session::CommandResult> result;
  ASSERT_TRUE(s.run_until([&] { return (result = request.try_get()).has_value(); }));
  ASSERT_TRUE(*result) << result->error().message;
  EXPECT_EQ((*result)->output, "in-band\n");
  // The shell takes the user's commands again afterwards.
  const auto out = s.run("echo after");
  ASSERT_TRUE(out);
  EXPECT_NE(out->find("after"), std::string::npos);
}

}  // namespace
}  // namespace kivo::terminal::local_tty::testing
