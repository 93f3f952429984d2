/*
 * Runs tables of input and expected output through the parser that splits a line and column off a
 * path, and through the escaping of text and paths for Posix shells and PowerShell. Each failed
 * row prints its input.
 */
#include <gtest/gtest.h>

#include "path/file_location.h"
#include "path/shell_escape.h"

namespace kivo::path {
namespace {

using std::nullopt;

TEST(ParseFileLocation, Forms) {
  struct Case {
    std::string text;
    FileLocation expected;
  } cases[] = {
      {"src/main.rs:12:5", {"src/main.rs", 12, 5}},
      {"notes.txt:7", {"notes.txt", 7, nullopt}},
      {"Program.cs(10,3)", {"Program.cs", 10, 3}},
      {"Program.cs(10, 3)", {"Program.cs", 10, 3}},
      {"a.c[4, 2]", {"a.c", 4, 2}},
      {"page.md#L5", {"page.md", 5, nullopt}},
      {"page.md#L5:6", {"page.md", 5, 6}},
      {"\"x.py\", line 3, column 9", {"\"x.py", 3, 9}},  // the opening quote stays
      {"File \"x.py\", line 3, in", {"File \"x.py", 3, nullopt}},
      {"File \"x.py\", line 3, in main", {"File \"x.py\", line 3, in main", nullopt, nullopt}},
      {"C:\\src\\app.cs:12", {"C:\\src\\app.cs", 12, nullopt}},
      {"notes.txt:12: ", {"notes.txt:12: ", nullopt, nullopt}},
      {"a:1:b:2", {"a:1:b:2", nullopt, nullopt}},  // first matches end early
      {"plain words", {"plain words", nullopt, nullopt}},
      {"", {"", nullopt, nullopt}},
      {"big.c:18446744073709551615", {"big.c", 18446744073709551615u, nullopt}},
      {"big.c:18446744073709551616", {"big.c", nullopt, nullopt}},
      {"big.c:1:18446744073709551616", {"big.c", 1, nullopt}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_file_location(c.text), c.expected) << c.text;
  }
}

// Posix escapes with a backslash and PowerShell with a backtick, and the characters that need it
// differ: the question mark and the backslash are escaped for Posix alone, the comma for
// PowerShell alone. Empty Posix text becomes a pair of quotes, because nothing at all would vanish
// as an argument.
TEST(ShellEscape, StylesDiffer) {
  using enum ShellEscapeStyle;
  struct Case {
    ShellEscapeStyle style;
    std::string text;
    std::string expected;
  } cases[] = {
      {Posix, "", "''"},
      {Posix, "plain/path", "plain/path"},
      {Posix, "a?b", "a\\?b"},
      {PowerShell, "a?b", "a?b"},
      {Posix, "a,b", "a,b"},
      {PowerShell, "a,b", "a`,b"},
      {Posix, "it's $HOME", "it\\'s\\ \\$HOME"},
      {PowerShell, "me@x y", "me`@x` y"},
      {Posix, "a\nb\tc", "a\\\nb\\\tc"},
      {Posix, "c:\\x", "c:\\\\x"},
      {PowerShell, "c:\\x~", "c:\\x~"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell_escape(c.style, c.text), c.expected) << c.text;
}

TEST(EscapePathForShell, HomeMarkers) {
  using enum ShellEscapeStyle;
  struct Case {
    ShellEscapeStyle style;
    std::string path;
    std::string expected;
  } cases[] = {
      {Posix, "", "''"},
      {Posix, "~", "~"},
      {Posix, "$HOME", "$HOME"},
      {Posix, "~/my dir", "~/my\\ dir"},
      {Posix, "$HOME/projects", "$HOME/projects"},
      {Posix, "$HOME/my files", "$HOME/my\\ files"},
      {Posix, "~user/x", "\\~user/x"},
      {Posix, "$HOMEDIR", "\\$HOMEDIR"},
      {PowerShell, "~\\my dir", "~\\my` dir"},
      {Posix, "/tmp/a b", "/tmp/a\\ b"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_path_for_shell(c.style, c.path), c.expected) << c.path;
}

TEST(IsPlainPath, Characters) {
  EXPECT_TRUE(is_plain_path(""));
  EXPECT_TRUE(is_plain_path("src/lib-2.0_final"));
  EXPECT_FALSE(is_plain_path("src\\lib"));
  EXPECT_FALSE(is_plain_path("my file"));
  // These two bytes are the UTF-8 form of one accented letter; letters outside ASCII do not count
  // as plain.
  EXPECT_FALSE(is_plain_path("caf\xc3\xa9"));
}

}  // namespace
}  // namespace kivo::path
