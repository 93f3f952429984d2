// Chip commands run for real: bash as the session's shell, in a temporary git repository, with
// the command texts the chips send; and the limits every chip command runs under.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "context_chips/chip_command.h"
#include "context_chips/chip_kind.h"
#include "git_repo.h"

namespace kivo::context_chips {
namespace {

namespace fs = std::filesystem;
using Status = ChipCommandOutcome::Status;

// Gives the Bash text of a chip's value command or, with on_click, of the command behind its click
// list. The kind must be one whose generator is a shell command: std::get throws on a local one,
// and on_click is dereferenced unchecked.
std::string command_of(ChipKind kind, bool on_click = false) {
  const auto definition = to_chip(chip(kind));
  const auto& generator = std::get<ShellCommandGenerator>(on_click ? *definition->on_click : definition->value);
  return *generator.command_for(ShellType::Bash);
}

// HOME becomes the parent of dir, which for the repository is the temporary home, so git reads no
// settings of the user running the tests; GIT_CONFIG_NOSYSTEM leaves out the machine's own.
ChipCommand in(const fs::path& dir, std::string text) {
  ChipCommand command;
  command.text = std::move(text);
  command.shell = ShellType::Bash;
  command.working_directory = dir.string();
  command.environment["HOME"] = dir.parent_path().string();
  command.environment["GIT_CONFIG_NOSYSTEM"] = "1";
  return command;
}

void write_script(const fs::path& path, const std::string& body) {
  // The stream is a temporary, so the script is written out and closed at the end of this
  // statement, before it is made executable.
  std::ofstream(path) << "#!/bin/sh\n" << body;
  ::chmod(path.c_str(), 0755);
}

struct GitChips : testing::Test {
  void SetUp() override {
    if (!test::have_git()) GTEST_SKIP() << "git is not installed";
  }
  test::TempHome home;
  // Declared after home because its path is built from home's, and members are initialised in this
  // order.
  test::GitRepo repo{home.path() / "repo"};
  // Runs the kind's real command in the repository; nullopt means that it failed or printed no
  // text.
  std::optional<std::string> value(ChipKind kind) { return chip_value_from(run_chip_command(in(repo.path(), command_of(kind)))); }
};

TEST_F(GitChips, BranchAndDirtyCountComeFromTheRepository) {
  EXPECT_EQ(value(ChipKind::ShellGitBranch), "main");
  // A clean working copy has no count at all.
  EXPECT_EQ(value(ChipKind::GitDirtyFiles), std::nullopt);
  for (const char* name : {"a", "b", "c"}) repo.touch(name);
  EXPECT_EQ(value(ChipKind::GitDirtyFiles), "3");

  // A detached HEAD shows its short hash.
  const std::string hash = repo.git("rev-parse --short HEAD");
  repo.git("checkout -q --detach");
  // git ends the hash with a newline, which the chip's value does not have.
  EXPECT_EQ(value(ChipKind::ShellGitBranch), hash.substr(0, hash.find('\n')));
}

TEST_F(GitChips, ANewBranchIsInTheBranchListWithTheCurrentOneMarked) {
  repo.git("branch feat");
  // These are git's raw lines, with the two-column margin still on them: two spaces, or a star for
  // the current branch.
  const auto lines = chip_lines_from(run_chip_command(in(repo.path(), command_of(ChipKind::ShellGitBranch, true))));
  ASSERT_TRUE(lines);
  EXPECT_NE(std::find(lines->begin(), lines->end(), "  feat"), lines->end());
  EXPECT_NE(std::find(lines->begin(), lines->end(), "* main"), lines->end());
}

// Plain git has to leave the marker first; otherwise its absence after the chip commands would
// prove nothing.
TEST_F(GitChips, TheRepositorysMonitorAndHooksNeverRun) {
  const fs::path marker = home.path() / "marker";
  // The monitor and hooks live beside the repository, not in it, so they don't add to the dirty
  // count.
  write_script(home.path() / "monitor.sh", "touch " + test::quoted(marker) + "\n");
  repo.git("config core.fsmonitor " + test::quoted(home.path() / "monitor.sh"));
  fs::create_directories(home.path() / "hooks");
  for (const char* hook : {"post-checkout", "post-index-change", "reference-transaction"}) {
    write_script(home.path() / "hooks" / hook, "touch " + test::quoted(marker) + "\n");
  }
  repo.git("config core.hooksPath " + test::quoted(home.path() / "hooks"));
  repo.touch("a");
  repo.git("status --porcelain");
  ASSERT_TRUE(fs::exists(marker)) << "the repository's own git runs its monitor";
  // Removed so that, from here on, only a chip command could bring it back.
  fs::remove(marker);
  for (ChipKind kind : {ChipKind::ShellGitBranch, ChipKind::GitDirtyFiles}) value(kind);
  run_chip_command(in(repo.path(), command_of(ChipKind::ShellGitBranch, true)));
  // A count of 1 shows that the command really worked with the monitor off, rather than failing
  // before it could start one.
  EXPECT_EQ(value(ChipKind::GitDirtyFiles), "1");
  EXPECT_FALSE(fs::exists(marker));
}

TEST(SvnChip, AWorkingCopyRootWithASpaceGivesItsWholeName) {
  test::TempHome home;
  const fs::path bin = home.path() / "bin";
  fs::create_directories(bin);
  const fs::path root = home.path() / "my project";
  // Running from sub means the expected name can't come from the working directory's own last
  // part.
  fs::create_directories(root / "sub");
  write_script(bin / "svn", "echo '" + root.string() + "'\n");
  ChipCommand command = in(root / "sub", command_of(ChipKind::SvnBranch));
  command.environment["PATH"] = bin.string() + ":/usr/bin:/bin";
  EXPECT_EQ(chip_value_from(run_chip_command(command)), "my project");
}

TEST(ChipCommand, ACommandThatFailsOrPrintsNoTextGivesNoValue) {
  test::TempHome home;
  // Leading spaces stay and trailing white space goes. A non-zero exit discards the output, so "x"
  // is lost, and the bytes 377 376 (octal) are not valid UTF-8.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {"printf '  value \\n\\n'", "  value"}, {"echo x; exit 3", std::nullopt},
      {"printf '   '", std::nullopt},          {"printf '\\377\\376'", std::nullopt},
      {"no-such-program-here", std::nullopt},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(chip_value_from(run_chip_command(in(home.path(), text))), value) << text;
  ChipCommand missing_shell = in(home.path(), "true");
  // A shell that can't be started has a status of its own; a missing program inside a working
  // shell is just a failed command.
  missing_shell.shell_program = "/no/such/shell";
  EXPECT_EQ(run_chip_command(missing_shell).status, Status::NotStarted);
}

TEST(ChipCommand, ItRunsInTheDirectoryWithTheSessionsEnvironmentAndNoInput) {
  test::TempHome home;
  // cat would wait on an open input, so reaching the end shows there is none. The test never sets
  // GIT_OPTIONAL_LOCKS, yet 0 is expected.
  ChipCommand command = in(home.path(), "pwd; echo \"$CHIP_VAR\"; echo \"$GIT_OPTIONAL_LOCKS\"; cat");
  command.environment["CHIP_VAR"] = "from session";
  const auto outcome = run_chip_command(command);
  EXPECT_EQ(outcome.status, Status::Succeeded);
  EXPECT_EQ(outcome.output, fs::canonical(home.path()).string() + "\nfrom session\n0\n");
}

TEST(ChipCommand, ItIsStoppedAtItsTimeLimitItsOutputCapOrWhenCancelled) {
  test::TempHome home;
  const fs::path survivor = home.path() / "survivor";
  // If only the sleep were killed, the shell would carry on to the touch and leave the survivor
  // file.
  ChipCommand slow = in(home.path(), "sleep 30 | cat; touch " + test::quoted(survivor));
  slow.time_limit = std::chrono::milliseconds(200);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run_chip_command(slow).status, Status::TimedOut);
  // Far less than the 30 seconds of the sleep, with room for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

  // yes never ends by itself, so the 64 KiB cap has to stop it.
  ChipCommand chatty = in(home.path(), "yes");
  chatty.output_cap = 64 * 1024;
  const auto capped = run_chip_command(chatty);
  EXPECT_EQ(capped.status, Status::TooMuchOutput);
  // Output cut off at the cap is not used, even though it is readable text.
  EXPECT_EQ(chip_value_from(capped), std::nullopt);

  ChipCommand cancelled = in(home.path(), "sleep 30");
  cancelled.cancelled = std::make_shared<std::atomic<bool>>(false);
  // run_chip_command blocks this thread, so another one sets the flag; the lambda holds its own
  // shared pointer to it.
  std::thread cancel([flag = cancelled.cancelled] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    flag->store(true);
  });
  EXPECT_EQ(run_chip_command(cancelled).status, Status::Cancelled);
  cancel.join();
  // The whole pipeline went with the shell: nothing of it finishes later.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(survivor));
}

}  // namespace
}  // namespace kivo::context_chips
