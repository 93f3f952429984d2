// The terminal view's children, and how it follows its session: terminal-model events through
// the relay, throttled wake-ups, the agent's command requests and restored AI blocks.
#include <gtest/gtest.h>

#include <thread>

#include "../../../ui/tests/captured_log.h"
#include "system/info/system_info.h"
#include "view_session.h"

namespace kivo::terminal::view {
namespace {

using model::block::BlockState;
using terminal_view_event::CommandStatus;
using testing::AppContext;
using testing::SharedSessionStatus;
using testing::ViewContext;
using testing::ViewHandle;
using testing::ViewSession;
namespace te = model::terminal_event;

TEST(TerminalViewChildren, AreCreatedOnceInTheirFixedOrder) {
  ViewSession f;
  const std::vector<std::string> expected{
      "AIWorkingDirectoryModel", "GetRelevantFilesController", "BlocklistAIActionModel", "BlocklistAIController",
      "TerminalFindModel", "Input", "Find", "BlockFilterEditor", "Menu", "IncompatibleConfigurationBanner",
      "CompletionsNotWorkingBanner", "Banner", "Banner", "Menu", "PaneConfiguration", "InlineAIController",
      "InlineAI", "BlockAISummaryModel", "BlockAISummaryBanner", "SSH File Upload", "AgentModeHomepage"};
  EXPECT_EQ(f.read_view([](const TerminalView& v, const AppContext&) { return v.children(); }), expected);
  // Without drag and drop the upload view still exists; nothing it emits reaches the view.
  f.read_view([](const TerminalView& v, const AppContext& cx) {
    ASSERT_TRUE(v.file_upload_view());
    EXPECT_EQ(cx.read_view(*v.file_upload_view()).ui_name(), "SSH File Upload");
  });
}

TEST(TerminalViewChildren, ThePaneTitleIsTheSessionsOrTheShellsName) {
  {
    ViewSession f;  // no title yet, no shell: the creator's default
    EXPECT_EQ(f.read_view([](const TerminalView& v, const AppContext& cx) {
      return cx.read_model(v.pane_configuration()).title();
    }), "");
  }
  ViewSession f;
  f.feed("\x1b]0;before\x07");
  // A view built over a session that has its title copies it.
  std::optional<ViewHandle<TerminalView>> second;
  TerminalSession session{.model = f.model.get(), .block_list = f.list};
  f.t.update([&](AppContext& cx) {
    second = cx.add_view<TerminalView>(f.window, [&](ViewContext& vc) {
      return TerminalView(TerminalViewOptions{.session = session, .default_title = "bash"}, vc);
    });
  });
  EXPECT_EQ(f.t.app->read([&](const AppContext& cx) {
    return cx.read_model(cx.read_view(*second).pane_configuration()).title();
  }), "before");

  // Only a changed title is announced.
  auto pane = f.read_view([](const TerminalView& v, const AppContext&) { return v.pane_configuration(); });
  struct Listener {};
  int changes = 0;
  std::optional<kivoui::core::ModelHandle<Listener>> kept;
  f.t.update([&](AppContext& cx) {
    auto listener = cx.add_model<Listener>([&](kivoui::core::ModelContext<Listener>& mcx) {
      mcx.subscribe<PaneConfigurationEvent>(pane, [&](Listener&, PaneConfigurationEvent, auto&) { ++changes; });
      return Listener{};
    });
    kept = listener;
  });
  f.relay(te::Title{"T"});
  f.relay(te::Title{"T"});
  f.relay(te::Title{"U"});
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(f.t.app->read([&](const AppContext& cx) { return cx.read_model(pane).title(); }), "U");
}

// A command that ran and finished with `exit_code`, as the shell's hooks leave it.
std::string finish_command(ViewSession& f, std::string_view command, std::int32_t exit_code) {
  f.running(command);
  std::lock_guard guard(f.model->lock());
  const std::string id = f.list->active_block().id();
  f.list->command_finished({exit_code, "next-" + std::string(command)});
  f.list->precmd({.pwd = "/home/me"});
  return id;
}

TEST(TerminalViewSessionEvents, AFinishedCommandSetsTheLastCommandStatus) {
  struct Case {
    std::int32_t exit_code;
    CommandStatus status;
  };
  for (const Case& c : {Case{0, CommandStatus::Success}, Case{1, CommandStatus::Failed}, Case{130, CommandStatus::Success},
                        Case{141, CommandStatus::Success}, Case{2, CommandStatus::Failed}}) {
    SCOPED_TRACE(c.exit_code);
    ViewSession f;
    f.at_prompt();
    std::vector<TerminalViewEvent> emitted;
    f.t.update([&](AppContext& cx) {
      cx.update_view(*f.view, [&](TerminalView&, ViewContext& vcx) {
        vcx.subscribe_to<TerminalView, TerminalViewEvent>(
            f.view->id(), [&](TerminalView&, const TerminalViewEvent& e, ViewContext&) { emitted.push_back(e); });
      });
    });
    const std::string id = finish_command(f, "run", c.exit_code);
    f.relay(te::AfterBlockCompleted{.block_id = id, .command = "run", .exit_code = c.exit_code});
    EXPECT_EQ(f.read_view([](const TerminalView& v, const AppContext&) { return v.last_command_status(); }), c.status);
    ASSERT_EQ(emitted.size(), 1u);
    EXPECT_EQ(std::get<terminal_view_event::LastCommandStatus>(emitted[0]).status, c.status);
  }
}

TEST(TerminalViewSessionEvents, AFinishedBlockCountsOnceForTheSystemReport) {
  ViewSession f;
  f.t.update([](AppContext& cx) { system::info::register_system_info(cx); });
  f.at_prompt();
  const auto counted = [&] {
    return f.t.app->read([](const AppContext& cx) {
      return cx.read_model(cx.get_singleton_model<system::info::SystemInfo>()).report_counter;
    });
  };
  const std::string id = finish_command(f, "true", 0);
  f.relay(te::AfterBlockCompleted{.block_id = id, .command = "true"});
  f.relay(te::AfterBlockCompleted{.block_id = id, .command = "true"});  // the same block again
  EXPECT_EQ(counted(), 1u);
  const std::string next = finish_command(f, "false", 1);
  f.relay(te::AfterBlockCompleted{.block_id = next, .command = "false", .exit_code = 1});
  EXPECT_EQ(counted(), 2u);
}

TEST(TerminalViewSessionEvents, ExitLeavesTheInputReadOnlyButSettable) {
  ViewSession f;
  f.relay(te::Exit{});
  f.t.update([&](AppContext& cx) {
    auto input = cx.read_view(*f.view).input();
    EXPECT_FALSE(cx.read_view(input).editable());
    cx.update_view(input, [](Input& in, ViewContext& icx) { in.set_buffer_text("kept", icx); });
  });
  EXPECT_EQ(f.input_buffer(), "kept");
}

// The shell's typeahead goes into the input without the model's lock held: the input's own
// steps take it.
TEST(TerminalViewSessionEvents, TypeaheadReachesTheInputWithoutTheModelLockHeld) {
  ViewSession f;
  f.at_prompt();
  f.running("sleep 2");
  f.key("ab");  // keys typed while the command runs go to the shell
  bool lock_free = false;
  int observed = 0;
  f.t.update([&](AppContext& cx) {
    cx.update_view(cx.read_view(*f.view).input(), [&](Input& in, ViewContext&) {
      in.set_text_observer([&](const std::string&, AppContext&) {
        ++observed;
        lock_free = f.model->lock().try_lock();
        if (lock_free) f.model->lock().unlock();
      });
    });
  });
  {
    std::lock_guard guard(f.model->lock());
    f.list->command_finished({0, "after-sleep"});
    f.list->precmd({.pwd = "/home/me"});
    f.list->early_output().set_mode(model::blocks::TypeaheadMode::ShellReported);
    f.list->early_output().set_reported_buffer("ab");
  }
  f.relay(te::Typeahead{});
  f.relay(te::Typeahead{});  // the same report twice stands once
  EXPECT_EQ(f.input_buffer(), "ab");
  EXPECT_GE(observed, 1);
  EXPECT_TRUE(lock_free);
}

// Any program can print the report a subshell gives of its name; only the answer to the
// detection line the view typed brings the init script, and only once.
TEST(TerminalViewSessionEvents, OnlyTheAnswerToItsOwnDetectionLineTypesTheSubshellScript) {
  kivoui::testing::captured_log();
  ViewSession f;
  f.at_prompt();
  f.running("cat notes.txt");
  const te::InitSubshell report{{.shell = "bash", .uname = "Linux"}};
  f.relay(report);
  EXPECT_EQ(f.written(), "");
  EXPECT_TRUE(kivoui::testing::logged("kivo::terminal::view: Ignored a subshell report that no detection line asked for"));

  f.dispatch(TerminalAction(action::TriggerSubshellBootstrap{}));
  EXPECT_NE(f.written().find("InitSubshell"), std::string::npos);  // the detection line
  f.relay(report);
  EXPECT_NE(f.written().find("KIVO_BOOTSTRAPPED"), std::string::npos);  // the init script
  f.relay(report);
  EXPECT_EQ(f.written(), "");

  // The command that started the subshell ended before it answered: the answer is stale.
  f.dispatch(TerminalAction(action::TriggerSubshellBootstrap{}));
  (void)f.written();
  f.relay(te::AfterBlockCompleted{.block_id = "ended", .command = "cat notes.txt"});
  f.relay(report);
  EXPECT_EQ(f.written(), "");
}

// Integrating a subshell types two lines into it; once the subshell reports itself, the block
// of the command that started it keeps its output and the subshell's prompt but not their echo.
TEST(TerminalViewSessionEvents, TheLinesTypedToIntegrateASubshellLeaveNoEchoInItsBlock) {
  ViewSession f;
  f.at_prompt();
  f.running("bash");
  // The line editor echoes what is typed, and the line feed after it.
  const auto echo = [&](std::string typed) {
    std::erase(typed, '\r');
    f.feed(typed + "\r\n");
  };
  f.feed("sub$ ");
  f.dispatch(TerminalAction(action::TriggerSubshellBootstrap{}));
  echo(f.written());
  f.feed("sub$ ");
  f.relay(te::InitSubshell{{.shell = "bash", .uname = "Linux"}});
  const std::string script = f.written();
  ASSERT_NE(script.find("KIVO_BOOTSTRAPPED"), std::string::npos);
  echo(script);
  f.feed("\x1b]9278;f;{\"hook\":\"InitShell\",\"value\":{\"session_id\":7,\"shell\":\"bash\",\"is_subshell\":true}}\x07");

  std::lock_guard guard(f.model->lock());
  const auto& blocks = f.list->blocks();
  const auto started = std::ranges::find_if(blocks, [](const auto& b) { return b.command_text() == "bash"; });
  ASSERT_NE(started, blocks.end());
  EXPECT_EQ(started->state(), BlockState::DoneWithExecution);
  const std::string shown = started->full_text(100);
  EXPECT_EQ(shown.find("KIVO"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("InitSubshell"), std::string::npos) << shown;
  EXPECT_NE(shown.find("working\nsub$"), std::string::npos) << shown;
}

// A full-screen program starting, or ending, takes the open find bar with the screen it searched.
TEST(TerminalViewSessionEvents, SwappingScreensClosesTheFindBar) {
  ViewSession f;
  f.at_prompt();
  const auto open = [&] { return f.read_view([](const TerminalView& v, const AppContext&) { return v.find_bar_open(); }); };
  f.dispatch(TerminalAction(action::ShowFindBar{}));
  ASSERT_TRUE(open());
  f.feed("\x1b[?1049h");
  f.relay(te::TerminalModeSwapped{model::TerminalMode::AltScreen});
  EXPECT_FALSE(open());
  f.relay(te::TerminalModeSwapped{model::TerminalMode::BlockList});  // closed stays closed
  EXPECT_FALSE(open());
}

// A program's request to read the clipboard is refused unless the setting allows it.
TEST(TerminalViewSessionEvents, AProgramReadsTheClipboardOnlyWhereTheSettingAllowsIt) {
  kivoui::testing::captured_log();
  ViewSession f;
  f.t.update([](AppContext& cx) { cx.platform().clipboard().write({"secret", std::nullopt, std::nullopt}); });
  f.relay(te::ClipboardLoad{.format_reply = [](std::string_view text) { return "reply:" + std::string(text); }});
  EXPECT_EQ(f.written(), "");
  EXPECT_TRUE(kivoui::testing::logged(
      "kivo::terminal::view: Refused a program's request to read the clipboard: ProgramClipboard does not allow it"));
}

TEST(TerminalViewSessionEvents, ABurstOfWakeUpsGivesTwoRefreshes) {
  ViewSession f(SharedSessionStatus::NotShared, SharingServices{}, true);
  const auto refreshes = [&] {
    return f.read_view([](const TerminalView& v, const AppContext&) { return v.wakeup_refreshes(); });
  };
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 1000; ++i) f.channels.first.wake();
  f.t.run_until([&] { return refreshes() >= 1; });
  // The newest wake-up gets through when the period ends, and nothing more after it. (Handing
  // the view 1,000 items can itself take longer than one period on a loaded machine; each
  // period still gives at most one refresh.)
  f.t.run_until([&] { return refreshes() >= 2; });
  const auto quiet = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
  f.t.run_until([&] { return std::chrono::steady_clock::now() >= quiet; });
  const auto periods = (std::chrono::steady_clock::now() - start) / wakeup_throttle_period;
  EXPECT_GE(refreshes(), 2u);
  EXPECT_LE(refreshes(), static_cast<std::uint64_t>(periods) + 1);
  const auto after_burst = refreshes();
  f.t.run_until([&] { return std::chrono::steady_clock::now() >= quiet + std::chrono::milliseconds(40); });
  EXPECT_EQ(refreshes(), after_burst);
  // One wake-up after a quiet moment goes at once.
  f.channels.first.wake();
  f.t.run_until([&] { return refreshes() > after_burst; });
  EXPECT_EQ(refreshes(), after_burst + 1);
}

TEST(TerminalViewAgentCommands, RunOnlyWhenAllowedInASessionThatTakesThem) {
  ViewSession f;
  f.at_prompt();
  std::vector<std::string> ran;
  std::optional<ViewHandle<TerminalView>> view;
  TerminalSession session{.model = f.model.get(),
                          .block_list = f.list,
                          .pty = f.controller.get(),
                          .has_session = [] { return true; },
                          .execute_command = [&](std::string_view c) { ran.emplace_back(c); }};
  f.t.update([&](AppContext& cx) {
    view = cx.add_view<TerminalView>(f.window, [&](ViewContext& vc) { return TerminalView({.session = session}, vc); });
  });
  const auto ask = [&](ai::AgentCommandRequest request) {
    f.t.update([&](AppContext& cx) {
      auto executor = cx.read_view(*view).agent_command_executor();
      cx.update_model(executor, [&](ai::AgentCommandExecutor&, auto& mcx) { mcx.emit(request); });
    });
  };
  ask({"r1", "ls", true});  // no session yet
  testing::bootstrap_session(f.t, *view, {.session_id = {1}, .shell = {.shell_type = ShellType::Bash}});
  ask({"r2", "rm -rf build", false});  // the user did not allow it
  std::this_thread::sleep_for(std::chrono::milliseconds(60));  // past the shell's start-up
  ask({"r3", "ls -la", true});
  EXPECT_EQ(ran, std::vector<std::string>{"ls -la"});
}

// The registry's bootstrap report for a session it does not hold is logged, and nothing else.
TEST(TerminalViewSessions, ABootstrapReportForAnUnknownSessionIsLogged) {
  kivoui::testing::captured_log();
  ViewSession f;
  f.t.update([&](AppContext& cx) {
    auto sessions = cx.read_view(*f.view).sessions();
    cx.update_model(sessions, [](model::session::Sessions&, auto& mcx) {
      mcx.emit(model::session::SessionsEvent{model::session::sessions_event::SessionBootstrapped{
          .session_id = {42}}});
    });
  });
  EXPECT_TRUE(kivoui::testing::logged("kivo::terminal::view: Could not find session 42 in sessions model after being "
                                      "notified that the session had bootstrapped!"));
  EXPECT_EQ(f.read_view([](const TerminalView& v, const AppContext& cx) { return v.active_session(cx); }), nullptr);
}

TEST(TerminalViewInput, ACommandToRunWhenReadyRunsOnceTheSessionTakesIt) {
  ViewSession f;
  std::vector<std::string> ran;
  std::optional<ViewHandle<TerminalView>> view;
  TerminalSession session{.model = f.model.get(),
                          .block_list = f.list,
                          .pty = f.controller.get(),
                          .has_session = [] { return true; },
                          .execute_command = [&](std::string_view c) { ran.emplace_back(c); }};
  f.t.update([&](AppContext& cx) {
    view = cx.add_view<TerminalView>(f.window, [&](ViewContext& vc) { return TerminalView({.session = session}, vc); });
  });
  const auto with = [&](auto step) {
    f.t.update([&](AppContext& cx) { cx.update_view(*view, [&](TerminalView& v, ViewContext& vcx) { step(v, vcx); }); });
  };
  with([](TerminalView& v, ViewContext& vcx) { v.run_when_ready("make test", vcx); });
  EXPECT_TRUE(ran.empty());  // the shell has not started
  f.at_prompt();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  with([](TerminalView& v, ViewContext& vcx) { v.on_prompt_shown(vcx); });
  with([](TerminalView& v, ViewContext& vcx) { v.on_prompt_shown(vcx); });
  EXPECT_EQ(ran, std::vector<std::string>{"make test"});
}

TEST(TerminalViewAgentCommands, PowerShellRunsSeveralLinesAsOneScriptBlock) {
  struct Case {
    std::string command;
    bool powershell;
    std::string sent;
  };
  for (const Case& c : {Case{"a\nb\nc", true, ". { a\nb\nc }"}, Case{"  a\nb\n", true, ". { a\nb }"},
                        Case{"  dir  ", true, "dir"}, Case{"a\nb\nc", false, "a\nb\nc"},
                        Case{"  ls  ", false, "  ls  "}}) {
    EXPECT_EQ(ai::agent_command_text(c.command, c.powershell), c.sent) << c.command;
  }
}

TEST(TerminalViewRestoredAIBlocks, GoBackWhereTheyStoodFromTheHighestPositionDown) {
  ViewSession f;
  f.at_prompt();
  for (const char* command : {"one", "two", "three"}) finish_command(f, command, 0);
  ai::ConversationId first{}, second{};
  first[0] = 1;
  second[0] = 2;
  ai::RestoredAIExchanges restored{{1, {{first, "q1", "a1"}}}, {3, {{second, "q2", "a2"}, {second, "q3", "a3"}}}};
  std::optional<ViewHandle<TerminalView>> view;
  TerminalSession session{.model = f.model.get(), .block_list = f.list};
  f.t.update([&](AppContext& cx) {
    view = cx.add_view<TerminalView>(f.window, [&](ViewContext& vc) {
      return TerminalView({.session = session, .restored_ai_exchanges = restored}, vc);
    });
  });
  const auto items = f.t.app->read([&](const AppContext& cx) { return cx.read_view(*view).rich_items(); });
  ASSERT_EQ(items.size(), 3u);
  // Each stands before the block it was saved before, the later exchanges of one place after
  // the earlier ones.
  std::vector<std::pair<std::size_t, std::uint64_t>> found;
  {
    std::lock_guard guard(f.model->lock());
    std::size_t blocks_before = 0;
    for (const auto& item : f.list->heights().tree().items()) {
      if (std::holds_alternative<model::blocks::height_item::Block>(item.kind)) ++blocks_before;
      if (const auto* rich = std::get_if<model::blocks::height_item::RichContent>(&item.kind)) {
        found.emplace_back(blocks_before, rich->id);
      }
    }
  }
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0], (std::pair<std::size_t, std::uint64_t>{1, items[2].view.value}));
  EXPECT_EQ(found[1], (std::pair<std::size_t, std::uint64_t>{3, items[0].view.value}));
  EXPECT_EQ(found[2], (std::pair<std::size_t, std::uint64_t>{3, items[1].view.value}));
  // The conversations are handed to the history model with the view's id.
  f.t.app->read([&](const AppContext& cx) {
    const auto* ids = cx.read_model(cx.get_singleton_model<ai::BlocklistAIHistoryModel>()).restored_conversations(view->id());
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(*ids, (std::set<ai::ConversationId>{first, second}));
    // A view without restored blocks hands over an empty set.
    const auto* none = cx.read_model(cx.get_singleton_model<ai::BlocklistAIHistoryModel>()).restored_conversations(f.view->id());
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->empty());
  });
}

