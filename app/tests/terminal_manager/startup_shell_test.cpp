/*
 * Checks how the two shell settings, a newer one and an older plain string, are resolved against
 * the shells detected on disk, and how the result becomes the manager's selection. Each resolving
 * test builds a temporary folder of fake executables, runs detection over it, and passes the
 * result to the resolver with different settings. The answers are read back through small helpers
 * that look inside the choice variant.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support/real_shell.h"
#include "terminal/local_tty/startup_shell.h"

namespace kivo::terminal::local_tty {
namespace {

namespace choice = available_shells::choice;

// Detected shells from a folder holding executables named `names`.
struct Installed {
  test::TempHome folder;
  // Optional so that detection can wait until the constructor body has written the executables.
  std::optional<available_shells::AvailableShells> shells;
  explicit Installed(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      const auto path = folder.path() / name;
      std::ofstream(path) << "#!/bin/sh\n";
      std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    // The second path is not created here, so the fake executables are what detection has to find.
    shells.emplace(available_shells::DetectionInput{folder.path().string(), folder.path() / "no-shells"});
  }
  // `canonical` throws if the file is missing, so pass only names given to the constructor.
  std::filesystem::path path(const char* name) const { return std::filesystem::canonical(folder.path() / name); }
};

// A choice that is neither known nor custom gives nullopt, so comparing it with a path fails the
// expectation instead of throwing.
std::optional<std::filesystem::path> executable_of(const available_shells::AvailableShell& shell) {
  if (auto* known = std::get_if<choice::KnownLocal>(shell.choice.get())) return known->config.executable_path;
  if (auto* custom = std::get_if<choice::Custom>(shell.choice.get())) return custom->config.executable_path;
  return std::nullopt;
}
bool is_default(const available_shells::AvailableShell& shell) {
  return std::holds_alternative<choice::SystemDefault>(*shell.choice);
}

TEST(StartupShell, SettingsPickAnInstalledShellOrTheSystemDefault) {
  Installed with_zsh({"bash", "zsh"});
  const auto& shells = *with_zsh.shells;
  EXPECT_TRUE(is_default(resolve_startup_shell(shells, std::nullopt, std::nullopt)));
  EXPECT_EQ(executable_of(resolve_startup_shell(shells, std::nullopt, "zsh")), with_zsh.path("zsh"));
  EXPECT_TRUE(is_default(resolve_startup_shell(shells, std::nullopt, "fish")));
  // The newer setting wins, and a shell it names that is gone gives the default, not the older one.
  EXPECT_EQ(executable_of(resolve_startup_shell(shells, new_session_shell::Executable{with_zsh.path("bash")}, "zsh")),
            with_zsh.path("bash"));
  EXPECT_TRUE(is_default(resolve_startup_shell(shells, new_session_shell::Wsl{"Ubuntu"}, "zsh")));
  // An explicit system default counts as a set value: unlike nullopt above, it does not fall
  // through to "zsh".
  EXPECT_TRUE(is_default(resolve_startup_shell(shells, new_session_shell::SystemDefault{}, "zsh")));
  // A custom path is taken as it stands, installed or not.
  const auto custom = resolve_startup_shell(shells, std::nullopt, "/opt/shells/zsh");
  ASSERT_TRUE(std::holds_alternative<choice::Custom>(*custom.choice));
  EXPECT_EQ(executable_of(custom), std::filesystem::path("/opt/shells/zsh"));
  // The bytes FF FE are not valid UTF-8.
  EXPECT_TRUE(is_default(resolve_startup_shell(shells, std::nullopt, std::string("\xff\xfe"))));

  Installed none({});
  EXPECT_TRUE(is_default(resolve_startup_shell(*none.shells, std::nullopt, "bash")));
}

TEST(StartupShell, ChoicesBecomeTheManagersSelection) {
  EXPECT_TRUE(std::holds_alternative<shell_selection::Default>(selection_for(choice::SystemDefault{})));
  const auto selection =
      selection_for(choice::KnownLocal{available_shells::LocalConfig{"zsh", "/bin/zsh", ShellType::Zsh}});
  // This points into `selection`, which must therefore be a named local that outlives the checks.
  const auto* executable = std::get_if<shell_selection::Executable>(&selection);
  ASSERT_TRUE(executable);
  EXPECT_EQ(executable->path, "/bin/zsh");
  EXPECT_EQ(executable->shell_type, ShellType::Zsh);
}

}  // namespace
}  // namespace kivo::terminal::local_tty
