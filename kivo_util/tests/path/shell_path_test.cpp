/*
 * Checks the translation of MSYS and WSL paths to Windows form, the search for the Git folder
 * behind a bash path, the recognition of UNC prefixes, and the shortening and expanding of the
 * home folder. Windows paths are handled as plain text, so the tests run on a Unix host.
 * PROGRAMFILES and HOME belong to the whole process, so the tests that depend on them set or clear
 * them first.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "path/home.h"
#include "path/shell_path.h"

namespace kivo::path {
namespace {

constexpr std::string_view git = "C:\\Program Files\\Git";

// The root, /etc and /usr land under the Git folder passed in, a single lower-case letter is a
// drive, and /wsl$ becomes a network share. Empty and single-dot components vanish but double dots
// stay: /c/Users//me/./src gives c:\Users\me\src, while /c/a/../b gives c:\a\..\b. Text starting
// with ~ passes through unchanged.
TEST(MsysPathToHost, Conversions) {
  struct Case {
    std::string text;
    Flavour flavour;
    std::string expected;
  } cases[] = {
      {"/", Flavour::Unix, "C:\\Program Files\\Git"},
      {"/etc", Flavour::Unix, "C:\\Program Files\\Git\\etc"},
      {"/usr/bin/ls", Flavour::Unix, "C:\\Program Files\\Git\\usr\\bin\\ls"},
      {"/c", Flavour::Unix, "c:\\"},
      {"/c/Users//me/./src", Flavour::Unix, "c:\\Users\\me\\src"},
      {"/c/a/../b", Flavour::Unix, "c:\\a\\..\\b"},
      {"~/x", Flavour::Unix, "~/x"},
      {"/wsl$/Ubuntu/home", Flavour::Unix, "\\\\wsl$\\Ubuntu\\home"},
      {"//wsl$/Ubuntu/home", Flavour::Windows, "//wsl$/Ubuntu/home"},
  };
  for (const auto& c : cases) {
    auto host = msys_path_to_host({c.text, c.flavour}, git);
    // The assertion stops the test here, since reading the value of a failed conversion below
    // would be undefined.
    ASSERT_TRUE(host.has_value()) << c.text;
    EXPECT_EQ(*host, c.expected) << c.text;
  }
}

// Unlike /etc and /usr, the folders /opt and /home have no place under the Git folder, and /ws is
// too long to be a drive letter. Text already in Windows form is refused for its flavour.
TEST(MsysPathToHost, Errors) {
  struct Case {
    std::string text;
    Flavour flavour;
    std::string_view message;
  } cases[] = {
      {"relative/dir", Flavour::Unix, "Given path was not absolute"},
      {"/opt/x", Flavour::Unix, "Given path was not in any drive"},
      {"/home/me", Flavour::Unix, "Given path was not in any drive"},
      {"/C/Users", Flavour::Unix, "Given path was not in any drive"},  // drive letters are lower case
      {"/ws", Flavour::Unix, "Given path was not in any drive"},
      {"C:\\x", Flavour::Windows, "Given path was not a UNIX path"},
      {"\\\\server\\share", Flavour::Windows, "Given path was not a UNIX path"},
  };
  for (const auto& c : cases) {
    auto host = msys_path_to_host({c.text, c.flavour}, git);
    ASSERT_FALSE(host.has_value()) << c.text;
    EXPECT_EQ(display_text(host.error()), c.message) << c.text;
  }
}

// Below /mnt only a single letter is a drive: /mnt/d gives d:\, while /mnt/data/x goes to the
// share of the distribution as \\WSL$\Ubuntu\mnt\data\x. Other absolute paths go to that share
// too, and the root gives the bare share without a trailing backslash.
TEST(WslPathToHost, ConversionsAndErrors) {
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"/mnt/d", "d:\\"},
      {"/mnt/c/Users/me", "c:\\Users\\me"},
      {"/mnt/data/x", "\\\\WSL$\\Ubuntu\\mnt\\data\\x"},
      {"/home/me", "\\\\WSL$\\Ubuntu\\home\\me"},
      {"/", "\\\\WSL$\\Ubuntu"},
  };
  for (const auto& c : cases) {
    auto host = wsl_path_to_host({c.text, Flavour::Unix}, "Ubuntu");
    ASSERT_TRUE(host.has_value()) << c.text;
    EXPECT_EQ(*host, c.expected) << c.text;
  }
  EXPECT_EQ(wsl_path_to_host({"home/me", Flavour::Unix}, "Ubuntu").error(), WslPathError::NotAbsolute);
  EXPECT_EQ(wsl_path_to_host({"C:\\x", Flavour::Windows}, "Ubuntu").error(), WslPathError::NotUnixPath);
}

TEST(GitBashPaths, GitRootAndUsrBinBash) {
  ::unsetenv("PROGRAMFILES");
  EXPECT_EQ(git_root("C:\\Program Files\\Git\\usr\\bin\\bash.exe"), "C:\\Program Files\\Git");
  EXPECT_EQ(git_root("D:\\Tools\\git\\usr\\bin\\bash.exe"), "D:\\Tools\\git");
  EXPECT_EQ(git_root("D:\\Tools\\GIT.old\\usr\\bin\\bash.exe"), "D:\\Tools\\GIT.old");
  // With PROGRAMFILES unset the fallback is the usual folder on drive C; the later case sets it to
  // E:\Apps and gets E:\Apps\Git.
  EXPECT_EQ(git_root("C:\\Program Files\\Git\\bin\\bash.exe"), "C:\\Program Files\\Git");  // fallback
  EXPECT_EQ(git_root("\\bin\\bash.exe"), "C:\\Program Files\\Git");
  ::setenv("PROGRAMFILES", "E:\\Apps", 1);
  EXPECT_EQ(git_root("bash.exe"), "E:\\Apps\\Git");
  ::unsetenv("PROGRAMFILES");

  std::string path = "C:\\Program Files\\Git\\bin\\bash.exe";
  to_usr_bin_bash(path);
  EXPECT_EQ(path, "C:\\Program Files\\Git\\usr\\bin\\bash.exe");
  // A second call changes nothing, so a path that is already converted may be passed again.
  to_usr_bin_bash(path);
  EXPECT_EQ(path, "C:\\Program Files\\Git\\usr\\bin\\bash.exe");
  EXPECT_TRUE(is_usr_bin_bash(path));
  std::string other = "C:\\Program Files\\git\\bin\\bash.exe";  // component names are exact
  to_usr_bin_bash(other);
  EXPECT_EQ(other, "C:\\Program Files\\git\\bin\\bash.exe");
}

TEST(UncPaths, PrefixKinds) {
  EXPECT_TRUE(is_unc_path("\\\\server\\share\\dir"));
  EXPECT_TRUE(is_unc_path("\\\\?\\UNC\\server\\share"));
  EXPECT_TRUE(is_unc_path("//wsl$/Ubuntu/home"));
  EXPECT_FALSE(is_unc_path("C:\\dir"));
  EXPECT_FALSE(is_unc_path("\\\\?\\C:\\dir"));
  EXPECT_FALSE(is_unc_path("\\\\.\\pipe\\x"));
  EXPECT_FALSE(is_unc_path("dir\\file"));
}

// The home must end on a component boundary: C:\Users\meg begins with the text C:\Users\me yet
// stays whole. A missing or empty home leaves the path alone; taken as a prefix, the empty one
// would match /tmp/x and turn it into ~/tmp/x.
TEST(Home, StripHome) {
  std::string_view home = "C:\\Users\\me";
  EXPECT_EQ(strip_home("C:\\Users\\me\\src", home), "~\\src");
  EXPECT_EQ(strip_home("C:\\Users\\me", home), "~");
  EXPECT_EQ(strip_home("C:\\Users\\me\\", home), "~\\");
  EXPECT_EQ(strip_home("C:\\Users\\meg", home), "C:\\Users\\meg");
  EXPECT_EQ(strip_home("c:\\users\\me", home), "c:\\users\\me");  // exact bytes
  EXPECT_EQ(strip_home("/home/me/x", std::nullopt), "/home/me/x");
  EXPECT_EQ(strip_home("/tmp/x", ""), "/tmp/x");
}

// HOME is read again on each call, so every change below shows at once. Only a ~ that stands alone
// or before a slash is expanded.
TEST(Home, ExpandTilde) {
  ::setenv("HOME", "/home/me", 1);
  EXPECT_EQ(expand_tilde("~/notes"), "/home/me/notes");
  EXPECT_EQ(expand_tilde("~"), "/home/me");
  EXPECT_EQ(expand_tilde("~/"), "/home/me/");
  EXPECT_EQ(expand_tilde("~user/x"), "~user/x");
  EXPECT_EQ(expand_tilde("/tmp/~"), "/tmp/~");
  ::setenv("HOME", "/", 1);
  // A home of / must not double the separator: ~/notes gives /notes, not //notes.
  EXPECT_EQ(expand_tilde("~/notes"), "/notes");
  EXPECT_EQ(expand_tilde("~"), "/");
  // No $HOME (a start from a service, or `env -i`): the password database's home.
  ::unsetenv("HOME");
  const passwd* user = ::getpwuid(::getuid());
  // A user without an entry yields null, and the lines below read its pw_dir.
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(home_dir(), std::string(user->pw_dir));
  EXPECT_EQ(expand_tilde("~/notes"), std::string(user->pw_dir) + "/notes");
}

}  // namespace
}  // namespace kivo::path
