#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "terminal/available_shells.h"
#include "terminal/local_tty/shell.h"
#include "terminal/shell/quote.h"
#include "util/windows_util.h"

namespace kivo::terminal {
namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path dir = fs::temp_directory_path() / ("kivo-shells-" + std::to_string(::getpid()));
  TempDir() { fs::create_directories(dir); }
  ~TempDir() { fs::remove_all(dir); }
  fs::path file(const std::string& name, bool executable) const {
    auto path = dir / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
    ::chmod(path.c_str(), executable ? 0755 : 0644);
    return path;
  }
};

TEST(ShellType, FromProgramName) {
  const std::pair<const char*, std::optional<ShellType>> cases[] = {
      {"bash", ShellType::Bash},       {"-bash", ShellType::Bash},  {"/usr/bin/bash", ShellType::Bash},
      {"-zsh", ShellType::Zsh},        {"/bin/zsh", ShellType::Zsh}, {"fish", ShellType::Fish},
      {"pwsh", ShellType::PowerShell}, {"wsl.exe", std::nullopt},   {"rbash", std::nullopt},
      {"dash", std::nullopt},
  };
  for (auto [name, type] : cases) EXPECT_EQ(shell_type_from_program_name(name), type) << name;
}

// Each quoted value must come back unchanged from the real shell.
TEST(QuoteForShell, RealShellsReadTheValueBack) {
  const std::string values[] = {"plain", "it's", "a b", "$(touch /tmp/x)", "back\\slash'", "", "\"q\";`x`"};
  const std::pair<ShellType, std::string> shells[] = {{ShellType::Bash, "/usr/bin/bash"}, {ShellType::Zsh, "/usr/bin/zsh"},
                                                      {ShellType::Fish, "/usr/bin/fish"}};
  for (const auto& [type, program] : shells) {
    if (!util::is_executable_file(program)) continue;
    for (const auto& value : values) {
      std::string command = program + " -c " + quote_for_shell(ShellType::Bash, "printf %s " + quote_for_shell(type, value));
      std::string out;
      if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (auto n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        ::pclose(pipe);
      }
      EXPECT_EQ(out, value) << program;
    }
  }
}

TEST(ExecutableLookup, PathSearchNeedsAnExecutableRegularFile) {
  TempDir tmp;
  tmp.file("a/zsh", false);
  auto good = tmp.file("b/zsh", true);
  fs::create_directories(tmp.dir / "c/fish");  // a directory is no executable
  std::string path = (tmp.dir / "a").string() + ":" + (tmp.dir / "c").string() + ":" + (tmp.dir / "b").string();
  ::setenv("PATH_BACKUP_FOR_TEST", std::getenv("PATH"), 1);
  ::setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(util::find_executable("zsh"), good);
  EXPECT_EQ(util::find_executable("fish"), std::nullopt);
  EXPECT_EQ(util::find_executable((tmp.dir / "a/zsh").string()), std::nullopt) << "a path is only checked";
  ::setenv("PATH", std::getenv("PATH_BACKUP_FOR_TEST"), 1);
  EXPECT_EQ(util::path_directories("/x:/y:/x::/z").size(), 3u);
}

TEST(ShellResolution, OverrideMustNameAKnownShell) {
  local_tty::InitScriptSource scripts = [](ShellType) { return std::string("SCRIPT"); };
  ::setenv("KIVO_SHELL_PATH", "/usr/bin/bash", 1);
  auto starter = local_tty::resolve_shell_path(local_tty::shell_selection::Default{}, scripts);
  ::setenv("KIVO_SHELL_PATH", "/usr/bin/env", 1);
  auto invalid = local_tty::resolve_shell_path(local_tty::shell_selection::Default{}, scripts);
  ::unsetenv("KIVO_SHELL_PATH");
  ASSERT_TRUE(starter && *starter);
  auto* forced = std::get_if<local_tty::shell_starter::ShellPathOverride>(&**starter);
  ASSERT_TRUE(forced);
  EXPECT_EQ(forced->args, (std::vector<std::string>{"-c", "exec -a bash '/usr/bin/bash' --rcfile <(echo 'SCRIPT')"}));
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error(), "Cannot spawn shell; $KIVO_SHELL_PATH is invalid: /usr/bin/env");
  auto fallback = local_tty::resolve_shell_path(local_tty::shell_selection::Default{}, scripts);
  ASSERT_TRUE(fallback && *fallback) << "the login shell or bash is always found here";
  EXPECT_TRUE(std::holds_alternative<local_tty::shell_starter::Fallback>(**fallback));
}