TEST(TerminalViewAgentModels, TheWorkingDirectoryFollowsTheActiveSessionsBlocks) {
  ViewSession f;
  const auto directory = [&] {
    return f.read_view([](const TerminalView& v, const AppContext& cx) {
      return cx.read_model(v.working_directory_model()).directory();
    });
  };
  f.relay(te::BlockStarted{.session_id = 4, .working_directory = "/srv"});
  EXPECT_EQ(directory(), "/srv");
  f.relay(te::Title{"other"});
  EXPECT_EQ(directory(), "/srv");
  f.relay(te::BlockStarted{.session_id = 4});
  EXPECT_EQ(directory(), std::nullopt);
  EXPECT_EQ(f.read_view([](const TerminalView& v, const AppContext& cx) {
    return cx.read_model(v.model_events()).active_session();
  }), 4u);
}

}  // namespace
}  // namespace kivo::terminal::view

namespace kivo::terminal::view {
namespace {

TEST(TerminalViewFocusReports, AlternateOnceEachWayWhileTheProgramAsksForThem) {
  ViewSession f;
  f.at_prompt();
  f.with_view([](TerminalView&, ViewContext& vcx) { vcx.focus_self(); });
  const kivoui::WindowId other{f.window.value + 100};
  const auto activate = [&](std::optional<kivoui::WindowId> previous, std::optional<kivoui::WindowId> now) {
    f.with_view([&](TerminalView& v, ViewContext& vcx) { v.on_window_activation(previous, now, vcx); });
  };
  // Not asked for: nothing is written.
  activate(f.window, other);
  activate(other, f.window);
  EXPECT_EQ(f.written(), "");

  f.feed("\x1b[?1049h\x1b[?1004h");
  activate(f.window, other);
  activate(f.window, other);  // told once only
  activate(other, other);
  activate(other, f.window);
  activate(other, f.window);
  activate(f.window, f.window);  // the same window both ways writes nothing
  EXPECT_EQ(f.written(), "\x1b[O\x1b[I");

  // Back on the block list the program is not told.
  f.feed("\x1b[?1049l");
  activate(f.window, other);
  EXPECT_EQ(f.written(), "");
}

}  // namespace
}  // namespace kivo::terminal::view
