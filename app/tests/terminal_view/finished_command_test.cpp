// What a finished command leaves behind outside its block: its history entry's exit code, the
// pane's last-command status, and the Markdown file it showed, looked for only where the
// session's files are.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "terminal/history.h"
#include "terminal/view/open_in_kivo.h"
#include "view_session.h"

namespace kivo::terminal::view {
namespace {

namespace fs = std::filesystem;
namespace te = model::terminal_event;
using model::session::SessionId;
using terminal_view_event::CommandStatus;
using testing::AppContext;
using testing::ViewContext;
using testing::ViewHandle;
using testing::ViewSession;

struct TempDir {
  fs::path path = fs::temp_directory_path() / ("kivo-open-in-" + std::to_string(::getpid()));
  TempDir() { fs::create_directories(path); }
  ~TempDir() { fs::remove_all(path); }
  void touch(const std::string& name) const {
    fs::create_directories((path / name).parent_path());
    std::ofstream(path / name) << "# x\n";
  }
};

TEST(MarkdownFileInCommand, TheFirstExistingMarkdownFileOfAFileShowingCommand) {
  TempDir dir;
  for (const char* name : {"README.md", "b.md", "LICENSE", "docs/guide.markdown", "notes.txt"}) dir.touch(name);
  const std::string at = dir.path.string();
  struct Case {
    std::string command;
    std::optional<std::string> found;  // relative to the directory
  };
  for (const Case& c : std::vector<Case>{
           {"cat README.md", "README.md"},
           {"less notes.txt", std::nullopt},  // not Markdown
           {"cat LICENSE", "LICENSE"},
           {"cat LICENSE.txt", std::nullopt},
           {"vim README.md", std::nullopt},  // not a command that shows files
           {"CAT README.md", std::nullopt},  // command names keep their case
           {"cat readme.MD", std::nullopt},  // no such file
           {"cat a.md b.md", "b.md"},        // a.md does not exist
           {"cat README.md b.md", "README.md"},
           {"cd docs && glow docs/guide.markdown", "docs/guide.markdown"},
           {"PAGER=1 less -R b.md", "b.md"},
           {"cat $(echo README.md)", std::nullopt},  // a substitution decides nothing here
           {"", std::nullopt},
       }) {
    SCOPED_TRACE(c.command);
    const auto found = markdown_file_in_command(c.command, at, false);
    EXPECT_EQ(found, c.found ? std::optional<std::string>((dir.path / *c.found).string()) : std::nullopt);
  }
  // An absolute name stands for itself; without a directory a relative one is taken as it is.
  EXPECT_EQ(markdown_file_in_command("open " + (dir.path / "b.md").string(), "/nowhere", false),
            (dir.path / "b.md").string());
  EXPECT_EQ(markdown_file_in_command("cat README.md", std::nullopt, false), std::nullopt);
}

// A view over the fixture's model; its registry holds the sessions `bootstrap` reports.
struct RecordedView {
  ViewSession f;
  std::optional<ViewHandle<TerminalView>> view;
  std::vector<CommandStatus> statuses;

