/*
 * Follows shell history from the bytes of a history file to the commands each session sees. The
 * first tests parse raw bytes and read real files from a temporary home folder. The later ones use
 * a harness that queues file reads, so a test decides when a read completes and can append
 * commands before that. The last test records an executed command and checks the order between the
 * terminal lock and the history update.
 */
#include "terminal/history.h"

#include "sync/fair_mutex.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "terminal/model/session/command_executor/command_executor.h"
#include "terminal/model/session/history_file_read.h"
#include "terminal/shell/history_file.h"

namespace kivo::terminal {
namespace {

using model::session::Session;
using model::session::SessionId;
using model::session::SessionInfo;

TEST(ParseHistoryFile, EachShellFormat) {
  struct Case {
    ShellType shell;
    std::string bytes;
    std::vector<std::string> expected;
  };
  // In zsh files the byte 0x83 marks that the next one was XORed with 0x20, so 0x83 0xB4 stands
  // for 0x94 and completes the character E2 80 94. Bash drops the timestamp line, the carriage
  // return and blank lines. Fish turns \n into a line break and ignores -cmd, which lacks the
  // space after the dash. PowerShell lines are not joined at a backtick and keep their
  // indentation. An invalid byte becomes the replacement character EF BF BD.
  const Case cases[] = {
      // zsh: extended prefix dropped, continuation joined, metafied byte restored, the
      // unfinished last command lost.
      {ShellType::Zsh, ": 12:0;git status\ngit status\necho a\\\nb\n\necho \xE2\x80\x83\xB4\ntail\\",
       {"git status", "git status", "echo a\nb", "echo \xE2\x80\x94"}},
      {ShellType::Zsh, "\xE2\x80\x83\xA2", {"\xE2\x80\x82"}},  // 0x83 0xA2 is the byte 0x82
      {ShellType::Bash, "#1700000000\nls\r\n\npwd\n", {"ls", "pwd"}},
      {ShellType::Fish, "- cmd: echo a\\nb\n  when: 1\n- cmd: a\\\\b\n-cmd: no\n", {"echo a\nb", "a\\b"}},
      {ShellType::PowerShell, "Get-Item `\n  x\n\n", {"Get-Item `", "  x"}},
      {ShellType::Bash, "caf\xFF\n", {"caf\xEF\xBF\xBD"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_history_file(c.shell, c.bytes), c.expected) << short_name(c.shell) << ": " << c.bytes;
  }
}

// The folder name depends only on the process id, so two objects alive at once in one process
// would share a folder, and the first destroyed would delete it for both.
struct FixtureHome {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kivo-home-" + std::to_string(::getpid()));
  FixtureHome() { std::filesystem::create_directories(dir / ".local/share/fish"); }
  ~FixtureHome() { std::filesystem::remove_all(dir); }
  void write(const std::string& name, const std::string& bytes) const {
    // The temporary stream closes at the end of this statement, so the bytes are on disk before a
    // test reads them. It does not create folders, which is why the constructor makes the fish
    // one.
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  // Sessions get the hostname h, and the user u unless told otherwise, so two with the same shell
  // but different ids count as one shell host.
  std::shared_ptr<const Session> session(ShellType shell, std::optional<std::string> histfile = std::nullopt,
                                         std::uint64_t id = 1, std::string user = "u") const {
    SessionInfo info;
    info.session_id = SessionId{id};
    info.shell.shell_type = shell;
    info.home_dir = dir.string();
    info.histfile = std::move(histfile);
    info.user = std::move(user);
    info.hostname = "h";
    return std::make_shared<Session>(std::move(info), std::make_shared<model::session::NoOpCommandExecutor>());
  }
};

TEST(ReadHistoryFile, ReadsTheFirstExistingCandidateFromTheHomeFolder) {
  FixtureHome home;
  home.write(".zhistory", "second-file\n");
  EXPECT_EQ(read_history_file_commands(*home.session(ShellType::Zsh)), (std::vector<std::string>{"second-file"}));
  home.write(".zsh_history", ": 1700000000:0;echo \xE2\x80\x83\xB4\n");
  EXPECT_EQ(read_history_file_commands(*home.session(ShellType::Zsh)), (std::vector<std::string>{"echo \xE2\x80\x94"}))
      << "the first default wins once it exists; metafied bytes are restored";
  home.write(".local/share/fish/fish_history", "- cmd: ls\n  when: 1\n");
  EXPECT_EQ(read_history_file_commands(*home.session(ShellType::Fish)), (std::vector<std::string>{"ls"}));
  EXPECT_TRUE(read_history_file_commands(*home.session(ShellType::Bash)).empty());
  EXPECT_TRUE(read_history_file_commands(*home.session(ShellType::Zsh, (home.dir / "missing").string())).empty())
      << "a reported histfile that is missing does not fall back to the defaults";
}

TEST(ReadHistoryFile, RemoteCatQuotesThePath) {
  // The tilde stays outside the quotes because a shell does not expand it inside them. The rest is
  // quoted, so a quote or semicolon in a path remains part of one argument.
  EXPECT_EQ(model::session::cat_command(ShellType::Bash, "~/.bash_history"), "cat ~/'.bash_history'");
  EXPECT_EQ(model::session::cat_command(ShellType::Zsh, "/h/it's; rm -rf x"), "cat '/h/it'\"'\"'s; rm -rf x'");
}

// History with the file read answered synchronously by the test.
struct HistoryHarness {
  // Each entry pairs a session with the callback that delivers its file's commands. Nothing is
  // loaded until a test calls that callback.
  std::vector<std::pair<std::shared_ptr<const Session>, std::function<void(std::vector<std::string>)>>> reads;
  std::vector<SessionId> events;
  // The callbacks capture this and fill the two vectors above, so the harness must not be copied
  // or moved, and the history is declared after them to be destroyed first.
  history::History history{{}, history::HistoryDeps{
                                   [this](auto session, auto done) { reads.emplace_back(session, done); },
                                   [this](SessionId s) { events.push_back(s); }}};
  std::vector<std::string> visible(SessionId s) {
    std::vector<std::string> out;
    for (const auto* e : history.commands_for_session(s).value_or(std::vector<const history::HistoryEntry*>{})) {
      out.push_back(e->command);
    }
    return out;
  }
  static history::HistoryEntry command(SessionId s, std::string text) {
    history::HistoryEntry e;
    e.session_id = s;
    e.command = std::move(text);
    return e;
  }
};

TEST(History, SessionsOfOneHostShareOneReadAndSeeOnlyTheirOwnLaterCommands) {
  FixtureHome home;
  HistoryHarness h;
  auto a = home.session(ShellType::Bash, std::nullopt, 1);
  auto b = home.session(ShellType::Bash, std::nullopt, 2);
  h.history.init_session(a);
  h.history.init_session(b);
  ASSERT_EQ(h.reads.size(), 1u) << "one read per shell host";
  // This arrives while the read is still open. It must be kept and placed after the file's
  // commands, not lost when they arrive.
  h.history.append_commands(SessionId{1}, {HistoryHarness::command(SessionId{1}, "pending")});
  // The file's a, b, a shows as b, a because only the latest copy of a command is listed. One
  // answer completes the loading for both waiting sessions, so an event is sent for each.
  h.reads[0].second({"a", "b", "a"});
  EXPECT_EQ(h.events, (std::vector<SessionId>{SessionId{1}, SessionId{2}}));
  EXPECT_EQ(h.visible(SessionId{1}), (std::vector<std::string>{"b", "a", "pending"}));
  h.history.append_commands(SessionId{2}, {HistoryHarness::command(SessionId{2}, "ls")});
  h.history.append_commands(SessionId{2}, {HistoryHarness::command(SessionId{2}, "b")});
  EXPECT_EQ(h.visible(SessionId{2}), (std::vector<std::string>{"a", "pending", "ls", "b"}))
      << "a repeated command shows once, at its latest position";
  EXPECT_EQ(h.visible(SessionId{1}), (std::vector<std::string>{"b", "a", "pending"}))
      << "commands of another session after this one started stay out";
  // A session that starts after the load needs no further answer from the test. It sees everything
  // recorded so far, including what session 2 ran.
  auto c = home.session(ShellType::Bash, std::nullopt, 3);
  h.history.init_session(c);
  EXPECT_EQ(h.visible(SessionId{3}), (std::vector<std::string>{"a", "pending", "ls", "b"}));
}

TEST(History, FinishedCommandIsFoundByItsStartMillisecond) {
  HistoryHarness h;
  FixtureHome home;
  h.history.init_session(home.session(ShellType::Zsh));
  h.reads[0].second({});
  auto start = std::chrono::system_clock::time_point(std::chrono::microseconds(1'700'000'000'123'456));
  auto entry = HistoryHarness::command(SessionId{1}, "make");
  entry.start_ts = start;
  h.history.append_commands(SessionId{1}, {entry});
  // The finish report is 300 microseconds later than the recorded start, yet 123456 and 123756
  // microseconds both fall in millisecond 123, so the entry is still found and gets exit code 2.
  h.history.set_command_finished(SessionId{1}, start + std::chrono::microseconds(300), std::nullopt, 2);
  EXPECT_EQ(h.history.commands_for_session(SessionId{1})->back()->exit_code, 2);
}

TEST(RecordExecutedCommand, HistoryIsUpdatedAfterTheTerminalLockIsReleased) {
  HistoryHarness h;
  FixtureHome home;
  auto session = home.session(ShellType::Bash);
  h.history.init_session(session);
  h.reads[0].second({});
  sync::FairMutex terminal_lock;
  // The guard releases the lock when this function returns, so the block's facts are copied out
  // under the lock and the history can be changed without it.
  auto read_block = [&] {
    std::lock_guard lock(terminal_lock);
    return history::ActiveBlockFacts{"/work", "main", std::nullopt};
  };
  auto recorded = history::record_executed_command({"make test", SessionId{1}, {}, {}}, *session, read_block, h.history);
  ASSERT_TRUE(recorded);
  // A successful try_lock takes the lock, so it has to be released again before read_block locks
  // it in the last call.
  EXPECT_TRUE(terminal_lock.try_lock()) << "nothing may keep the terminal locked";
  terminal_lock.unlock();
  EXPECT_EQ(h.visible(SessionId{1}), (std::vector<std::string>{"make test"}));
  EXPECT_EQ(recorded->pwd, "/work");
  // A command made only of spaces gives no recorded entry.
  EXPECT_FALSE(history::record_executed_command({"   ", SessionId{1}, {}, {}}, *session, read_block, h.history));
}

}  // namespace
}  // namespace kivo::terminal
