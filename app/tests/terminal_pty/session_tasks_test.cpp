/*
 * Checks command line splitting, the shared load of executable names, alias expansion and command
 * corrections without starting a real shell. ScriptedExecutor gives one fixed answer and
 * RecordingEngine keeps the last call, and session_with ties an executor to a Session with a known
 * PATH, shell and aliases. The tests look at the returned value and also at what the two were
 * asked, so a command that is wrongly run or repeated shows up. Feature flags belong to the whole
 * process and are held through FlagOverride for the length of a test.
 */
#include "terminal/model/session/session_tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

#include "features/feature_flag.h"
#include "terminal/model/session/command_corrections.h"
#include "terminal/model/session/command_executor/command_executor.h"
#include "terminal/shell/command_line.h"
#include "terminal/shell/command_words.h"

namespace kivo::terminal::model::session {
namespace {

// Answers every command with one scripted result and records what it was asked.
class ScriptedExecutor final : public CommandExecutor {
 public:
  // The delay keeps a request busy long enough for concurrent callers to overlap. It is zero by
  // default.
  explicit ScriptedExecutor(CommandResult answer, std::chrono::milliseconds delay = {})
      : answer_(std::move(answer)), delay_(delay) {}
  std::string debug_text() const override { return "ScriptedExecutor"; }
  CommandRequest execute_command(std::string command, const Shell&, std::optional<std::string> directory,
                                 std::optional<EnvironmentVariables> env) override {
    {
      // The lock covers only the recording. Sleeping under it would make concurrent calls wait for
      // one another.
      std::lock_guard lock(mutex);
      commands.push_back(command);
      directories.push_back(directory);
      environments.push_back(env);
    }
    std::this_thread::sleep_for(delay_);
    // The answer is not moved out, so every later call gets the same one.
    return ready_request(answer_);
  }
  void cancel_active_commands() override {}
  bool supports_parallel_execution() const override { return true; }

  // Guards the three lists below, which grow together: index 0 in each belongs to the same call.
  // The tests read them without the lock, after the calling threads have ended.
  std::mutex mutex;
  std::vector<std::string> commands;
  std::vector<std::optional<std::string>> directories;
  std::vector<std::optional<EnvironmentVariables>> environments;