// The search runs once per process, so each case runs in a fresh copy of the test binary.
TEST(ShellResolution, TheFallbackTakesShellBeforeTheAccountsShellUnlessItIsNoKnownShell) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const passwd* account = ::getpwuid(::getuid());
  ASSERT_NE(account, nullptr);
  const std::string login = account->pw_shell ? account->pw_shell : "";
  const auto login_found = local_tty::shell_type_for_path(login);
  if (!login_found) GTEST_SKIP() << "the account's shell " << login << " is no known shell";
  std::optional<fs::path> other;
  for (const char* name : {"zsh", "fish", "bash"}) {
    auto found = util::find_executable(name);
    if (found && found->filename() != login_found->first.filename()) other = found;
  }
  if (!other) GTEST_SKIP() << "no second shell is installed";
  const auto fallback_is = [](const std::string& shell, const fs::path& expected) {
    ::setenv("SHELL", shell.c_str(), 1);
    ::unsetenv("KIVO_SHELL_PATH");
    auto found = local_tty::fallback_shell([](ShellType) { return std::string(); });
    std::exit(found && found->program == expected ? 0 : 1);
  };
  const struct {
    std::string shell;
    fs::path expected;
  } cases[] = {{other->string(), *other}, {"/bin/sh", login_found->first}, {"", login_found->first}};
  for (const auto& c : cases) {
    SCOPED_TRACE("SHELL=" + c.shell);
    EXPECT_EXIT(fallback_is(c.shell, c.expected), testing::ExitedWithCode(0), "");
  }
}

TEST(ShellResolution, ProgramPathIsQuotedInTheExecLine) {
  auto args = local_tty::init_shell_args("/opt/it's here/zsh", ShellType::Zsh, "");
  EXPECT_EQ(args[1], "exec -a -zsh '/opt/it'\"'\"'s here/zsh' -g --no-rcs");
  auto json = local_tty::to_json(local_tty::launch_data::Executable{"/usr/bin/zsh", ShellType::Zsh});
  EXPECT_EQ(json.dump(), R"({"Executable":{"executable_path":"/usr/bin/zsh","shell_type":"Zsh"}})");
  EXPECT_EQ(local_tty::launch_data_from_json(json),
            local_tty::ShellLaunchData(local_tty::launch_data::Executable{"/usr/bin/zsh", ShellType::Zsh}));
}

TEST(AvailableShells, FindsEachShellOnceAcrossPathAndEtcShells) {
  TempDir tmp;
  auto bash = tmp.file("bin/bash", true);
  auto zsh1 = tmp.file("bin/zsh", true);
  auto zsh2 = tmp.file("opt/zsh", true);
  tmp.file("bin/fish", false);
  fs::create_symlink(tmp.dir / "bin", tmp.dir / "link");
  std::ofstream(tmp.dir / "shells") << "# comment\n" << bash.string() << "\n" << zsh2.string() << "\n";
  available_shells::AvailableShells shells({(tmp.dir / "bin").string() + ":" + (tmp.dir / "link").string(),
                                            tmp.dir / "shells", true});
  std::vector<std::string> ids;
  for (const auto& s : shells.shells()) ids.push_back(*s.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"local:" + bash.string(), "local:" + zsh1.string(), "local:" + zsh2.string()}))
      << "a directory reached twice through a link gives one entry";
  EXPECT_EQ(shells.display_name_count("Zsh"), 2u);
  EXPECT_EQ(shells.unique_display_name(shells.shells()[1]), "Zsh (" + zsh1.string() + ")");
  EXPECT_EQ(shells.unique_display_name(shells.shells()[0]), "Bash");
}

}  // namespace
}  // namespace kivo::terminal
