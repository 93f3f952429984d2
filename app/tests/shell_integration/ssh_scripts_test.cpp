// The SSH kivoify and tmux installation scripts, run for real: each is made one line, as the
// terminal types it, and run by a real bash, zsh or fish standing in for the remote shell, with
// stand-in tmux programs on its PATH.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "support/real_shell.h"
#include "terminal/model/ansi/dcs_hooks.h"
#include "terminal/ssh/install_tmux.h"
#include "terminal/ssh/kivoify.h"
#include "terminal/ssh/util.h"

namespace {

namespace fs = std::filesystem;
using kivo::terminal::ShellType;
using namespace kivo::terminal::model::ansi;

// The output keeps its escape sequences and mixes stdout with stderr. Only hooks in the hex DCS
// form land in hooks; those sent as plain JSON in an OSC stay in the output text.
struct ScriptRun {
  std::string output;
  std::vector<DProtoHook> hooks;
};

// Runs `program -c script` with only the given environment and returns its output and hooks.
ScriptRun run(const std::string& program, const std::string& script, const std::vector<std::string>& environment) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid == 0) {
    // Error messages go into the same pipe as normal output, so a failed assertion that prints the
    // output shows them too.
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(out[0]);
    // execve takes pointers to non-const char but leaves the strings unchanged, so the casts are
    // harmless. Both arrays must end with a null pointer, and the strings they point to outlive
    // the call.
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("-c"),
                               const_cast<char*>(script.c_str()), nullptr};
    std::vector<char*> envp;
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // execve does not search the PATH, so program must be a path to the shell and not a bare name.
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve fails. _exit skips the exit handlers and buffered output copied
    // from the test process, which a normal exit would run a second time.
    _exit(127);
  }
  // The parent has to give up its own write end, or the read loop below would never see the end of
  // the output.
  close(out[1]);
  ScriptRun result;
  char buffer[4096];
  // Reads to the end before waiting for the child. The other way round, a script that fills the
  // pipe would block on writing while the parent blocks on waitpid.
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) result.output.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  waitpid(pid, nullptr, 0);
  for (std::size_t at = result.output.find("\x1bP$d"); at != std::string::npos;
       at = result.output.find("\x1bP$d", at + 1)) {
    // The payload lies between the four-byte opening and the 0x9C terminator: with at 10 and end
    // 20 it is the 6 bytes from 14 on. A hook without a terminator ends the search.
    const std::size_t end = result.output.find('\x9c', at);
    if (end == std::string::npos) break;
    decode_hex_hook(std::string_view(result.output).substr(at + 4, end - at - 4), [&](HookResult hook) {
      if (!hook) throw std::runtime_error("unreadable hook: " + hook.error());
      result.hooks.push_back(std::move(*hook));
    });
  }
  return result;
}

// The fixed /bin/sh interpreter lets these programs start even when the PATH holds nothing but the
// test's own folder. The stream is closed before the permissions are set, so the file is complete
// when it is first run.
void write_program(const fs::path& path, const std::string& body) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n" << body;
  fs::permissions(path, fs::perms::owner_all);
}

// Needs the shell to be installed on this machine.
std::string program_of(ShellType shell) { return kivo::test::installed_shell(shell)->string(); }

class SshSessionScript : public testing::TestWithParam<ShellType> {};

