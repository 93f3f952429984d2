#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell_session.h"
#include "terminal/bootstrap/init_script.h"
#include "terminal/bootstrap/script_assets.h"

namespace {

using namespace kivo::terminal::bootstrap;
using kivo::terminal::ShellType;
using kivo::test::ShellSession;
using namespace kivo::terminal::model::ansi;

TEST(CompactShellScript, DropsCommentsBlanksAndIndentationOutsideStringsAndHereDocuments) {
  const struct {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"  # comment\n\n\t echo a  # trailing\n", "echo a  # trailing\n"},
      // Here-document bodies and their delimiter stay as they are; a here-string is none.
      {"cat <<'EOF'\n  # kept\n\n  x\nEOF\n  y\n", "cat <<'EOF'\n  # kept\n\n  x\nEOF\ny\n"},
      {"cat <<EOF; cat <<-\"END\"\n  a\nEOF\n  b\n\tEND\n  c\n", "cat <<EOF; cat <<-\"END\"\n  a\nEOF\n  b\n\tEND\nc\n"},
      {"od <<<\"$x\"\n  y\n", "od <<<\"$x\"\ny\n"},
      // Lines inside a quoted string, of every kind, and after a continuation.
      {"x='a\n  # in\n\n  b'\n  z\n", "x='a\n  # in\n\n  b'\nz\n"},
      {"x=\"a\\\"\n  # in\"\n  z\n", "x=\"a\\\"\n  # in\"\nz\n"},
      {"x=$'it\\'s\n  # in'\n  z\n", "x=$'it\\'s\n  # in'\nz\n"},
      {"x=`a\n  # in`\n", "x=`a\n  # in`\n"},
      {"echo a \\\n  b\n  c\n", "echo a \\\n  b\nc\n"},
      // A # inside a word starts no comment; one that starts a word does, quotes and all.
      {"echo a#b ${#x} $# 'c\n  d'\n", "echo a#b ${#x} $# 'c\n  d'\n"},
      {"echo a # it's\n  b\n", "echo a # it's\nb\n"},
      {"f() { :;# it's\n  }\n", "f() { :;# it's\n}\n"},
      // Quoting that never closes: nothing is changed.
      {"x='a\n  b\n", "x='a\n  b\n"},
      {"cat <<EOF\n  a\n", "cat <<EOF\n  a\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(compact_shell_script(c.in), c.out) << c.in;
}

TEST(CompactShellScript, TypedScriptsKeepTheirOuterLinesAndTheRemoteScript) {
  const std::string_view remote = *find_script_asset("bundled/bootstrap/ssh_wrapper_remote.sh");
  for (ShellType shell : {ShellType::Bash, ShellType::Zsh}) {
    SCOPED_TRACE(std::string(kivo::terminal::short_name(shell)));
    const std::string full = full_script_asset(shell);
    const std::string& typed = load_script_asset(shell);
    EXPECT_LT(typed.size(), full.size());
    // Only the here-document that holds the body is compacted: what reads it stays as it is.
    const auto outer = [](const std::string& text) {
      const std::size_t body = text.find('\n', text.find("<<'EOM'"));
      return std::pair{text.substr(0, body), text.substr(text.find("\nEOM\n"))};
    };
    EXPECT_EQ(outer(typed), outer(full));
    EXPECT_NE(typed.find(remote), std::string::npos);
    EXPECT_EQ(full_script_asset(ShellType::Fish), load_script_asset(ShellType::Fish));
  }
}

// The compacted script, typed, and the full one, typed, give the same hooks with the same
// fields, through the bootstrap and a few commands.
class CompactedScriptInAShell : public testing::TestWithParam<ShellType> {};

struct ShellRun {
  std::vector<std::string> names;
  BootstrappedValue bootstrapped;
  std::vector<std::string> commands;
  std::vector<int> exit_codes;
  std::vector<std::string> directories;
};

ShellRun run(ShellType shell, const std::string& script) {
  ShellSession s(shell, false);
  ShellRun r;
  if (!s.wait_for_hooks("InitShell", 1)) {
    ADD_FAILURE() << s.raw_output();
    return r;
  }
  s.type(script);
  if (!s.wait_for_hooks("Precmd", 2)) {
    ADD_FAILURE() << s.raw_output();
    return r;
  }
  const std::string commands[] = {"cd /tmp; false\n", "alias ll='ls -l'; f() { echo \"a'b\"; }; f\n",
                                  "kivo_run_generator_command 7 'echo in band'\n", "echo done\n"};
  std::size_t precmds = 2;
  for (const std::string& command : commands) {
    s.type(command);
    if (!s.wait_for_hooks("Precmd", ++precmds)) {
      ADD_FAILURE() << command << s.raw_output();
      return r;
    }
  }
  for (const auto& h : s.hooks()) {
    r.names.emplace_back(h.hook.name());
    if (const auto* b = h.hook.as<BootstrappedValue>()) {
      r.bootstrapped = *b;
      // The times and the home folder differ from run to run.
      r.bootstrapped.rcfiles_start_time.reset();
      r.bootstrapped.rcfiles_end_time.reset();
      r.bootstrapped.histfile.reset();
      r.bootstrapped.home_dir.reset();
    }
    if (const auto* p = h.hook.as<PreexecValue>()) r.commands.push_back(p->command);
    if (const auto* f = h.hook.as<CommandFinishedValue>()) r.exit_codes.push_back(f->exit_code);
    if (const auto* p = h.hook.as<PrecmdValue>()) r.directories.push_back(p->pwd.value_or("") == s.home() ? "~" : p->pwd.value_or(""));
  }
  return r;
}

TEST_P(CompactedScriptInAShell, GivesTheHooksOfTheFullScript) {
  if (!kivo::test::installed_shell(GetParam())) GTEST_SKIP() << "shell not installed";
  const ShellRun full = run(GetParam(), full_script_asset(GetParam()));
  ASSERT_FALSE(full.names.empty());
  // The compacted here-document, and the form typed into a shell of Kivo's own (for bash, a
  // body counted and read by `head -c`).
  for (const std::string* script : {&load_script_asset(GetParam()), &own_shell_script_asset(GetParam())}) {
    const ShellRun compact = run(GetParam(), *script);
    EXPECT_EQ(compact.names, full.names);
    EXPECT_EQ(compact.bootstrapped, full.bootstrapped);
    EXPECT_EQ(compact.commands, full.commands);
    EXPECT_EQ(compact.exit_codes, full.exit_codes);
    EXPECT_EQ(compact.directories, full.directories);
  }
  EXPECT_NE(std::find(full.commands.begin(), full.commands.end(), "cd /tmp; false"), full.commands.end());
}

INSTANTIATE_TEST_SUITE_P(Shells, CompactedScriptInAShell, testing::Values(ShellType::Bash, ShellType::Zsh),
                         [](const auto& info) { return std::string(kivo::terminal::short_name(info.param)); });

}  // namespace
