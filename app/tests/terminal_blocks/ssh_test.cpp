/*
 * Checks the text handling behind ssh sessions, the sftp upload command and the block that offers
 * to install tmux. The text functions run over tables of inputs and expected results. The upload
 * test executes the built command in bash and compares what sftp received. The block tests share a
 * fixture whose callbacks record events, denied hosts and focus requests: a key is looked up in
 * the block's own bindings, its action goes to handle_action, and the test then compares the
 * records. Those records build up across presses, so tests clear the events before a step they
 * want to judge alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "terminal/ssh/file_upload.h"
#include "terminal/ssh/install_tmux_block.h"
#include "terminal/ssh/util.h"

namespace {

using namespace kivo::terminal::ssh;
using util::SshCommandKind;
using util::SshLoginCheck;
using kivo::terminal::ssh::InstallTmuxBlockContext;
using kivo::terminal::ssh::InstallTmuxProgress;
using kivo::terminal::ssh::SshInstallTmuxBlock;
using kivo::terminal::ssh::SshInstallTmuxBlockEvent;
namespace install_tmux_event = kivo::terminal::ssh::install_tmux_event;
namespace install_tmux_action = kivo::terminal::ssh::install_tmux_action;

// Lines are joined with ";" except after an opener such as then, do, in or "{", where a space
// follows because a ";" there would be a shell syntax error. So "then", "  echo a", "fi" becomes
// "then echo a;fi". A newline at the script's end leaves a final ";", as in "fi;", while "done"
// without one stays bare.
TEST(SshUtil, ScriptToOneLine) {
  struct Case {
    std::string_view script;
    std::string_view line;
  };
  const Case cases[] = {
      {"if true; then\n  echo a\nfi\n", "if true; then echo a;fi;\n"},
      {"for x in\n a b\ndo\n echo $x\ndone", "for x in a b;do echo $x;done\n"},
      {"# only\n\n   # comments\n", "\n"},
      {"echo a", "echo a\n"},
      {"\techo a # trailing comment\n\t# tab comment\n", "\techo a # trailing comment;# tab comment;\n"},
      // Lines that merely end in the letters of do or in are commands of their own.
      {"cd /usr/local/bin\nls", "cd /usr/local/bin;ls\n"},
      {"echo login\necho undo\necho done", "echo login;echo undo;echo done\n"},
      {"f() {\necho hi\n}", "f() { echo hi;}\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(util::script_to_one_line(c.script), c.line) << c.script;
}

// The table fixes precedence and spacing. A "Last login:" line wins over the password prompt after
// it, but not when indented. A shell prompt needs exactly one space after its sign: "$ " counts,
// "$" and "$  " do not. Line ends after the prompt are ignored, and empty output counts as waiting
// for the user.
TEST(SshUtil, LoginEnd) {
  struct Case {
    std::string_view output;
    SshLoginCheck check;
  };
  const Case cases[] = {
      {"Last login: Mon Jan 1 10:00:00 2024 from 10.0.0.1\nPassword: ", SshLoginCheck::LastLoginSeen},
      {"  Last login: Mon\n", SshLoginCheck::Inconclusive},
      {"user@host's password: ", SshLoginCheck::AwaitingUserInput},
      {"PASSWORD:", SshLoginCheck::Inconclusive},
      {"Are you sure you want to continue connecting (yes/no/[fingerprint])? ", SshLoginCheck::AwaitingUserInput},
      {"Enter passphrase for key ~/.ssh/id_ed25519: ", SshLoginCheck::AwaitingUserInput},
      {"Allow access? ", SshLoginCheck::AwaitingUserInput},
      {"Enter", SshLoginCheck::Inconclusive},
      {"user@host:~$ ", SshLoginCheck::PromptSeen},
      {"user@host:~$", SshLoginCheck::Inconclusive},
      {"user@host:~$  ", SshLoginCheck::Inconclusive},
      {"PS C:\\> ", SshLoginCheck::PromptSeen},
      {"motd\nhost ❯ ", SshLoginCheck::PromptSeen},
      {"user@host:~$ \r\n", SshLoginCheck::PromptSeen},
      {"", SshLoginCheck::AwaitingUserInput},
  };
  for (const Case& c : cases) EXPECT_EQ(util::detect_end_of_ssh_login(c.output), c.check) << c.output;
}

// Matching is strict about spaces: "command ssh" with one space counts, while two spaces or a
// leading space give no kind. The bare command without an argument gives none either.
TEST(SshUtil, CommandKinds) {
  struct Case {
    std::string_view command;
    std::optional<SshCommandKind> kind;
  };
  const Case cases[] = {
      {"command ssh -p 2222 host", SshCommandKind::Ssh},
      {"command  ssh host", std::nullopt},
      {"ssh", std::nullopt},
      {" ssh host", std::nullopt},
      {"gcloud compute ssh vm-1", SshCommandKind::Gcloud},
      {"gcloud compute ssh", std::nullopt},
      {"eb ssh env", SshCommandKind::ElasticBeanstalk},
      {"doctl compute ssh droplet", SshCommandKind::DigitalOcean},
  };
  for (const Case& c : cases) EXPECT_EQ(util::classify_ssh_command(c.command), c.kind) << c.command;
}

// Three outcomes are kept apart: nullopt when the command is not an interactive login, an empty
// SshDestination when it is treated as one but no destination could be read, and a filled one
// otherwise. In "ssh -i key" the word key is the option's value, so no host remains. A quoted
// option value stays one argument, and of "-p 22 -p 23" the last port wins.
TEST(SshUtil, InteractiveLoginsGiveTheirDestination) {
  using util::SshDestination;
  struct Case {
    std::string_view command;
    std::optional<SshDestination> destination;
  };
  const Case cases[] = {
      {"ssh -p 2222 user@host", SshDestination{"user@host", "2222"}},
      {"command ssh host", SshDestination{"host", std::nullopt}},
      {"ssh -i ~/.ssh/key -o 'ProxyJump a b' host -p 22 -p 23", SshDestination{"host", "23"}},
      {"ssh -v -4 host", SshDestination{"host", std::nullopt}},
      {"ssh -vvv", SshDestination{}},
      {"ssh -i key", SshDestination{}},
      {"ssh 'unterminated", SshDestination{}},
      {"gcloud compute ssh vm-1 --zone z", SshDestination{}},
      {"ssh user@host ls", std::nullopt},
      {"ssh -T git@github.com", std::nullopt},
      {"ssh -W host:22 jump", std::nullopt},
      {"ssh host -p", std::nullopt},
      {"sshfs host:/ /mnt", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(util::parse_interactive_ssh_command(c.command), c.destination) << c.command;
}

// The command runs in a real bash with a stand-in sftp that records its arguments and batch.
TEST(SshFileUpload, FileNamesStayNamesForTheShellAndForSftp) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kivo-upload-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  {
    // The inner scope closes the script before bash runs it; until then its text may be unflushed,
    // and Linux refuses to execute a file still open for writing.
    std::ofstream fake(dir / "sftp");
    // Writes each argument on its own line, then appends standard input, so the log holds the
    // arguments first and the batch after them.
    fake << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$UPLOAD_LOG\"\ncat >> \"$UPLOAD_LOG\"\n";
  }
  // A file created through ofstream has no execute permission, and the shell could not run it as a
  // command without one.
  std::filesystem::permissions(dir / "sftp", std::filesystem::perms::owner_all);
  // The names hold a command substitution, both kinds of quote, a backslash and backticks, which a
  // shell or sftp would interpret if they were not quoted.
  const std::vector<std::string> paths = {"/tmp/$(touch " + (dir / "pwned").string() + ")", "/tmp/it's \"x\\y\".txt",
                                          "/tmp/`id`"};
  const std::string command = file_upload_command("me@host", "2222", paths);
  // With dir at the front of PATH, the name sftp resolves to the script written above.
  const std::string script = "PATH='" + dir.string() + "':$PATH UPLOAD_LOG='" + (dir / "log").string() + "' " + command;
  // std::system passes the string through another shell first, so the script is wrapped in single
  // quotes. Each single quote inside becomes '\'' (close, escaped quote, reopen), which hands bash
  // the script unchanged.
  const std::string run = "bash -c " + std::string("'") + [&] {
    std::string quoted;
    for (char c : script) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted;
  }() + "'";
  ASSERT_EQ(std::system(run.c_str()), 0) << run;
  // This file would exist if a shell had run the $(touch ...) in the first name.
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
  std::ifstream log(dir / "log");
  const std::string recorded((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  // In the batch each name stands in double quotes with a backslash before inner quotes and
  // backslashes, so x\y arrives as x\\y, while $(...) and backticks pass through as plain text.
  EXPECT_EQ(recorded, "-P\n2222\nme@host\nput \"/tmp/$(touch " + (dir / "pwned").string() +
                          ")\"\nput \"/tmp/it's \\\"x\\\\y\\\".txt\"\nput \"/tmp/`id`\"\n");
  std::filesystem::remove_all(dir);
}

// The install-tmux block driven by its key bindings: which script "enter" runs, what is ignored
// once installing, and the events the terminal view acts on.
class InstallTmuxBlockKeys : public testing::Test {
 protected:
  // The callbacks capture the fixture, so a block must not be used after its test ends. Only with
  // two_scripts does the block get a package manager script beside the home one.
  std::unique_ptr<SshInstallTmuxBlock> make(bool two_scripts, std::optional<std::string> host = std::nullopt) {
    InstallTmuxBlockContext context;
    context.emit = [this](SshInstallTmuxBlockEvent e) { events.push_back(std::move(e)); };
    context.redraw = [this] { ++redraws; };
    context.focus = [this] { ++focuses; };
    context.add_host_to_denylist = [this](const std::string& h) { denied.push_back(h); };
    // Reads the same list that add_host_to_denylist fills, so a host denied through the block is
    // found at the next query.
    context.host_denied = [this](const std::string& h) { return std::find(denied.begin(), denied.end(), h) != denied.end(); };
    return std::make_unique<SshInstallTmuxBlock>(kivo::terminal::model::ansi::SystemDetails{"Linux", "apt", "bash", true},
                                                 "home script", "ssh host",
                                                 two_scripts ? std::optional<std::string>("apt script") : std::nullopt,
                                                 std::move(host), false, std::move(context));
  }
  // Going through the binding table tests the key as well as its action. The return type has to be
  // void because FAIL() returns from the function, and a key without a binding fails the test
  // instead of passing unnoticed.
  void press(SshInstallTmuxBlock& block, std::string_view key) {
    for (const auto& binding : install_tmux_block_bindings()) {
      if (binding.key == key) return block.handle_action(binding.action);
    }
    FAIL() << "no binding for " << key;
  }
  // The script and flag of the one RunInstallScript emitted, after InstallStarted.
  std::pair<std::string, bool> ran() const {
    // ASSERT is not possible in a function that returns a value, so at() guards the access: it
    // throws if an event is missing.
    EXPECT_EQ(events.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<install_tmux_event::InstallStarted>(events.at(0)));
    const auto& run = std::get<install_tmux_event::RunInstallScript>(events.at(1));
    return {run.script, run.package_manager};
  }
  std::vector<SshInstallTmuxBlockEvent> events;
  std::vector<std::string> denied;
  int redraws = 0;
  int focuses = 0;
};

TEST_F(InstallTmuxBlockKeys, EnterRunsTheSelectedScript) {
  struct Case {
    bool two_scripts;
    std::vector<std::string_view> keys;
    std::string script;
    bool package_manager;
  };
  // With two scripts the package manager one is selected first. Tab switches and wraps, so two
  // presses lead back to it; right moves to the home script and left returns. With one script
  // these keys change nothing.
  const Case cases[] = {
      {false, {}, "home script", false},
      {false, {"left", "right", "tab"}, "home script", false},
      {true, {}, "apt script", true},
      {true, {"tab"}, "home script", false},
      {true, {"tab", "tab"}, "apt script", true},
      {true, {"right", "left"}, "apt script", true},
      {true, {"right"}, "home script", false},
  };
  for (const Case& c : cases) {
    // The fixture is shared by the cases of this loop, and ran() expects exactly two events.
    events.clear();
    auto block = make(c.two_scripts);
    for (std::string_view key : c.keys) press(*block, key);
    // Moving the selection emits nothing; only enter does.
    EXPECT_TRUE(events.empty());
    press(*block, "enter");
    EXPECT_EQ(ran(), std::make_pair(c.script, c.package_manager));
    EXPECT_EQ(block->progress(), InstallTmuxProgress::Installing);
  }
}

TEST_F(InstallTmuxBlockKeys, AfterEnterOnlyOutputVisibilityAndInterruptRemain) {
  auto block = make(true, "host-1");
  EXPECT_TRUE(block->offers_denylist_item());
  press(*block, "down");  // Expands the script and focuses the block.
  EXPECT_EQ(block->script_header().first, "Hide");
  EXPECT_EQ(focuses, 1);
  press(*block, "down");
  EXPECT_EQ(block->script_header().first, "Expand to show script");
  // Drops whatever the steps so far emitted, so the count below belongs to enter alone.
  events.clear();
  press(*block, "enter");
  ASSERT_EQ(events.size(), 2u);
  events.clear();
  // Once installing, a second enter, escape, tab and the denylist action must have no effect: no
  // event is emitted and no host is denied.
  press(*block, "enter");
  press(*block, "escape");
  press(*block, "tab");
  block->handle_action(install_tmux_action::AddSshHostToDenylist{"host-1"});
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(denied.empty());
  EXPECT_FALSE(block->offers_denylist_item());
  EXPECT_TRUE(block->output_shown());
  EXPECT_EQ(block->script_header(), std::make_pair(std::string_view("Running..."), true));
  press(*block, "down");
  EXPECT_FALSE(block->output_shown());
  press(*block, "ctrl-c");
  // One event from "down", which now toggles the output instead of the script, and one from
  // "ctrl-c", in that order.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<install_tmux_event::OutputVisibilityToggled>(events[0]));
  EXPECT_TRUE(std::holds_alternative<install_tmux_event::InterruptRequested>(events[1]));
}

TEST_F(InstallTmuxBlockKeys, CancelAndDenylistDismiss) {
  auto block = make(false, "host-2");
  // Escape emits Dismissed but does not disable the block: the denylist action after it still
  // records the host and emits a second Dismissed.
  press(*block, "escape");
  block->handle_action(install_tmux_action::AddSshHostToDenylist{"host-2"});
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<install_tmux_event::Dismissed>(events[0]));
  EXPECT_TRUE(std::holds_alternative<install_tmux_event::Dismissed>(events[1]));
  EXPECT_EQ(denied, std::vector<std::string>{"host-2"});
  // A host the denylist already matches is not offered again; a block without host never is.
  EXPECT_FALSE(block->offers_denylist_item());
  EXPECT_FALSE(make(false)->offers_denylist_item());
}

}  // namespace
