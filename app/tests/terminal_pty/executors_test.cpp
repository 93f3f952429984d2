// The executors that run auxiliary commands as their own child processes. Git Bash, wsl.exe and
// a real SSH host do not exist here: their argument lists, environments and directories are
// checked as built; the Git Bash executor is also run with this machine's bash in its place.
#include <gtest/gtest.h>

#include "terminal/model/session/command_executor/choose.h"
#include "terminal/model/session/command_executor/env_assignment.h"
#include "terminal/model/session/command_executor/git_bash_command_executor.h"
#include "terminal/model/session/command_executor/local_command_executor.h"
#include "terminal/model/session/command_executor/remote_command_executor.h"
#include "terminal/model/session/command_executor/wsl_command_executor.h"

namespace kivo::terminal::model::session {
namespace {

using Args = std::vector<std::string>;
const std::string kGitBash = "C:\\Program Files\\Git\\bin\\bash.exe";

// The value it's shows where the syntaxes differ: bash and zsh close the string, add a
// double-quoted quote and reopen it, fish puts a backslash before the quote, and PowerShell
// doubles it. Fish also ends its last assignment with a semicolon, which shows up again in the WSL
// fish arguments.
TEST(EnvAssignment, EachShellsSyntaxWithQuotedNameAndValue) {
  const struct {
    ShellType shell;
    std::string expected;
  } cases[] = {
      {ShellType::Bash, "A='x y' B='it'\"'\"'s'"},
      {ShellType::Zsh, "A='x y' B='it'\"'\"'s'"},
      {ShellType::Fish, "set -x A 'x y'; set -x B 'it\\'s';"},
      {ShellType::PowerShell, "$A = 'x y' $B = 'it''s'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(env_assignment::format_all(c.shell, {{"A", "x y"}, {"B", "it's"}}), c.expected) << short_name(c.shell);
  }
  // The semicolon in the name is escaped with a backslash, so the shell reads X\;rm='1' as one
  // word instead of running rm as a second command.
  EXPECT_EQ(env_assignment::format_one(ShellType::Bash, "X;rm", "1"), "X\\;rm='1'") << "a name cannot end the word";
}

TEST(GitBashCommandExecutor, BuildsBashAndPowerShellChildrenAndRefusesOtherShells) {
  GitBashCommandExecutor executor("C:\\pwsh\\pwsh.exe", kGitBash);
  const std::string path = "/c/Windows:/usr/bin:/mingw64/bin";
  // For a command containing compgen, PATH entries under a drive mount are removed: /c/Windows
  // goes, while /usr/bin and /mingw64/bin stay in their order. The directory is converted to
  // Windows form, because the child is started as a Windows process.
  auto compgen = executor.child_for("compgen -c", ShellType::Bash, "/c/Users/me", EnvironmentVariables{{"PATH", path}});
  ASSERT_TRUE(compgen);
  EXPECT_EQ(compgen->argv, (Args{kGitBash, "--norc", "-c", "compgen -c"}));
  EXPECT_EQ(compgen->environment.at("PATH"), "/usr/bin:/mingw64/bin");
  EXPECT_EQ(compgen->current_directory, "c:\\Users\\me");
  auto ls = executor.child_for("ls", ShellType::Bash, {}, EnvironmentVariables{{"PATH", path}});
  EXPECT_EQ(ls->environment.at("PATH"), path) << "only completion listings drop the drive entries";
  // A directory without a leading drive such as /c has no Windows form here. The result is an
  // error with a message, not a child started in some other directory.
  EXPECT_EQ(executor.child_for("ls", ShellType::Bash, "relative/dir", {}).error().message.empty(), false)
      << "a directory that cannot be converted starts no child";

  // PowerShell needs a Windows PATH, so each entry is converted by itself: /usr/bin is placed
  // under the Git root, /c/Tools becomes c:\Tools, and bad adds no text, though the result still
  // ends with a semicolon. Other variables pass through unchanged, and the requested directory is
  // not applied to the child.
  auto pwsh = executor.child_for("Get-Item .", ShellType::PowerShell, "/c/ignored",
                                 EnvironmentVariables{{"PATH", "/usr/bin:/c/Tools:bad"}, {"FOO", "1"}});
  ASSERT_TRUE(pwsh);
  EXPECT_EQ(pwsh->argv, (Args{"C:\\pwsh\\pwsh.exe", "-NoProfile", "-c", "Get-Item ."}));
  EXPECT_EQ(pwsh->environment.at("PATH"), "C:\\Program Files\\Git\\usr\\bin;c:\\Tools;");
  EXPECT_EQ(pwsh->environment.at("FOO"), "1");
  EXPECT_FALSE(pwsh->current_directory);

  // Without a native shell path a PowerShell command fails with this message; it does not fall
  // back to the bash that is configured.
  EXPECT_EQ(GitBashCommandExecutor(std::nullopt, kGitBash).child_for("x", ShellType::PowerShell, {}, {}).error().message,
            "Windows native shell path not found");
  for (ShellType shell : {ShellType::Zsh, ShellType::Fish}) {
    EXPECT_EQ(executor.child_for("x", shell, {}, {}).error().message,
              "Git bash executor tried to execute on a shell that isn't supported");
  }
}

TEST(GitBashCommandExecutor, RunsItsBashWithTheFilteredPath) {
  // The word compgen sits in a shell comment, so bash ignores it while the executor still finds it
  // in the command text and filters PATH. The shell's own output then proves that the filtered
  // value reached the child: /c/Windows is gone and the rest is in order.
  GitBashCommandExecutor executor(std::nullopt, "/usr/bin/bash");
  Shell bash{ShellType::Bash, {}, {}, {}};
  auto result = executor
                    .execute_command("echo \"$PATH\" # compgen", bash, {},
                                     EnvironmentVariables{{"PATH", "/c/Windows:/usr/bin:/bin"}})
                    .wait();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->output, "/usr/bin:/bin\n");
  // The refusal of an unsupported shell also arrives through the waited result, so callers handle
  // it like any other failed run.
  auto refused = executor.execute_command("ls", Shell{ShellType::Fish, {}, {}, {}}, {}, {}).wait();
  ASSERT_FALSE(refused);
}

TEST(WslCommandExecutor, ArgumentsPathAssignmentAndWslenv) {
  WslCommandExecutor bash("Ubuntu", ShellType::Bash);
  // With no variables given, the command is passed on unchanged, with no assignment in front of
  // it.
  EXPECT_EQ(bash.child_for("ls", "/home/u", std::nullopt).argv,
            (Args{"wsl", "--distribution", "Ubuntu", "--cd", "/home/u", "--exec", "bash", "--norc", "-c", "ls"}));

  // PATH travels as an assignment in front of the command, and here compgen removes the /mnt/c
  // entry first. The other variables are set on the wsl process and named in WSLENV, the list WSL
  // uses to carry them into the distribution. The names come out sorted, BAR before FOO, although
  // FOO was given first.
  auto compgen = bash.child_for("compgen -c", {},
                                EnvironmentVariables{{"PATH", "/usr/bin:/mnt/c/Windows"}, {"FOO", "1"}, {"BAR", "2"}});
  EXPECT_EQ(compgen.argv.back(), "PATH='/usr/bin'; compgen -c");
  EXPECT_EQ(compgen.environment.at("WSLENV"), "BAR:FOO");
  EXPECT_EQ(compgen.environment.at("FOO"), "1");
  EXPECT_FALSE(compgen.environment.contains("PATH")) << "PATH is assigned inside the distribution";

  // A command without compgen keeps the /mnt/c entry. WSLENV is still set when PATH is the only
  // variable, but its list is empty.
  auto only_path = bash.child_for("ls", {}, EnvironmentVariables{{"PATH", "/usr/bin:/mnt/c/Windows"}});
  EXPECT_EQ(only_path.argv.back(), "PATH='/usr/bin:/mnt/c/Windows'; ls");
  EXPECT_EQ(only_path.environment.at("WSLENV"), "");

  // Fish's assignment already ends in a semicolon and the separator before the command adds
  // another, hence the two in a row. Fish also takes --no-config where bash takes --norc.
  WslCommandExecutor fish("Debian", ShellType::Fish);
  auto fish_child = fish.child_for("ls", {}, EnvironmentVariables{{"PATH", "/usr/bin"}});
  EXPECT_EQ(Args(fish_child.argv.end() - 5, fish_child.argv.end()),
            (Args{"--exec", "fish", "--no-config", "-c", "set -x PATH '/usr/bin';; ls"}));
}

TEST(RemoteCommandExecutor, ScriptAndSshArgumentsWithAndWithoutWsl) {
  // Assignments come first, then the change of directory, joined to the command with && so that
  // nothing runs in the wrong place if cd fails. With neither variables nor a directory, as in the
  // next check, the script is the bare command.
  EXPECT_EQ(RemoteCommandExecutor::script(ShellType::Bash, "ls", "/it's", EnvironmentVariables{{"A", "1"}}),
            "A='1';cd '/it'\"'\"'s' && ls");
  EXPECT_EQ(RemoteCommandExecutor::script(ShellType::Fish, "ls", std::nullopt, std::nullopt), "ls");
  // ssh requires a destination argument even when it reuses the connection behind a control
  // socket, so a fixed dummy fills that place. The same arguments follow both the direct and the
  // WSL prefix.
  const Args ssh_args{"-q", "-o", "PasswordAuthentication=no", "-o", "ForwardX11=no", "-o",
                      "ControlPath=/tmp/s", "placeholder@placeholder", "ls"};
  Args direct{"ssh"};
  direct.insert(direct.end(), ssh_args.begin(), ssh_args.end());
  EXPECT_EQ(RemoteCommandExecutor("/tmp/s").child_for("ls")->argv, direct);
  Args through_wsl{"wsl", "-d", "Ubuntu", "-e", "ssh"};
  through_wsl.insert(through_wsl.end(), ssh_args.begin(), ssh_args.end());
  EXPECT_EQ(RemoteCommandExecutor("/tmp/s", "Ubuntu").child_for("ls")->argv, through_wsl);
  // The byte 0xFF can never occur in valid UTF-8, and a socket path containing it gives an error
  // instead of an argument list.
  EXPECT_EQ(RemoteCommandExecutor(std::string("/tmp/\xff")).child_for("ls").error().message, "socket path must exist");
}

TEST(ChooseExecutor, LocalLaunchDataPicksWslGitBashOrLocalAndRemoteKeepsTheSpawningDistro) {
  auto [tx, rx] = sync::unbounded<writeable_pty::PtyControllerRequest>();
  SessionInfo info;
  info.session_type = SessionType::Local;
  info.shell.shell_type = ShellType::Bash;
  // The debug text names the chosen executor and its fields, so one string comparison checks both
  // the choice and the values handed over. The spawning session is optional and matters for the
  // remote cases below.
  const auto chosen = [&](const SessionInfo& i, const SessionInfo* spawning = nullptr) {
    return choose_executor(i, spawning, tx, {.windows_native_shell_path = "C:\\pwsh.exe"}).executor->debug_text();
  };
  info.launch_data = local_tty::launch_data::Wsl{"Ubuntu"};
  EXPECT_EQ(chosen(info), "WslCommandExecutor { distro_name: \"Ubuntu\", shell_type: Bash }");
  info.launch_data = local_tty::launch_data::GitBash{kGitBash};
  EXPECT_EQ(chosen(info), "GitBashCommandExecutor { windows_native_shell_path: Some(\"C:\\\\pwsh.exe\"), git_bash_path: \"C:\\\\Program Files\\\\Git\\\\bin\\\\bash.exe\" }");
  // The launch data is cleared before the WSL name is set, so the name alone must lead to the WSL
  // executor. Clearing the name as well leaves nothing that points elsewhere, and the local
  // executor is chosen.
  info.launch_data.reset();
  info.wsl_name = "Debian";
  EXPECT_EQ(chosen(info), "WslCommandExecutor { distro_name: \"Debian\", shell_type: Bash }");
  info.wsl_name.reset();
  EXPECT_TRUE(chosen(info).starts_with("LocalCommandExecutor { local_shell_path: None, shell_type: Bash"));

  SessionInfo ssh;
  ssh.session_type = SessionType::Remote;
  ssh.legacy_ssh = LegacySshSession{"/tmp/socket"};
  // Only the spawning session carries the distribution. The same ssh session gives Ubuntu when
  // started from this one and no distribution when no spawning session is passed.
  SessionInfo from_wsl = info;
  from_wsl.launch_data = local_tty::launch_data::Wsl{"Ubuntu"};
  EXPECT_EQ(chosen(ssh, &from_wsl), "RemoteCommandExecutor { control_socket_path: \"/tmp/socket\", wsl_distro: Some(\"Ubuntu\") }");
  EXPECT_EQ(chosen(ssh), "RemoteCommandExecutor { control_socket_path: \"/tmp/socket\", wsl_distro: None }");
}

}  // namespace
}  // namespace kivo::terminal::model::session