// Which tmux the session script starts, or why it refuses, for the tmux versions a host may have.
TEST_P(SshSessionScript, StartsASupportedTmuxOrReportsWhyNot) {
  const ShellType shell = GetParam();
  struct Case {
    const char* version_output;  // nullptr: no tmux at all
    std::string_view reason;     // empty: tmux is started
  };
  // The limit runs between 2.9 and 2.9a, so the letter after the number has to count in the
  // comparison.
  const Case cases[] = {
      {"tmux 3.3a", ""}, {"tmux 3.0", ""}, {"tmux 2.9a", ""},
      {"tmux 2.9", "UnsupportedTmuxVersion"}, {"tmux 1.8", "UnsupportedTmuxVersion"},
      {"", "TmuxFailed"}, {nullptr, "TmuxNotInstalled"},
  };
  const std::string script = kivo::terminal::ssh::util::script_to_one_line(
      *kivo::terminal::ssh_kivoify::session_script("Linux", shell));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version_output ? c.version_output : "(none)");
    kivo::test::TempHome home;
    const fs::path bin = home.path() / "bin";
    fs::create_directories(bin);
    // The PATH will hold only this folder, so a tmux or package manager installed on the test
    // machine cannot change the result. The tools linked here are the ones the script can find.
    for (const char* tool : {"od", "tr", "sort", "tail", "uname", "id", "whoami", "sh", "cat"}) {
      fs::create_symlink(fs::path("/usr/bin") / tool, bin / tool);
    }
    if (c.version_output) {
      write_program(bin / "tmux", std::string("[ \"$1\" = -V ] && { printf '%s\\n' '") + c.version_output +
                                      "'; exit 0; }\necho \"started with $*\" > \"$HOME/started\"\n");
    }
    const ScriptRun result = run(program_of(shell), script,
                           {"HOME=" + home.path().string(), "PATH=" + bin.string(), "SHELL=/bin/" + std::string(kivo::terminal::short_name(shell))});
    const bool started = fs::exists(home.path() / "started");
    if (c.reason.empty()) {
      ASSERT_TRUE(started) << result.output;
      std::ifstream in(home.path() / "started");
      std::string line;
      std::getline(in, line);
      EXPECT_EQ(line, "started with -Lkivo -CC");
      // Exactly one hook, so a successful start must not report a refusal as well. The value
      // "user" stands for the tmux found on the PATH.
      ASSERT_EQ(result.hooks.size(), 1u) << result.output;
      EXPECT_EQ(result.hooks[0].as<SshTmuxInstallerValue>()->text, "user");
      continue;
    }
    EXPECT_FALSE(started);
    ASSERT_FALSE(result.hooks.empty()) << result.output;
    // The refusal is taken from the last hook, so hooks sent before it do not matter. as gives
    // null when the hook is of another kind.
    const auto* reason = result.hooks.back().as<KivoificationUnavailableReason>();
    ASSERT_NE(reason, nullptr) << result.output;
    if (c.reason == "TmuxFailed") {
      EXPECT_TRUE(std::holds_alternative<unavailable::TmuxFailed>(*reason));
    } else if (c.reason == "UnsupportedTmuxVersion") {
      ASSERT_TRUE(std::holds_alternative<unavailable::UnsupportedTmuxVersion>(*reason));
      EXPECT_EQ(std::get<unavailable::UnsupportedTmuxVersion>(*reason).details.operating_system, "Linux");
    } else {
      ASSERT_TRUE(std::holds_alternative<unavailable::TmuxNotInstalled>(*reason)) << result.output;
      const auto& missing = std::get<unavailable::TmuxNotInstalled>(*reason);
      EXPECT_EQ(missing.details.shell, kivo::terminal::short_name(shell));
      EXPECT_EQ(missing.details.writable_home, true);
      EXPECT_EQ(missing.details.package_manager, "");  // None of the managers is on this PATH.
    }
  }
}

// With both a tmux on the PATH and the program's own tmux, bash and zsh prefer the program's own;
// fish on Linux the one on the PATH.
TEST_P(SshSessionScript, ChoosesBetweenTheProgramsTmuxAndTheSystemOne) {
  const ShellType shell = GetParam();
  kivo::test::TempHome home;
  const fs::path bin = home.path() / "bin";
  for (const char* tool : {"od", "tr", "sort", "tail", "uname"}) {
    fs::create_directories(bin);
    fs::create_symlink(fs::path("/usr/bin") / tool, bin / tool);
  }
  const std::string fake = "[ \"$1\" = -V ] && { echo 'tmux 3.4'; exit 0; }\necho \"$0\" > \"$HOME/started\"\n";
  write_program(bin / "tmux", fake);
  write_program(home.path() / ".kivo/tmux/execute_tmux.sh", fake);
  const ScriptRun result = run(program_of(shell),
                         kivo::terminal::ssh::util::script_to_one_line(*kivo::terminal::ssh_kivoify::session_script("Linux", shell)),
                         {"HOME=" + home.path().string(), "PATH=" + bin.string()});
  ASSERT_FALSE(result.hooks.empty()) << result.output;
  const bool system_first = shell == ShellType::Fish;
  EXPECT_EQ(result.hooks[0].as<SshTmuxInstallerValue>()->text, system_first ? "user" : "kivo");
  std::ifstream in(home.path() / "started");
  std::string started;
  std::getline(in, started);
  // For bash and zsh the recorded path must end in execute_tmux.sh; for fish it is bin/tmux, so
  // both sides of the comparison are false.
  EXPECT_EQ(started.ends_with("execute_tmux.sh"), !system_first) << started;
}

// Runs each SshSessionScript test once per shell and puts the shell's short name in the test name,
// so a failure shows which shell it belongs to.
INSTANTIATE_TEST_SUITE_P(Shells, SshSessionScript, testing::Values(ShellType::Bash, ShellType::Zsh, ShellType::Fish),
                         [](const auto& info) { return std::string(kivo::terminal::short_name(info.param)); });

