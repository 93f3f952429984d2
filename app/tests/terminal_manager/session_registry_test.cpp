// A pane's session registry with a real bash: the bootstrapped session it holds is the one the
// view and its input work with, commands reach History with their exit codes while the view
// reports each start, end and change of directory once, and the output of an in-band command
// finds its way back to the executor that wrote it.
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

// What the pane's view told its owners, from its first event on.
struct ViewEventLog {
  std::vector<view::TerminalViewEvent> events;
  // While false the shell had not bootstrapped yet when the event came.
  std::vector<bool> after_bootstrap;

  explicit ViewEventLog(ManagerSession& s) {
    s.t.update([&](AppContext& cx) {
      const TerminalManager& manager = cx.read_model(*s.manager);
      const auto view = manager.view();
      // Read directly: the app is busy while its view emits.
      auto* model = &manager.model();
      const model::blocks::BlockList* list = &manager.block_list();
      cx.update_view(view, [&](view::TerminalView&, kivoui::core::ViewContext& vcx) {
        vcx.subscribe_to<view::TerminalView, view::TerminalViewEvent>(
            view.id(), [this, model, list](view::TerminalView&, const view::TerminalViewEvent& e, kivoui::core::ViewContext&) {
              events.push_back(e);
              std::lock_guard guard(model->lock());
              after_bootstrap.push_back(list->bootstrap_stage() == model::BootstrapStage::PostBootstrapPrecmd);
            });
      });
    });
  }
  template <class E>
  std::vector<const E*> all() const {
    std::vector<const E*> out;
    for (const auto& e : events) {
      if (const auto* one = std::get_if<E>(&e)) out.push_back(one);
    }
    return out;
  }
};

TEST(SessionRegistry, ACommandGoesIntoHistoryAndItsExitCodeFollowsWhenItFinishes) {
  SKIP_WITHOUT_BASH();
  ManagerSession s(ShellType::Bash, {800, 400}, 14, {}, [](AppContext& cx) { history::register_history(cx); });
  ViewEventLog log(s);
  ASSERT_TRUE(s.run_until([&] { return s.bootstrapped(); }));
  const auto record = active_session(s);
  ASSERT_TRUE(record);
  // The start-up script's blocks are no command of the user's.
  EXPECT_TRUE(log.all<view::terminal_view_event::BlockFinished>().empty());
  EXPECT_TRUE(log.all<view::terminal_view_event::CommandStarted>().empty());
  ASSERT_TRUE(s.run("echo hi"));
  ASSERT_TRUE(s.run("false"));
  ASSERT_TRUE(s.run("(exit 130)"));
  // Each command: started once, finished once with its exit code and its session; the status
  // runs, then says how it ended (130, an interrupt, counts as success).
  using view::terminal_view_event::CommandStatus;
  ASSERT_TRUE(s.run_until([&] { return log.all<view::terminal_view_event::BlockFinished>().size() >= 3; }));
  const auto finished = log.all<view::terminal_view_event::BlockFinished>();
  ASSERT_EQ(finished.size(), 3u);
  std::vector<std::int32_t> codes;
  for (const auto* f : finished) {
    codes.push_back(f->command->exit_code);
    EXPECT_EQ(f->command->session_id, record->info().session_id.value);
    EXPECT_TRUE(f->command->duration());
  }
  EXPECT_EQ(codes, (std::vector<std::int32_t>{0, 1, 130}));
  EXPECT_EQ(log.all<view::terminal_view_event::CommandStarted>().size(), 3u);
  std::vector<CommandStatus> statuses;
  for (const auto* status : log.all<view::terminal_view_event::LastCommandStatus>()) {
    if (statuses.empty() && status->status != CommandStatus::Executing) continue;  // the start-up's
    statuses.push_back(status->status);
  }
  EXPECT_EQ(statuses, (std::vector<CommandStatus>{CommandStatus::Executing, CommandStatus::Success, CommandStatus::Executing,
                                                   CommandStatus::Failed, CommandStatus::Executing, CommandStatus::Success}));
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
  const std::vector<Entry> expected{{"echo hi", 0}, {"false", 1}, {"(exit 130)", 130}};
  EXPECT_TRUE(s.run_until([&] { return entries() == expected; })) << ::testing::PrintToString(entries());
}

TEST(SessionRegistry, OnlyABootstrappedShellsNewDirectoryCountsAsAChange) {
  SKIP_WITHOUT_BASH();
  ManagerSession s(ShellType::Bash, {800, 400});
  ViewEventLog log(s);
  ASSERT_TRUE(s.run_until([&] { return s.bootstrapped(); }));
  ASSERT_TRUE(s.run("true"));
  // The shell's start-up, home directory included, changed nothing the user did.
  EXPECT_TRUE(log.all<view::terminal_view_event::WorkingDirectoryChanged>().empty());
  ASSERT_TRUE(s.run("cd /usr"));
  ASSERT_TRUE(s.run_until([&] { return !log.all<view::terminal_view_event::WorkingDirectoryChanged>().empty(); }));
  ASSERT_TRUE(s.run("true"));
  EXPECT_EQ(log.all<view::terminal_view_event::WorkingDirectoryChanged>().size(), 1u);
  for (std::size_t i = 0; i < log.events.size(); ++i) {
    if (std::holds_alternative<view::terminal_view_event::WorkingDirectoryChanged>(log.events[i])) {
      EXPECT_TRUE(log.after_bootstrap[i]);
    }
  }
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
