/*
 * Checks, without starting a shell, how the bootstrap and init scripts are built from the assets.
 * Bootstrap scripts must have their includes expanded and their lines kept short. Init scripts are
 * loaded as one line and then rendered with their quotes replaced.
 */
#include <gtest/gtest.h>

#include "terminal/bootstrap/init_script.h"
#include "terminal/bootstrap/script_assets.h"

namespace {

using namespace kivo::terminal::bootstrap;
using kivo::terminal::ShellType;

TEST(ScriptAssembly, BootstrapScriptsExpandTheirIncludesAndKeepLinesShort) {
  for (ShellType shell : {ShellType::Bash, ShellType::Zsh, ShellType::Fish, ShellType::PowerShell}) {
    const std::string& script = load_script_asset(shell);
    SCOPED_TRACE(std::string(kivo::terminal::short_name(shell)));
    EXPECT_TRUE(script.ends_with('\n'));
    // The leading line feed limits the search to directives at the start of a line, the place
    // where IncludeRule expects them to count.
    EXPECT_EQ(script.find("\n#include "), std::string::npos);
    EXPECT_EQ(script.find("@@USING_CON_PTY_BOOLEAN@@"), std::string::npos);
    // zsh reads the typed script in canonical mode, where a line ends at 4,095 bytes.
    std::size_t start = 0;
    // Measures each line without its line feed, so 4,094 bytes is the longest that passes. Text
    // after the last line feed would go unmeasured, hence the ends_with check above.
    for (std::size_t end = script.find('\n'); end != std::string::npos; end = script.find('\n', start)) {
      EXPECT_LT(end - start, 4095u);
      start = end + 1;
    }
  }
  EXPECT_NE(load_script_asset(ShellType::Bash).find("kivo_precmd()"), std::string::npos);
}

TEST(ScriptAssembly, IncludeRule) {
  EXPECT_EQ(expand_include_line("#includes x"), std::vector<std::string>{"#includes x"});
  EXPECT_EQ(expand_include_line("  #include x"), std::vector<std::string>{"  #include x"});
  const auto body = expand_include_line("#include bundled/bootstrap/bash_body.sh");
  ASSERT_GT(body.size(), 10u);
  EXPECT_EQ(body.back(), "");  // The body ends with a line feed.
}

TEST(ScriptAssembly, InitScriptsFlattenToOneQuotedLine) {
  for (ShellType shell : {ShellType::Bash, ShellType::Zsh, ShellType::Fish}) {
    const std::string line = load_init_script(init_shell_script_path(shell));
    SCOPED_TRACE(line);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line.find("# "), std::string::npos);  // Comment lines are dropped.
    const std::string rendered = render_init_script(init_shell_script_path(shell));
    EXPECT_EQ(rendered.find("@@USING_CON_PTY_BOOLEAN@@"), std::string::npos);
    EXPECT_NE(rendered.find("KIVO_USING_WINDOWS_CON_PTY"), std::string::npos);
    // Every quote is closed and reopened, so the text stands inside one single-quoted word.
    std::size_t quotes = 0;
    for (std::size_t at = line.find('\''); at != std::string::npos; at = line.find('\'', at + 1)) ++quotes;
    std::size_t replaced = 0;
    // For example, a line with 'a' holds two quotes, so its rendered form must hold this
    // five-character sequence twice.
    for (std::size_t at = rendered.find("'\"'\"'"); at != std::string::npos; at = rendered.find("'\"'\"'", at + 1)) ++replaced;
    EXPECT_EQ(quotes, replaced);
  }
  // PowerShell is not in the loop above; only the presence of its init script is checked.
  EXPECT_NE(find_script_asset("bundled/bootstrap/pwsh_init_shell.ps1"), std::nullopt);
}

// The call runs in a child process, which must end with this message on standard error.
TEST(ScriptAssemblyDeathTest, MissingAssetStopsTheProgram) {
  EXPECT_DEATH(load_init_script("bundled/bootstrap/none.sh"), "Failed to retrieve bundled/bootstrap/none.sh from assets");
}

}  // namespace