  RecordedView() {
    f.at_prompt();
    TerminalSession session{.model = f.model.get(),
                            .block_list = f.list,
                            .pty = f.controller.get(),
                            .has_session = [] { return true; }};
    f.t.update([&](AppContext& cx) {
      view = cx.add_view<TerminalView>(f.window, [&](ViewContext& vc) { return TerminalView({.session = session}, vc); });
      cx.update_view(*view, [&](TerminalView&, ViewContext& vcx) {
        vcx.subscribe_to<TerminalView, TerminalViewEvent>(view->id(), [this](TerminalView&, const TerminalViewEvent& e,
                                                                              ViewContext&) {
          if (const auto* status = std::get_if<terminal_view_event::LastCommandStatus>(&e)) {
            statuses.push_back(status->status);
          }
        });
      });
    });
  }
  // A session bootstraps (again) in the view's registry, as its terminal manager reports it.
  void bootstrap(const model::session::SessionInfo& info) {
    f.t.update([&](AppContext& cx) {
      auto sessions = cx.read_view(*view).sessions();
      cx.update_model(sessions,
                      [&](model::session::Sessions& s, auto&) { s.on_bootstrapped(info, std::nullopt, {}, std::nullopt); });
    });
  }
  void relay(const model::TerminalEvent& event) {
    f.t.update([&](AppContext& cx) {
      auto events = cx.read_view(*view).model_events();
      cx.update_model(events, [&](TerminalModelEvents& m, TerminalModelEvents::Context& mcx) { m.relay(event, mcx); });
    });
  }
  // Runs `command` to its end with `exit_code`; returns its block's id and start time.
  std::pair<std::string, history::Timestamp> finish(std::string_view command, std::int32_t exit_code) {
    f.running(command);
    std::lock_guard guard(f.model->lock());
    const model::block::Block& block = f.list->active_block();
    const std::string id = block.id();
    const auto start = block.start_ts();
    f.list->command_finished({exit_code, "next"});
    f.list->precmd({.pwd = "/home/me"});
    return {id, history::Timestamp(std::chrono::duration_cast<history::Timestamp::duration>(
                    start.value_or(model::block::LocalDateTime{}).utc.time_since_epoch()))};
  }
  std::optional<std::string> shown_file() {
    return f.t.app->read([&](const AppContext& cx) { return cx.read_view(*view).open_in_kivo_file(); });
  }
};

model::session::SessionInfo bash_session(model::session::SessionType type) {
  model::session::SessionInfo info{.session_id = {1}, .shell = {.shell_type = ShellType::Bash}};
  info.user = "me";
  info.hostname = "here";
  info.session_type = type;
  return info;
}

TEST(TerminalViewFinishedCommand, ItsHistoryEntryTakesTheExitCodeAndThePaneItsStatus) {
  RecordedView r;
  r.f.t.update([&](AppContext& cx) {
    cx.add_singleton_model<history::History>([](auto&) {
      // The history file is read at once and holds nothing.
      return history::History({}, {.start_read = [](auto, auto done) { done({}); }});
    });
  });
  // The registry registers the session with History as it bootstraps.
  r.bootstrap(bash_session(model::session::SessionType::Local));
  r.relay(te::BlockStarted{.session_id = 1, .working_directory = "/home/me"});
  const auto [id, start] = r.finish("echo hi; false", 1);
  r.f.t.update([&](AppContext& cx) {
    history::HistoryEntry entry;
    entry.session_id = SessionId{1};
    entry.command = "echo hi; false";
    entry.start_ts = start;
    cx.update_model(cx.get_singleton_model<history::History>(),
                    [&](history::History& h, auto&) { h.append_commands(SessionId{1}, {entry}); });
  });
  r.relay(te::AfterBlockCompleted{.block_id = id, .command = "echo hi; false", .exit_code = 1});
  // A command with no entry of its own (run before the history knew the session) changes none.
  const auto [other, other_start] = r.finish("true", 0);
  r.relay(te::AfterBlockCompleted{.block_id = other, .command = "true"});

  EXPECT_EQ(r.statuses, (std::vector<CommandStatus>{CommandStatus::Failed, CommandStatus::Success}));
  r.f.t.app->read([&](const AppContext& cx) {
    const auto entries = cx.read_model(cx.get_singleton_model<history::History>()).commands_for_session(SessionId{1});
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ(entries->front()->exit_code, 1);
    EXPECT_TRUE(entries->front()->completed_ts);
  });
}

TEST(TerminalViewFinishedCommand, TheShownMarkdownFileIsLookedForOnlyForALocalSession) {
  TempDir dir;
  dir.touch("README.md");
  RecordedView r;
  r.relay(te::BlockStarted{.session_id = 1, .working_directory = dir.path.string()});
  int block = 0;
  const auto run = [&](const char* command) {
    r.relay(te::AfterBlockCompleted{.block_id = "b" + std::to_string(++block), .command = command});
  };
  const auto settle = [&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
    r.f.t.run_until([&] { return std::chrono::steady_clock::now() >= until; });
  };

  r.bootstrap(bash_session(model::session::SessionType::Local));
  run("cat README.md");
  r.f.t.run_until([&] { return r.shown_file().has_value(); });
  EXPECT_EQ(r.shown_file(), (dir.path / "README.md").string());
  // The next command's answer replaces it.
  run("ls");
  settle();
  EXPECT_EQ(r.shown_file(), std::nullopt);

  // A remote shell's README is not the one on this machine: nothing is looked up for it.
  r.bootstrap(bash_session(model::session::SessionType::Remote));
  run("cat README.md");
  settle();
  EXPECT_EQ(r.shown_file(), std::nullopt);
}

}  // namespace
}  // namespace kivo::terminal::view