// The begin one-liner parses and runs in every shell a remote host may have, and reports it.
TEST(SshBeginScript, ReportsTheRemoteShellInEveryShell) {
  const std::string line = kivo::terminal::ssh::util::script_to_one_line(kivo::terminal::ssh_kivoify::begin_script());
  struct Case {
    std::string program;
    std::string_view shell;
  };
  // A plain sh is not one of the supported shells, yet it must still run the line and report
  // itself as "unknown".
  const Case cases[] = {{program_of(ShellType::Bash), "bash"}, {program_of(ShellType::Zsh), "zsh"},
                        {program_of(ShellType::Fish), "fish"}, {"/bin/sh", "unknown"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string expected = std::string("\x1b]9278;f;{\"hook\": \"InitSsh\", \"value\": { \"shell\": \"") +
                                 std::string(c.shell) + "\", \"uname\": \"Linux\" }}\a";
    // The whole output is compared, stderr included, so even a harmless warning from one of the
    // shells fails the test. The hook is plain JSON in an OSC, which run does not decode.
    EXPECT_EQ(run(c.program, line, {"PATH=/usr/bin:/bin"}).output, expected);
    // With KIVO_BOOTSTRAPPED set, the line must stay silent and not report the shell again.
    EXPECT_EQ(run(c.program, line, {"PATH=/usr/bin:/bin", "KIVO_BOOTSTRAPPED=1"}).output, "");
  }
}

SystemDetails linux_details(std::string shell, std::string package_manager = "apt") {
  return SystemDetails{"Linux", std::move(package_manager), std::move(shell), true};
}

TEST(InstallTmuxScripts, ChoiceBySystemShellAndPackageManager) {
  using namespace kivo::terminal::install_tmux;
  // The scripts are only built in this test and not run, so neither the address nor the digests
  // have to be real.
  const PortableTmuxSource source{"https://example.test/tmux", "ab", "cd"};
  EXPECT_TRUE(script_for_shell(linux_details("zsh"), source));
  EXPECT_TRUE(script_for_shell(linux_details("fish"), source));
  EXPECT_FALSE(script_for_shell(linux_details("tcsh"), source));
  // On Darwin the script goes through Homebrew, so without that package manager there is none to
  // offer, and other systems such as FreeBSD get none either.
  EXPECT_TRUE(script_for_shell({"Darwin", "homebrew", "bash", true}, source)->starts_with("# Installs tmux with Homebrew"));
  EXPECT_FALSE(script_for_shell({"Darwin", "", "bash", true}, source));
  EXPECT_FALSE(script_for_shell({"FreeBSD", "", "bash", true}, source));

  // The last argument says whether sudo may be used; the same kind of command is then expected
  // with or without the prefix.
  const auto with_sudo = script_for_package_manager(linux_details("bash", "dnf"), true);
  ASSERT_TRUE(with_sudo);
  EXPECT_NE(with_sudo->find("sudo dnf install -y tmux"), std::string::npos);
  const auto without_sudo = script_for_package_manager(linux_details("bash", "pacman"), false);
  ASSERT_TRUE(without_sudo);
  EXPECT_EQ(without_sudo->find("sudo "), std::string::npos);
  EXPECT_NE(without_sudo->find("pacman -S --noconfirm tmux"), std::string::npos);
  // Fish gets no package manager script although it has a portable one above. Neither does a
  // manager unknown on Linux, nor Darwin, even with a manager that Linux accepts.
  EXPECT_FALSE(script_for_package_manager(linux_details("fish", "apt"), true));
  EXPECT_FALSE(script_for_package_manager(linux_details("bash", "brew"), true));
  EXPECT_FALSE(script_for_package_manager({"Darwin", "apt", "bash", true}, true));
}

// Each test gets its own fixture and so its own home folder, but the installs within one test
// share it. make_archive has to run before an install that is meant to succeed, since it creates
// both the archive and the digest to pass on.
class PortableInstall : public testing::Test {
 protected:
  // Runs the Linux install script for `shell` against an archive folder on this machine.
  ScriptRun install(ShellType shell, const kivo::terminal::install_tmux::PortableTmuxSource& source) {
    SystemDetails details = linux_details(std::string(kivo::terminal::short_name(shell)));
    const auto script = kivo::terminal::install_tmux::script_for_shell(details, source);
    if (!script) throw std::runtime_error("no install script");
    // Unlike the session tests, this uses the machine's real tools, because the script really
    // fetches, checks and unpacks the archive.
    return run(program_of(shell), kivo::terminal::ssh::util::script_to_one_line(*script),
               {"HOME=" + home_.path().string(), "PATH=/usr/bin:/bin"});
  }
  // A portable tmux archive whose tmux records how it was started.
  std::string make_archive() {
    const fs::path root = home_.path() / "archive";
    // Records TERM along with the arguments, so a test can check the environment the script gives
    // tmux as well as the command line.
    write_program(root / "bin/tmux", "echo \"$TERM $*\" > \"$HOME/started\"\n");
    fs::create_directories(root / "lib");
    fs::create_directories(root / "share/terminfo");
    fs::create_directories(mirror());
    // Packing "." from inside root stores paths such as ./bin/tmux without the folders above them.
    // The mirror folder lies beside root, so the archive does not try to pack itself.
    const std::string tar = "tar -czf '" + (mirror() / "tmux-amd64.tar.gz").string() + "' -C '" + root.string() + "' .";
    if (std::system(tar.c_str()) != 0) throw std::runtime_error("tar failed");
    const std::string sum = "sha256sum '" + (mirror() / "tmux-amd64.tar.gz").string() + "'";
    // pclose runs on every way out, including the throw below.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(sum.c_str(), "r"), pclose);
    // sha256sum prints 64 hex digits before the file name. The 65th byte stays zero and ends the
    // string.
    char digest[65] = {};
    if (fread(digest, 1, 64, pipe.get()) != 64) throw std::runtime_error("sha256sum failed");
    return digest;
  }
  fs::path mirror() const { return home_.path() / "mirror"; }
  fs::path home() const { return home_.path(); }

 private:
  kivo::test::TempHome home_;
};

TEST_F(PortableInstall, InstallsTheVerifiedArchiveAndStartsItsTmux) {
  const std::string digest = make_archive();
  for (ShellType shell : {ShellType::Bash, ShellType::Fish}) {
    SCOPED_TRACE(std::string(kivo::terminal::short_name(shell)));
    // Removes what the previous shell's tmux wrote, so each shell has to start tmux itself to
    // pass. On the first pass there is no file, which remove accepts.
    fs::remove(home() / "started");
    const ScriptRun result = install(shell, {"file://" + mirror().string(), digest, ""});
    // The install script sends a hook only to report a failure, so a good run has none.
    EXPECT_TRUE(result.hooks.empty()) << result.output;
    std::ifstream in(home() / "started");
    std::string started;
    std::getline(in, started);
    // install passes no TERM, so the tmux-256color seen here has to be set on the way to tmux.
    EXPECT_EQ(started, "tmux-256color -Lkivo -CC") << result.output;
    EXPECT_TRUE(fs::exists(home() / ".kivo/tmux/local/bin/tmux"));
  }
}

// A failing step reports the failing command, its quotes and backslashes escaped so the report
// stays readable JSON, and removes the half-made install. A URL setting cannot run commands.
TEST_F(PortableInstall, FailuresAreReportedAsReadableJsonAndCleanUp) {
  const std::string digest = make_archive();
  struct Case {
    std::string url;
    std::string digest;
    std::string_view failing;  // a part of the reported command
  };
  // The first case fetches a real archive whose digest does not match, so it fails at the check.
  // The second fails already at the download, and its address holds a double quote, a command
  // substitution and a backslash to test both quoting and JSON escaping.
  const Case cases[] = {
      {"file://" + mirror().string(), std::string(64, '0'), "sha256sum"},
      {"file:///nowhere/\"$(touch " + (home() / "pwned").string() + ")\\", digest, "wget"},
  };
  for (ShellType shell : {ShellType::Bash, ShellType::Zsh, ShellType::Fish}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kivo::terminal::short_name(shell)) + " " + c.url);
      const ScriptRun result = install(shell, {c.url, c.digest, ""});
      // run throws on a hook it cannot decode, so getting this far already shows that the report
      // was readable JSON.
      ASSERT_EQ(result.hooks.size(), 1u) << result.output;
      const auto* failed = result.hooks[0].as<TmuxInstallFailedInfo>();
      ASSERT_NE(failed, nullptr);
      EXPECT_NE(failed->command.find(c.failing), std::string::npos) << failed->command;
      EXPECT_FALSE(failed->line.empty());
      // Also keeps the cases apart: they share one home, and a leftover install would be there
      // when the next case starts.
      EXPECT_FALSE(fs::exists(home() / ".kivo/tmux"));
      EXPECT_FALSE(fs::exists(home() / "started"));
      // This file would exist if a shell had run the command inside the address instead of
      // treating it as text.
      EXPECT_FALSE(fs::exists(home() / "pwned"));
    }
  }
}

}  // namespace