 private:
  CommandResult answer_;
  std::chrono::milliseconds delay_;
};

std::shared_ptr<Session> session_with(std::shared_ptr<CommandExecutor> executor, ShellType shell = ShellType::Bash) {
  SessionInfo info;
  info.shell.shell_type = shell;
  info.shell.version = "5.2";
  info.path = "/opt/bin:/usr/bin";
  // The aliases cover a plain expansion (ll, gs) and one that starts with its own name (ls).
  info.aliases = {{"ll", "ls -l"}, {"ls", "ls --color=auto"}, {"gs", "git status"}, {"q", "'it''s'"}};
  info.host_info.os_category = "Linux";
  return std::make_shared<Session>(std::move(info), std::move(executor));
}

TEST(CommandLine, PosixWords) {
  using Words = std::vector<std::string>;
  // Single quotes, escaped double quotes inside double quotes, and an escaped space each keep a
  // space inside one word.
  EXPECT_EQ(shell::split_posix_words("git commit -m 'two words' \"a \\\"b\\\"\" c\\ d"),
            (Words{"git", "commit", "-m", "two words", "a \"b\"", "c d"}));
  // This splitter does not treat a semicolon as a separator, and quoted and bare pieces that touch
  // form one word: 'x', y and "z" give xyz.
  EXPECT_EQ(shell::split_posix_words("echo a;b 'x'y\"z\""), (Words{"echo", "a;b", "xyz"}));
  EXPECT_EQ(shell::split_posix_words("  "), Words{});
  // An unclosed quote or a trailing backslash gives no list at all, which callers can tell from
  // the empty list of a blank line.
  EXPECT_EQ(shell::split_posix_words("echo 'open"), std::nullopt);
  EXPECT_EQ(shell::split_posix_words("echo \"open"), std::nullopt);
  EXPECT_EQ(shell::split_posix_words("trailing\\"), std::nullopt);
}

TEST(CommandLine, CommandWordsWithTheirRanges) {
  // Only words in command position are returned: the assignment before ll and all arguments are
  // passed over, and &&, |, ; and a newline each start a new command. The text comes back
  // unquoted, so 'g'rep gives grep and \ls gives ls.
  auto words = shell::command_words("FOO=1 ll -a && cd /tmp|'g'rep x; \\ls\n  next", ShellType::Bash);
  ASSERT_EQ(words.size(), 5u);
  EXPECT_EQ(words[0].text, "ll");
  // FOO=1 fills offsets 0 to 4 and the space is 5, so ll starts at 6. The end is exclusive, hence
  // 8.
  EXPECT_EQ(words[0].begin, 6u);
  EXPECT_EQ(words[0].end, 8u);
  EXPECT_EQ(words[1].text, "cd");
  EXPECT_EQ(words[2].text, "grep");
  EXPECT_EQ(words[3].text, "ls");
  EXPECT_EQ(words[4].text, "next");
  // PowerShell escapes with a backtick; a backslash is an ordinary character there.
  auto pwsh = shell::command_words("g`c x; C:\\bin\\tool.exe", ShellType::PowerShell);
  ASSERT_EQ(pwsh.size(), 2u);
  EXPECT_EQ(pwsh[0].text, "gc");
  EXPECT_EQ(pwsh[1].text, "C:\\bin\\tool.exe");
}

TEST(SessionTasks, ConcurrentCallersShareOneLoad) {
  auto executor = std::make_shared<ScriptedExecutor>(CommandOutput{"ls\ngit\n", CommandExitStatus::Success},
                                                     std::chrono::milliseconds(50));
  auto session = session_with(executor);
  // Creating a session does not load the names; the first caller starts that.
  EXPECT_FALSE(session->executable_names_load_started());
  // The count must equal the number of threads, or they would wait here for ever. It releases them
  // together, so they all arrive while the 50 ms load is still running.
  std::barrier start(4);
  std::vector<std::jthread> callers;
  for (int i = 0; i < 4; ++i) {
    callers.emplace_back([&] {
      start.arrive_and_wait();
      ensure_executable_names_loaded(session);
      // Every caller returns only once the names are there.
      EXPECT_EQ(session->external_commands()->count("git"), 1u);
    });
  }
  // Destroying the jthreads joins them, so the recorded commands can be read without the lock from
  // here on.
  callers.clear();
  EXPECT_EQ(executor->commands.size(), 1u);
  EXPECT_TRUE(session->executable_names_load_started());
  ensure_executable_names_loaded(session);
  EXPECT_EQ(executor->commands.size(), 1u) << "a later call waits for the same load";
}

TEST(SessionTasks, AliasExpansion) {
  auto bash = session_with(std::make_shared<NoOpCommandExecutor>());
  // The range marks only the word to be replaced, offsets 0 to 2, and leaves the -a alone.
  EXPECT_EQ(find_alias_expansion("ll -a", *bash), (AliasExpansion{"ls -l", 0, 2}));
  // ls expands to itself with flags: skipped, the later gs is offered.
  EXPECT_EQ(find_alias_expansion("ls | gs", *bash), (AliasExpansion{"git status", 5, 7}));
  // Here ll is an argument, and aliases apply only to a word in command position.
  EXPECT_EQ(find_alias_expansion("echo ll", *bash), std::nullopt);
  EXPECT_EQ(find_alias_expansion("", *bash), std::nullopt);
  auto pwsh = session_with(std::make_shared<NoOpCommandExecutor>(), ShellType::PowerShell);
  // The lookup uses the unescaped word ll, but the range covers the typed text with its backtick,
  // so it ends at 3 and not at 2.
  EXPECT_EQ(find_alias_expansion("l`l", *pwsh), (AliasExpansion{"ls -l", 0, 3}));
}

// Records what it was asked.
struct RecordingEngine final : CorrectionsEngine {
  std::vector<std::string> corrections(const CorrectionCommand& c, const CorrectionContext& x) override {
    ++calls;
    command = c;
    context = x;
    return {"fixed"};
  }
  std::vector<std::string> corrections_with_rules(const CorrectionCommand& c, const CorrectionContext& x,
                                                  const CorrectionRules& rules) override {
    // Counted together with the plain call, so a test can ask whether the engine was reached by
    // either route.
    ++calls;
    command = c;
    context = x;
    given_rules = rules;
    return {"fixed"};
  }
  CorrectionRules default_rules() override {
    // Counted apart from the calls, to show whether the list is built again for each correction.
    ++rule_builds;
    return {"no_command"};
  }
  int calls = 0;
  int rule_builds = 0;
  CorrectionCommand command;
  CorrectionContext context;
  CorrectionRules given_rules;
};

// Sets a feature flag for one test.
struct FlagOverride {
  kivo_core::features::FeatureFlag flag;
  FlagOverride(kivo_core::features::FeatureFlag f, kivo_core::features::Override value) : flag(f) {
    kivo_core::features::set_override(flag, value);
  }
  // Resets to no override, not to the earlier value, so two of these for one flag must not be
  // nested. The destructor also runs when an ASSERT leaves the test early.
  ~FlagOverride() { kivo_core::features::set_override(flag, kivo_core::features::Override::none); }
};
using kivo_core::features::FeatureFlag;
using kivo_core::features::Override;

TEST(CommandCorrections, RecordsFromTheBlockAndSession) {
  FlagOverride rules_flag(FeatureFlag::CommandCorrectionsHistoryRule, Override::forced_on);
  auto executor = std::make_shared<ScriptedExecutor>(CommandOutput{"* main\n  dev\n", CommandExitStatus::Success});
  auto session = session_with(executor);
  RecordingEngine engine;
  FinishedBlock block{"  gti  'sta tus' ", "\n  git: 'gti' NOT found\n", 127, "/repo"};
  // Only an entry with both a directory and an exit code reaches the engine, so one of these three
  // survives.
  std::vector<EarlierCommand> history = {{"ls", "/a", 0}, {"no-dir", std::nullopt, 1}, {"no-exit", "/b", std::nullopt}};
  EXPECT_EQ(command_corrections(block, history, session, engine), std::vector<std::string>{"fixed"});
  // The outer spaces are trimmed, but the two spaces inside the command stay as typed.
  EXPECT_EQ(engine.command.script, "gti  'sta tus'");
  EXPECT_EQ(engine.command.words, (std::vector<std::string>{"gti", "sta tus"}));
  // The output is trimmed and lower-cased, so NOT becomes not.
  EXPECT_EQ(engine.command.lower_output, "git: 'gti' not found");
  EXPECT_EQ(engine.command.exit_code, 127);
  ASSERT_EQ(engine.context.history.size(), 1u);
  EXPECT_EQ(std::get<0>(engine.context.history[0]), "ls");
  EXPECT_EQ(engine.context.shell, std::pair(CorrectionShell::Bash, std::string("5.2")));
  EXPECT_FALSE(engine.context.windows);
  // The listing is split at newlines and each piece is trimmed. The mark of the current branch
  // stays, and the final newline leaves an empty last entry.
  EXPECT_EQ(engine.context.git_branches, (std::vector<std::string>{"* main", "dev", ""}));
  ASSERT_EQ(executor->commands.size(), 1u);
  // --no-optional-locks keeps this background command from taking locks that could get in the way
  // of the user's own git, and --no-color keeps escape codes out of the names.
  EXPECT_EQ(executor->commands[0], "git --no-optional-locks branch --no-color");
  EXPECT_EQ(executor->directories[0], "/repo");
  // The session's own PATH goes along, so that git is looked up where the user's shell would find
  // it.
  EXPECT_EQ(executor->environments[0], (EnvironmentVariables{{"PATH", "/opt/bin:/usr/bin"}}));
}

TEST(CommandCorrections, WhenBranchesOrTheEngineAreLeftOut) {
  FlagOverride rules_flag(FeatureFlag::CommandCorrectionsHistoryRule, Override::forced_off);
  RecordingEngine engine;
  // No working directory: no branch command.
  auto executor = std::make_shared<ScriptedExecutor>(CommandOutput{"main\n", CommandExitStatus::Success});
  command_corrections({"gti", "", 1, std::nullopt}, {}, session_with(executor), engine);
  EXPECT_TRUE(executor->commands.empty());
  // Branches that were not read are nullopt, which differs from an empty list.
  EXPECT_EQ(engine.context.git_branches, std::nullopt);
  // A failed or undecodable branch listing: no branches, the engine is still asked.
  for (CommandResult answer : {CommandResult(CommandOutput{"", CommandExitStatus::Failure}),
                               CommandResult(std::unexpected(CommandError{"gone"})),
                               CommandResult(CommandOutput{"ma\xFFin\n", CommandExitStatus::Success})}) {
    // Taken afresh for each answer, so each one has to reach the engine exactly once. The last
    // answer holds the byte 0xFF, which cannot occur in UTF-8.
    const int before = engine.calls;
    command_corrections({"gti", "", 1, "/r"}, {}, session_with(std::make_shared<ScriptedExecutor>(answer)), engine);
    EXPECT_EQ(engine.calls, before + 1);
    EXPECT_EQ(engine.context.git_branches, std::nullopt);
  }
  // Without a session only the history is filled.
  command_corrections({"gti", "", 1, "/r"}, {{"ls", "/a", 0}}, nullptr, engine);
  // The block has a directory here, but without a session there is no shell to report and no
  // executor to list branches with.
  EXPECT_EQ(engine.context.shell, std::nullopt);
  EXPECT_EQ(engine.context.history.size(), 1u);
  // A command that only starts a shell is not corrected at all.
  const int before = engine.calls;
  // The shell's name is recognised after leading spaces, after the word command, and with options
  // behind it.
  for (auto command : {"bash", "command zsh -l", "  fish"}) {
    EXPECT_TRUE(command_corrections({command, "", 1, std::nullopt}, {}, nullptr, engine).empty()) << command;
  }
  EXPECT_EQ(engine.calls, before);
  // Quoting that does not close still hands the command over, with no words.
  command_corrections({"echo 'x", "", 1, std::nullopt}, {}, nullptr, engine);
  // The splitter returns nothing for the open quote, and that arrives here as an empty list.
  EXPECT_TRUE(engine.command.words.empty());
  // With the history rule forced off, the engine is called through corrections_with_rules and
  // receives the default list.
  EXPECT_EQ(engine.given_rules, CorrectionRules{"no_command"});
  EXPECT_EQ(engine.rule_builds, 1) << "the default rule list is built once";
}

}  // namespace
}  // namespace kivo::terminal::model::session
