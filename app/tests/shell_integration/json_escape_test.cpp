/*
 * Runs the bootstrap's own JSON escape in each installed shell and checks that its output, put
 * between double quotes, parses back to the original text. The shell code plus one call goes into
 * a temporary script, whose standard output is collected through a pipe. The text travels in an
 * environment variable, so no command line has to quote it.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/real_shell.h"
#include "terminal/bootstrap/script_assets.h"

namespace {

using kivo::terminal::ShellType;
using kivo::terminal::bootstrap::find_script_asset;

// The script that defines the shell's JSON escape, followed by a call on $KIVO_ESCAPE_TEXT.
std::string escape_script(ShellType shell) {
  if (shell == ShellType::Fish) {
    const std::string fish(*find_script_asset("bundled/bootstrap/fish.sh"));
    const std::size_t start = fish.find("function kivo_escape_json\n");
    // The match is an `end` at the start of a line, so indented ones inside the function are
    // passed over. The 5 below is the length of "\nend\n", which puts the appended call on a line
    // of its own.
    const std::size_t end = fish.find("\nend\n", start);
    return fish.substr(start, end + 5 - start) + "kivo_escape_json \"$KIVO_ESCAPE_TEXT\"\n";
  }
  return std::string(*find_script_asset("bundled/bootstrap/bash_zsh_shared.sh")) +
         "\nkivo_escape_json \"$KIVO_ESCAPE_TEXT\"\n";
}

std::string run_escape(const std::filesystem::path& program, ShellType shell, const std::string& text) {
  const std::filesystem::path script =
      std::filesystem::temp_directory_path() / ("kivo-escape-" + std::to_string(getpid()) + ".sh");
  // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
  // closed before the shell reads it.
  std::ofstream(script) << escape_script(shell);
  setenv("KIVO_ESCAPE_TEXT", text.c_str(), 1);
  const std::string flags = shell == ShellType::Fish ? " --no-config " : shell == ShellType::Zsh ? " -f " : " ";
  FILE* pipe = popen((program.string() + flags + script.string()).c_str(), "r");
  std::string out;
  char buffer[4096];
  for (std::size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  if (pipe) pclose(pipe);
  unsetenv("KIVO_ESCAPE_TEXT");
  std::filesystem::remove(script);
  return out;
}

// A pasted command can hold any control character (a Ctrl-U, say); the hook's JSON must still
// parse back to the command, or the shell's report of it is dropped.
TEST(ShellJsonEscape, EveryControlCharacterQuotesAndUnicodeParseBackAsTyped) {
  std::string text = "echo \"it's\" \\ é 日本 ";
  // Starts at 1 because an environment value ends at the first NUL; the loop adds 31 characters,
  // line feed included.
  for (char c = 1; c < 0x20; ++c) text += c;
  text += " end";
  for (ShellType shell : {ShellType::Bash, ShellType::Zsh, ShellType::Fish}) {
    const auto program = kivo::test::installed_shell(shell);
    if (!program) continue;
    SCOPED_TRACE(program->string());
    const std::string escaped = run_escape(*program, shell, text);
    // With exceptions off, bad JSON gives a discarded value.
    const auto parsed = nlohmann::json::parse("\"" + escaped + "\"", nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << escaped;
    EXPECT_EQ(parsed.get<std::string>(), text);
  }
}

}  // namespace
