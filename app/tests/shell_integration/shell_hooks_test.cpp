#include <gtest/gtest.h>

#include <algorithm>

#include "shell_session.h"

namespace {

using kivo::terminal::ShellType;
using kivo::test::ObservedHook;
using kivo::test::ShellSession;
using namespace kivo::terminal::model::ansi;

class ShellHooks : public testing::TestWithParam<ShellType> {};

std::vector<std::string> names(const std::vector<ObservedHook>& hooks) {
  std::vector<std::string> out;
  for (const ObservedHook& h : hooks) out.emplace_back(h.hook.name());
  return out;
}

// The hooks after index `from`, as name list.
std::vector<std::string> names_from(const std::vector<ObservedHook>& hooks, std::size_t from) {
  std::vector<ObservedHook> tail(hooks.begin() + static_cast<long>(from), hooks.end());
  return names(tail);
}

TEST_P(ShellHooks, BootstrapStagesInOrder) {
  ShellSession shell(GetParam());
  ASSERT_TRUE(shell.wait_for_hooks("Bootstrapped", 1)) << shell.raw_output();
  ASSERT_TRUE(shell.wait_for_hooks("Precmd", 2)) << shell.raw_output();
  const std::vector<std::string> expected = {"InitShell", "CommandFinished", "Precmd", "Bootstrapped",
                                             "CommandFinished", "Precmd"};
  ASSERT_EQ(names(shell.hooks()), expected);

  const auto& init = *shell.hooks()[0].hook.as<InitShellValue>();
  EXPECT_FALSE(init.user.empty());
  const auto& first = *shell.hooks()[1].hook.as<CommandFinishedValue>();
  EXPECT_EQ(first.next_block_id, "precmd-" + std::to_string(init.session_id) + "-0");
  const auto& second = *shell.hooks()[4].hook.as<CommandFinishedValue>();
  EXPECT_EQ(second.next_block_id, "precmd-" + std::to_string(init.session_id) + "-1");
  EXPECT_TRUE(shell.hooks()[3].hook.as<BootstrappedValue>()->shell_version.has_value());
  EXPECT_EQ(shell.hooks()[5].hook.as<PrecmdValue>()->session_id, init.session_id);
}

// The terminal reads the lists of functions, builtins and keywords one name to a line.
TEST_P(ShellHooks, BootstrappedNameListsHoldOneNamePerLine) {
  ShellSession shell(GetParam());
  ASSERT_TRUE(shell.wait_for_hooks("Bootstrapped", 1)) << shell.raw_output();
  const auto& boot = *shell.last("Bootstrapped").hook.as<BootstrappedValue>();
  const auto has_line = [](const std::optional<std::string>& list, const std::string& name) {
    return list && ("\n" + *list + "\n").find("\n" + name + "\n") != std::string::npos;
  };
  // The lists travel joined in one text: each must come out whole, the empty aliases of an
  // empty home included, with no part of its neighbours. zsh separates its variables by blanks.
  const auto has_word = [](const std::optional<std::string>& list, const std::string& name) {
    std::string words = " " + list.value_or("") + " ";
    for (char& c : words) c = c == '\n' ? ' ' : c;
    return words.find(" " + name + " ") != std::string::npos;
  };
  EXPECT_TRUE(has_word(boot.env_var_names, "PATH")) << boot.env_var_names.value_or("(none)");
  EXPECT_FALSE(has_word(boot.aliases, "PATH")) << boot.aliases.value_or("(none)");
  for (const auto* list : {&boot.env_var_names, &boot.aliases, &boot.function_names, &boot.builtins, &boot.keywords}) {
    EXPECT_EQ(list->value_or("").find("kivo\037"), std::string::npos) << list->value_or("");
  }
  EXPECT_TRUE(has_line(boot.function_names, "kivo_precmd")) << boot.function_names.value_or("(none)");
  EXPECT_TRUE(has_line(boot.builtins, "cd")) << boot.builtins.value_or("(none)");
  // fish counts its reserved words among its builtins and sends no keywords.
  const auto& keywords = GetParam() == ShellType::Fish ? boot.builtins : boot.keywords;
  for (const char* word : {"for", "while", "if"}) EXPECT_TRUE(has_line(keywords, word)) << word;
}

TEST_P(ShellHooks, EachCommandGivesOneBlockWithTextExitCodeAndDirectory) {
  ShellSession shell(GetParam());
  ASSERT_TRUE(shell.wait_for_hooks("Precmd", 2)) << shell.raw_output();
  struct Case {
    std::string typed;
    std::string command;  // as reported in Preexec
    std::int32_t exit_code;
    std::string pwd;  // empty: the home folder
    std::string output;
  };
  const bool fish = GetParam() == ShellType::Fish;
  const bool bash = GetParam() == ShellType::Bash;
  const std::vector<Case> cases = {
      {"echo hi\n", "echo hi", 0, "", "hi"},
      {"false\n", "false", 1, "", ""},
      {"cd /tmp\n", "cd /tmp", 0, "/tmp", ""},
      {fish ? "for i in 1 2\necho line$i\nend\n" : "for i in 1 2; do\necho line$i\ndone\n",
       // bash reports the line as its history keeps it, joined by ";".
       fish ? "for i in 1 2\necho line$i\nend"
       : bash ? "for i in 1 2; do echo line$i; done"
              : "for i in 1 2; do\necho line$i\ndone",
       0, "/tmp", "line1"},
      // Hooks carry their text as hex of its bytes: UTF-8 in the command, the directory and
      // the output comes through whole.
      {"mkdir -p ~/'d\u00efr \u65e5\u672c' && cd ~/'d\u00efr \u65e5\u672c' && echo \u2713 \U0001F600\n",
       "mkdir -p ~/'d\u00efr \u65e5\u672c' && cd ~/'d\u00efr \u65e5\u672c' && echo \u2713 \U0001F600", 0,
       shell.home() + "/d\u00efr \u65e5\u672c", "\u2713 \U0001F600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::size_t before = shell.hooks().size();
    const std::size_t precmds = shell.count("Precmd");
    shell.type(c.typed);
    ASSERT_TRUE(shell.wait_for_hooks("Precmd", precmds + 1)) << shell.raw_output();
    const auto& hooks = shell.hooks();
    ASSERT_EQ(names_from(hooks, before), (std::vector<std::string>{"Preexec", "CommandFinished", "Precmd"}));
    EXPECT_EQ(hooks[before].hook.as<PreexecValue>()->command, c.command);
    EXPECT_EQ(hooks[before + 1].hook.as<CommandFinishedValue>()->exit_code, c.exit_code);
    EXPECT_NE(hooks[before + 1].text_before.find(c.output), std::string::npos);
    const std::string pwd = c.pwd.empty() ? shell.home() : c.pwd;
    EXPECT_EQ(hooks[before + 2].hook.as<PrecmdValue>()->pwd, pwd);
  }
}

TEST_P(ShellHooks, InputTypedBeforeThePromptRunsOnce) {
  ShellSession shell(GetParam());
  ASSERT_TRUE(shell.wait_for_hooks("InitShell", 1));
  // Typed right behind the bootstrap script, while it still runs.
  ASSERT_TRUE(shell.read_until([&] { return shell.count("CommandFinished") >= 1; }));
  // The arithmetic makes the output differ from the echoed input.
  shell.type(GetParam() == ShellType::Fish ? "echo early_(math 40+2)\n" : "echo early_$((40+2))\n");
  ASSERT_TRUE(shell.read_until([&] { return shell.count("Preexec") >= 1 && shell.count("Precmd") >= 3; }))
      << shell.raw_output();
  EXPECT_EQ(shell.count("Preexec"), 1u);
  std::size_t runs = 0;
  for (std::size_t at = shell.raw_output().find("early_42"); at != std::string::npos;
       at = shell.raw_output().find("early_42", at + 1)) {
    ++runs;
  }
  EXPECT_EQ(runs, 1u) << shell.raw_output();
}

TEST_P(ShellHooks, BackgroundOutputArrivesBetweenCommandsAndClearSendsClear) {
  ShellSession shell(GetParam());
  ASSERT_TRUE(shell.wait_for_hooks("Precmd", 2));
  shell.type("sh -c 'sleep 0.5; echo bg_done' &\n");
  ASSERT_TRUE(shell.wait_for_hooks("Precmd", 3));
  ASSERT_TRUE(shell.read_until([&] { return shell.trailing_text().find("bg_done") != std::string::npos; }))
      << shell.raw_output();
  shell.type("clear\n");
  ASSERT_TRUE(shell.wait_for_hooks("Precmd", 4));
  const auto& hooks = shell.hooks();
  const auto clear = std::find_if(hooks.begin(), hooks.end(), [](const ObservedHook& h) { return h.hook.name() == "Clear"; });
  ASSERT_NE(clear, hooks.end());
  // The background output came after the prompt, before the next command started.
  const auto preexec = std::find_if(clear - 1, hooks.end(), [](const ObservedHook& h) { return h.hook.name() == "Preexec"; });
  ASSERT_NE(preexec, hooks.end());
  EXPECT_NE(preexec->text_before.find("bg_done"), std::string::npos);
}

// A window resized while the shell starts: the shell is signalled in the middle of writing its
// long hooks (the terminal reads them in pieces), and none of them may be cut short or lost.
TEST_P(ShellHooks, HooksSurviveResizesWhileTheShellStarts) {
  ShellSession shell(GetParam());
  ASSERT_TRUE(shell.wait_for_hooks("InitShell", 1));
  bool wide = false;
  ASSERT_TRUE(shell.read_until([&] {
    wide = !wide;
    shell.resize(wide ? kivo::terminal::local_tty::PtySize{40, 121, 968, 640}
                      : kivo::terminal::local_tty::PtySize{40, 120, 960, 640});
    return shell.count("Precmd") >= 2;
  })) << shell.raw_output();
  // Only the hooks count: fish itself may still report an interrupted write of its own prompt.
  EXPECT_EQ(shell.count("Bootstrapped"), 1u) << shell.raw_output();
}

INSTANTIATE_TEST_SUITE_P(Shells, ShellHooks, testing::Values(ShellType::Bash, ShellType::Zsh, ShellType::Fish),
                         [](const auto& info) {
                           return std::string(kivo::terminal::short_name(info.param));
                         });

}  // namespace

namespace {

// Two shells started in the same second must not share a session id (their histories are kept
// apart by it), so the id holds the shell's process id rather than a 15-bit random number.
TEST(ShellSessionIds, ShellsStartedTogetherGetDistinctIds) {
  for (ShellType type : {ShellType::Bash, ShellType::Zsh}) {
    ShellSession a(type, /*type_bootstrap=*/false);
    ShellSession b(type, /*type_bootstrap=*/false);
    ASSERT_TRUE(a.wait_for_hooks("InitShell", 1));
    ASSERT_TRUE(b.wait_for_hooks("InitShell", 1));
    EXPECT_NE(a.hooks()[0].hook.as<InitShellValue>()->session_id, b.hooks()[0].hook.as<InitShellValue>()->session_id);
  }
}

}  // namespace

#include "terminal/kivoify.h"

namespace {

// A bash started inside an integrated bash is integrated as a subshell: the subshell command
// reports InitShell with is_subshell, the bootstrap runs again in the nested shell, and its
// commands come back as blocks of their own.
TEST(Subshells, NestedBashBootstrapsAsASubshell) {
  ShellSession shell(ShellType::Bash);
  ASSERT_TRUE(shell.wait_for_hooks("Precmd", 2));
  shell.type("bash --norc\n");
  ASSERT_TRUE(shell.wait_for_hooks("Preexec", 1));
  shell.read_until([] { return false; }, std::chrono::milliseconds(300));
  shell.type(kivo::terminal::kivoify::subshell_command(ShellType::Bash, false, {}) + "\n");
  ASSERT_TRUE(shell.wait_for_hooks("InitShell", 2)) << shell.raw_output();
  // A copy: later reads grow the hook list and move its elements.
  const InitShellValue nested = *shell.last("InitShell").hook.as<InitShellValue>();
  EXPECT_TRUE(nested.is_subshell);
  EXPECT_NE(nested.session_id, shell.hooks()[0].hook.as<InitShellValue>()->session_id);
  shell.type_bootstrap();
  ASSERT_TRUE(shell.wait_for_hooks("Bootstrapped", 2)) << shell.raw_output();
  ASSERT_TRUE(shell.wait_for_hooks("Precmd", 4));  // Two of the outer shell, two of the bootstrap.
  shell.type("echo nested_$((6*7))\n");
  ASSERT_TRUE(shell.wait_for_hooks("Precmd", 5)) << shell.raw_output();
  const auto& hooks = shell.hooks();
  ASSERT_EQ(names_from(hooks, hooks.size() - 3), (std::vector<std::string>{"Preexec", "CommandFinished", "Precmd"}));
  EXPECT_EQ(hooks[hooks.size() - 3].hook.as<PreexecValue>()->command, "echo nested_$((6*7))");
  EXPECT_NE(hooks[hooks.size() - 2].text_before.find("nested_42"), std::string::npos);
  EXPECT_EQ(shell.last("Precmd").hook.as<PrecmdValue>()->session_id, nested.session_id);
}

// The auto-kivoify snippet, run in a real bash, appends the line that makes every later
// interactive bash announce itself in plain JSON, with the uname of the time it was added.
// A shell the terminal does not know is asked what it is: the detection line reports it.
TEST(Subshells, UnknownSubshellReportsItself) {
  ShellSession shell(ShellType::Bash);
  ASSERT_TRUE(shell.wait_for_hooks("Precmd", 2));
  shell.type("sh\n");
  ASSERT_TRUE(shell.wait_for_hooks("Preexec", 1));
  shell.read_until([] { return false; }, std::chrono::milliseconds(300));
  shell.type(kivo::terminal::kivoify::subshell_command(std::nullopt, false, {}) + "\n");
  ASSERT_TRUE(shell.wait_for_hooks("InitSubshell", 1)) << shell.raw_output();
  const auto& init = *shell.last("InitSubshell").hook.as<InitSubshellValue>();
  EXPECT_EQ(init.shell, "unknown");
  EXPECT_EQ(init.uname, "Linux");
}

TEST(Subshells, AutoKivoifySnippetMakesLaterShellsAnnounceThemselves) {
  using namespace kivo::terminal::kivoify;
  EXPECT_EQ(rc_file_paths(ShellType::Fish, RcPathKind::Tilde), std::vector<std::string>{"~/.config/fish/config.fish"});
  EXPECT_TRUE(rc_file_paths(ShellType::Bash, RcPathKind::Home).empty());
  EXPECT_TRUE(rc_file_snippet(true, ShellType::Bash, RcPathKind::Tilde, true).text.empty());
  EXPECT_TRUE(rc_file_snippet(false, ShellType::PowerShell, RcPathKind::Tilde, true).text.empty());

  ShellSession shell(ShellType::Bash);
  ASSERT_TRUE(shell.wait_for_hooks("Precmd", 2));
  const RcFileSnippet snippet = rc_file_snippet(false, ShellType::Bash, RcPathKind::Tilde, true);
  ASSERT_TRUE(snippet.all_paths_valid);
  EXPECT_EQ(snippet.text.find('%'), std::string::npos);
  shell.type(snippet.text + "\n");
  ASSERT_TRUE(shell.wait_for_hooks("Precmd", 3));
  // A shell that is not interactive stays quiet.
  shell.type("bash -c '. ~/.bashrc'\n");
  ASSERT_TRUE(shell.wait_for_hooks("Precmd", 4));
  EXPECT_EQ(shell.count("SourcedRcFileForKivo"), 0u);
  shell.type("bash -i\n");
  ASSERT_TRUE(shell.wait_for_hooks("SourcedRcFileForKivo", 1)) << shell.raw_output();
  const auto& sourced = *shell.last("SourcedRcFileForKivo").hook.as<SourcedRcFileForKivoValue>();
  EXPECT_EQ(sourced.shell, "bash");
  EXPECT_EQ(sourced.uname, "Linux");
  EXPECT_EQ(sourced.tmux, false);
}

TEST(Subshells, SuccessBlockGuidance) {
  using namespace kivo::terminal::kivoify;
  int redraws = 0;
  KivoifySuccessBlock::Context context{[&] { ++redraws; }, {}, {}};
  KivoifySuccessBlock local(false, "bash", SubshellGuidance{}, ShellType::Fish, context);
  ASSERT_TRUE(local.guidance());
  EXPECT_EQ(local.guidance()->message, "Run the following to automatically Kivoify in the future:");
  EXPECT_TRUE(local.guidance()->snippet.ends_with(">> ~/.config/fish/config.fish\n")) << local.guidance()->snippet;
  EXPECT_EQ(local.guidance()->snippet.find("tmux"), std::string::npos);
  local.handle_action(KivoifySuccessBlock::Action::RemoveGuidance);
  EXPECT_FALSE(local.guidance());
  EXPECT_EQ(redraws, 1);

  for (ShellType shell : {ShellType::PowerShell, ShellType::Zsh}) {
    KivoifySuccessBlock remote(false, "ssh box", SubshellGuidance{shell == ShellType::Zsh, false}, shell, context);
    ASSERT_TRUE(remote.guidance());
    EXPECT_EQ(remote.guidance()->message.size(), 120u);
    EXPECT_TRUE(remote.guidance()->snippet.empty());
  }
  EXPECT_FALSE(KivoifySuccessBlock(false, "bash", SubshellGuidance{false, true}, ShellType::Bash, context).guidance());
  EXPECT_FALSE(KivoifySuccessBlock(false, "bash", std::nullopt, ShellType::Bash, context).guidance());
}

}  // namespace

#include <filesystem>
#include <fstream>

namespace {

// The ssh wrapper of a local session, against a stand-in ssh that runs the remote command with
// the login shell named by FAKE_REMOTE_SHELL: an interactive ssh reports the session, the control
// socket and the remote shell, whose own InitShell follows; other invocations pass through.
class SshWrapper : public testing::TestWithParam<ShellType> {};

TEST_P(SshWrapper, WrapsInteractiveSessionsOnly) {
  ShellSession shell(GetParam());
  ASSERT_TRUE(shell.wait_for_hooks("Precmd", 2)) << shell.raw_output();
  const std::filesystem::path bin = std::filesystem::path(shell.home()) / "bin";
  std::filesystem::create_directories(bin);
  std::ofstream(bin / "ssh") << "#!/bin/sh\nfor last; do :; done\nSHELL=$FAKE_REMOTE_SHELL exec \"$FAKE_REMOTE_SHELL\" -c \"$last\"\n";
  std::filesystem::permissions(bin / "ssh", std::filesystem::perms::owner_all);
  const bool fish = GetParam() == ShellType::Fish;
  const std::string setup = fish ? "set -gx PATH " + bin.string() + " $PATH; set -gx KIVO_USE_SSH_WRAPPER 1; set -gx SSH_SOCKET_DIR /tmp/sockets; set -gx FAKE_REMOTE_SHELL "
                                 : "export PATH=" + bin.string() + ":$PATH KIVO_USE_SSH_WRAPPER=1 SSH_SOCKET_DIR=/tmp/sockets FAKE_REMOTE_SHELL=";
  const std::uint64_t session = shell.hooks()[0].hook.as<InitShellValue>()->session_id;
  for (const char* remote : {"/bin/bash", "/bin/zsh"}) {
    SCOPED_TRACE(remote);
    std::size_t precmds = shell.count("Precmd");
    shell.type(setup + remote + "\n");
    ASSERT_TRUE(shell.wait_for_hooks("Precmd", precmds + 1));
    // A remote command is not an interactive session: nothing is wrapped or reported.
    const std::size_t before = shell.hooks().size();
    precmds = shell.count("Precmd");
    shell.type("ssh -p 22 somehost 'echo remote_ran_$((6*7))'\n");
    ASSERT_TRUE(shell.wait_for_hooks("Precmd", precmds + 1));
    EXPECT_EQ(names_from(shell.hooks(), before), (std::vector<std::string>{"Preexec", "CommandFinished", "Precmd"}));
    EXPECT_NE(shell.raw_output().find("remote_ran_42"), std::string::npos);

    const std::size_t inits = shell.count("InitShell");
    shell.type("ssh -p 22 somehost\n");
    ASSERT_TRUE(shell.wait_for_hooks("InitShell", inits + 1)) << shell.raw_output();
    // The remote InitShell, and the two hooks the wrapper sent before it.
    const auto& hooks = shell.hooks();
    const std::size_t init_at = static_cast<std::size_t>(&shell.last("InitShell") - hooks.data());
    ASSERT_GE(init_at, 2u);
    EXPECT_EQ(hooks[init_at - 2].hook.name(), "PreInteractiveSSHSession");
    const auto* ssh = hooks[init_at - 1].hook.as<SSHValue>();
    ASSERT_NE(ssh, nullptr);
    EXPECT_EQ(ssh->socket_path, "/tmp/sockets/" + std::to_string(session));
    EXPECT_EQ(ssh->remote_shell, std::filesystem::path(remote).filename().string());
    const auto* remote_init = hooks[init_at].hook.as<InitShellValue>();
    EXPECT_EQ(remote_init->shell, std::filesystem::path(remote).filename().string());
    EXPECT_NE(remote_init->session_id, session);
    precmds = shell.count("Precmd");
    shell.type("exit\n");
    ASSERT_TRUE(shell.wait_for_hooks("Precmd", precmds + 1)) << shell.raw_output();
  }
}

INSTANTIATE_TEST_SUITE_P(Shells, SshWrapper, testing::Values(ShellType::Bash, ShellType::Zsh, ShellType::Fish),
                         [](const auto& info) { return std::string(kivo::terminal::short_name(info.param)); });

// Under Git Bash every hook travels as key-value OSCs; the values arrive as the JSON form's
// would, the shell-escaped lists decoded again.
TEST(GitBashHooks, KeyValueFormCarriesTheSameHooks) {
  ShellSession shell(ShellType::Bash);
  ASSERT_TRUE(shell.wait_for_hooks("Precmd", 2));
  std::size_t precmds = shell.count("Precmd");
  shell.type("KIVO_IS_GIT_BASH=true\n");
  ASSERT_TRUE(shell.wait_for_hooks("Precmd", precmds + 1));
  const std::size_t before = shell.hooks().size();
  shell.type("cd /tmp; false\n");
  ASSERT_TRUE(shell.wait_for_hooks("Precmd", precmds + 2)) << shell.raw_output();
  const auto& hooks = shell.hooks();
  ASSERT_EQ(names_from(hooks, before), (std::vector<std::string>{"Preexec", "CommandFinished", "Precmd"}));
  EXPECT_EQ(hooks[before].hook.as<PreexecValue>()->command, "cd /tmp; false");
  EXPECT_EQ(hooks[before + 1].hook.as<CommandFinishedValue>()->exit_code, 1);
  const auto& precmd = *hooks[before + 2].hook.as<PrecmdValue>();
  EXPECT_EQ(precmd.pwd, "/tmp");
  EXPECT_EQ(precmd.ps1_is_encoded, false);
  EXPECT_EQ(precmd.session_id, hooks[0].hook.as<InitShellValue>()->session_id);
  // The Precmd is one start, eight fields and one end.
  const std::string& raw = shell.raw_output();
  const std::size_t start = raw.rfind("\x1b]9278;k;A;Precmd");
  std::size_t fields = 0;
  for (std::size_t at = raw.find("\x1b]9278;k;B;", start); at != std::string::npos; at = raw.find("\x1b]9278;k;B;", at + 1)) ++fields;
  EXPECT_EQ(fields, 8u);

  // Bootstrapping again with the flag set sends Bootstrapped field by field.
  shell.type("unset KIVO_BOOTSTRAPPED\n");
  ASSERT_TRUE(shell.wait_for_hooks("Precmd", precmds + 3));
  shell.type_bootstrap();
  ASSERT_TRUE(shell.wait_for_hooks("Bootstrapped", 2)) << shell.raw_output();
  const auto& boot = *shell.last("Bootstrapped").hook.as<BootstrappedValue>();
  EXPECT_EQ(boot.shell, "bash");
  EXPECT_TRUE(boot.shell_version.has_value());
  ASSERT_TRUE(boot.env_var_names.has_value());
  EXPECT_NE(boot.env_var_names->find("HOME\n"), std::string::npos) << *boot.env_var_names;
}

}  // namespace

namespace {

// zsh's native completions: after Ctrl-Y or Ctrl-X the shell asks for the text (OSC 9280;P),
// takes it up to 0x04 and reports the matches one by one or as zsh's own listing.
TEST(ZshCompletions, MatchesOneByOneOrAsAListing) {
  ShellSession shell(ShellType::Zsh);
  ASSERT_TRUE(shell.wait_for_hooks("Precmd", 2));
  const auto output_after = [&](std::size_t from, std::string_view needle) {
    return shell.read_until([&] { return shell.raw_output().find(needle, from) != std::string::npos; });
  };
  std::size_t from = shell.raw_output().size();
  shell.type("\x19");
  ASSERT_TRUE(output_after(from, "\x1b]9280;P\a")) << shell.raw_output().substr(from);
  shell.type("ech\x04");
  ASSERT_TRUE(output_after(from, "\x1b]9280;B\a")) << shell.raw_output().substr(from);
  const std::string matches = shell.raw_output().substr(from);
  EXPECT_NE(matches.find("\x1b]9280;A;incrementally_typed\a"), std::string::npos);
  EXPECT_NE(matches.find("\x1b]9280;C;echo\a"), std::string::npos) << matches;
  EXPECT_EQ(matches.find("\x1b]9280;C;ls\a"), std::string::npos);

  from = shell.raw_output().size();
  shell.type("\x18");
  ASSERT_TRUE(output_after(from, "\x1b]9280;P\a"));
  shell.type("ech\x04");
  ASSERT_TRUE(output_after(from, "\x1b]133;A\a")) << shell.raw_output().substr(from);
  const std::string listing = shell.raw_output().substr(from);
  const std::size_t start = listing.find("\x1b]9280;A;raw\a");
  ASSERT_NE(start, std::string::npos) << listing;
  EXPECT_NE(listing.find("echotc", start), std::string::npos) << listing;
}

}  // namespace
