// The chip kinds: which chip matters to a typed command, how chips read as text, their
// definitions and refreshes, and the snapshot's JSON.
#include <gtest/gtest.h>

#include "../../../ui/tests/captured_log.h"
#include "context_chips/chip_kind.h"
#include "context_chips/current_prompt.h"
#include "context_chips/prompt_line.h"
#include "context_chips/prompt_snapshot.h"

namespace kivo::context_chips {
namespace {

using K = ChipKind;

TEST(ChipKind, OnlyAKubernetesToolOrItsAliasMakesTheKubernetesChipRelevant) {
  // An alias counts only if it stands for the bare tool: "k" does, while "kk", which adds an
  // argument, does not.
  const std::unordered_map<std::string, std::string> aliases{{"k", "kubectl"}, {"kk", "kubectl get"}};
  // The first word decides, after any leading white space, including a no-break space. It must
  // match whole and in the same case, so "kubectlx", "Kubectl" and "ls kubectl" all fail.
  const std::vector<std::pair<std::string, bool>> cases{
      {"  kubectl get pods", true}, {"kubectl", true},  {"\u00A0\tkubectl", true}, {"Kubectl", false},
      {"kubectlx", false},          {"", false},        {"   ", false},            {"k get pods", true},
      {"kk", false},                {"helm install", true}, {"git status", false}, {"ls kubectl", false},
  };
  for (const auto& [text, relevant] : cases) {
    EXPECT_EQ(is_relevant_to_command(chip(K::KubernetesContext), text, aliases), relevant) << text;
  }
  // Without the alias table "k" is just an unknown word.
  EXPECT_FALSE(is_relevant_to_command(chip(K::KubernetesContext), "k", {}));
  // These kinds don't depend on what is typed: even an empty command leaves them relevant.
  for (K other : {K::WorkingDirectory, K::ShellGitBranch, K::Time24, K::AgentModeHint}) {
    EXPECT_TRUE(is_relevant_to_command(chip(other), "", aliases));
  }
}

TEST(ChipKind, ChipsJoinIntoOneLineWithBranchAndCountTogether) {
  using Chips = std::vector<std::pair<ContextChipKind, std::optional<std::string>>>;
  // A count joins its branch without a space only when it comes right after it: "git:(main)±3",
  // but "git:(main) ~ ±2" with the directory between. A chip without a value is passed over first,
  // so the empty Kubernetes chip in the fourth case doesn't part the two. The agent hint gives no
  // text even with a value.
  const std::vector<std::pair<Chips, std::string>> cases{
      {{{chip(K::WorkingDirectory), "~/src"}, {chip(K::ShellGitBranch), "main"}, {chip(K::GitDirtyFiles), "3"}},
       "~/src git:(main)\u00B13"},
      {{{chip(K::ShellGitBranch), "main"}, {chip(K::WorkingDirectory), "~"}, {chip(K::GitDirtyFiles), "2"}},
       "git:(main) ~ \u00B12"},
      {{{chip(K::SvnBranch), "trunk"}, {chip(K::SvnDirtyItems), "1"}}, "svn:(trunk)\u00B11"},
      {{{chip(K::ShellGitBranch), "main"}, {chip(K::KubernetesContext), std::nullopt}, {chip(K::GitDirtyFiles), "4"}},
       "git:(main)\u00B14"},
      {{{chip(K::AgentModeHint), "Pair & Dispatch"}, {chip(K::WorkingDirectory), std::nullopt}}, ""},
      {{{chip(K::KubernetesContext), "prod"}, {ContextChipKind{K::Custom, "mine"}, "x"}}, "\u2388 prod x"},
  };
  for (const auto& [chips, text] : cases) EXPECT_EQ(join_chip_texts(chips), text);
}

TEST(ChipKind, DefinitionsRefreshAsTheirKindAsks) {
  using chip_refresh::Periodic;
  // Gives nullopt for every refresh that is not periodic. The definition is dereferenced
  // unchecked, so custom kinds can't be asked here.
  const auto interval = [](K kind) -> std::optional<std::chrono::seconds> {
    const std::optional<ContextChip> definition = to_chip(chip(kind));
    const auto* p = std::get_if<Periodic>(&definition->refresh);
    return p ? std::optional(p->interval) : std::nullopt;
  };
  // 1800 seconds is half an hour, while both clocks refresh every second.
  EXPECT_EQ(interval(K::Date), std::chrono::seconds(1800));
  EXPECT_EQ(interval(K::Time12), std::chrono::seconds(1));
  EXPECT_EQ(interval(K::Time24), std::chrono::seconds(1));
  EXPECT_EQ(interval(K::ShellGitBranch), std::chrono::seconds(30));
  for (K kind : {K::WorkingDirectory, K::GitDirtyFiles, K::KubernetesContext, K::SvnBranch, K::AgentModeHint}) {
    EXPECT_EQ(interval(kind), std::nullopt);
  }
  // The branch chip has a list to open on a click; the dirty count has none.
  EXPECT_TRUE(to_chip(chip(K::ShellGitBranch))->on_click.has_value());
  EXPECT_FALSE(to_chip(chip(K::GitDirtyFiles))->on_click.has_value());

  // Comes before the to_chip call whose message is looked for below.
  kivoui::testing::captured_log();
  // A custom chip has no definition to build: the result is empty and the log names its title.
  EXPECT_FALSE(to_chip(ContextChipKind{K::Custom, "mine"}).has_value());
  EXPECT_TRUE(kivoui::testing::logged("Tried to use custom chip mine"));
}

TEST(ChipKind, GitCommandsNeverRunTheRepositorysProgramsAndFishOrPowerShellHaveTheirOwnForms) {
  for (K kind : {K::ShellGitBranch, K::GitDirtyFiles}) {
    const auto definition = to_chip(chip(kind));
    const auto& generator = std::get<ShellCommandGenerator>(definition->value);
    for (ShellType shell : {ShellType::Bash, ShellType::Zsh, ShellType::Fish, ShellType::PowerShell}) {
      const std::string text = *generator.command_for(shell);
      // Options given with -c override the repository's own configuration for that one run: an
      // empty fsmonitor turns the monitor off, and no hook can be found under /dev/null.
      EXPECT_NE(text.find("git -c core.fsmonitor= -c core.hooksPath=/dev/null"), std::string::npos) << text;
      EXPECT_NE(text.find("GIT_OPTIONAL_LOCKS"), std::string::npos) << text;
    }
  }
  const auto branch = to_chip(chip(K::ShellGitBranch));
  const auto& branches = std::get<ShellCommandGenerator>(*branch->on_click);
  // The click list is a separate command text, so it needs the same overrides checked on its own.
  EXPECT_NE(branches.command_for(ShellType::Bash)->find("--no-optional-locks -c core.fsmonitor= -c core.hooksPath=/dev/null"),
            std::string::npos);
  const auto dirty = to_chip(chip(K::GitDirtyFiles));
  const auto powershell = *std::get<ShellCommandGenerator>(dirty->value).command_for(ShellType::PowerShell);
  // PowerShell has no "NAME=value command" form, so the text saves the session's variable before
  // changing it and does its work inside a try block.
  EXPECT_TRUE(powershell.starts_with("$gitOptionalLocks = $env:GIT_OPTIONAL_LOCKS; $env:GIT_OPTIONAL_LOCKS = 0; try { "));
}

TEST(ChipKind, LocalChipsReadTheContextAndTheSessionRecord) {
  // The last field is the home directory that paths are shortened against, and the flag before it
  // says whether the session is remote.
  const ChipSessionRecord record{"alice", "box", false, "/home/alice"};
  const auto value = [](K kind, const ChipValueContext& c) {
    const auto definition = to_chip(chip(kind));
    return std::get<LocalGenerator>(definition->value)(c);
  };
  // Home is shortened only as a whole leading part of the path and in the same case, so
  // "/home/alice2" and "/Home/alice/x" stay as they are.
  const std::vector<std::pair<std::string, std::string>> directories{
      {"/home/alice", "~"}, {"/home/alice/src", "~/src"}, {"/home/alice2", "/home/alice2"},
      {"/Home/alice/x", "/Home/alice/x"}, {"/tmp", "/tmp"}};
  for (const auto& [dir, shown] : directories) {
    EXPECT_EQ(value(K::WorkingDirectory, ChipValueContext{dir, {}, {}, {}, &record}), shown);
  }
  // With no session record there is no home to compare with, so the full path shows.
  EXPECT_EQ(value(K::WorkingDirectory, ChipValueContext{"/home/alice/src", {}, {}, {}, nullptr}), "/home/alice/src");
  // A local session has no login to show; only a remote one gives user@host.
  EXPECT_EQ(value(K::RemoteLogin, ChipValueContext{"/", {}, {}, {}, &record}), std::nullopt);
  const ChipSessionRecord remote{"bob", "far", true, std::nullopt};
  EXPECT_EQ(value(K::RemoteLogin, ChipValueContext{"/", {}, {}, {}, &remote}), "bob@far");
  EXPECT_EQ(value(K::Username, ChipValueContext{"/", {}, {}, {}, nullptr}), std::nullopt);
  // An empty context is enough, since the time doesn't depend on the session. It does change from
  // run to run, so only its shape is checked: five characters here, the am or pm ending below.
  const auto time24 = value(K::Time24, {});
  ASSERT_TRUE(time24);
  EXPECT_EQ(time24->size(), 5u);
  const auto time12 = value(K::Time12, {});
  ASSERT_TRUE(time12);
  EXPECT_TRUE(time12->ends_with(" am") || time12->ends_with(" pm")) << *time12;
}

TEST(ChipKind, BranchListsPutTheCurrentBranchFirst) {
  // The star and the margins are stripped and blank lines dropped. "main" moves to the front, and
  // "feat" and "old" keep their order.
  EXPECT_EQ(clean_git_branches({"  feat", "* main", "", "   ", "  old  ", ""}),
            (std::vector<std::string>{"main", "feat", "old"}));
}

TEST(PromptSnapshot, ItsJsonCarriesEveryChipWithItsValueAndOnClickValues) {
  // Covers the shapes a chip can take: with and without a value, with click values, and a custom
  // kind.
  PromptSnapshot snapshot{{ChipResult{chip(K::WorkingDirectory), "~/src", {}},
                           ChipResult{chip(K::ShellGitBranch), "main", {"main", "feat"}},
                           ChipResult{chip(K::KubernetesContext), std::nullopt, {}},
                           ChipResult{ContextChipKind{K::Custom, "t"}, "v", {}}},
                          true,
                          PromptSeparator::DollarSign};
  // A built-in kind is written as a plain string and a custom one as an object with its title. A
  // missing value becomes null and the chip stays in the list.
  EXPECT_EQ(*snapshot.to_json(),
            R"({"chips":[{"kind":"WorkingDirectory","value":"~/src","on_click_values":[]},)"
            R"({"kind":"ShellGitBranch","value":"main","on_click_values":["main","feat"]},)"
            R"({"kind":"KubernetesContext","value":null,"on_click_values":[]},)"
            R"({"kind":{"Custom":{"title":"t"}},"value":"v","on_click_values":[]}],)"
            R"("same_line_prompt_enabled":true,"separator":"DollarSign"})");
  // Unlike the JSON, the text leaves out the Kubernetes chip, which has no value.
  EXPECT_EQ(snapshot.plain_text(), "~/src git:(main) v");
  EXPECT_EQ(snapshot.chip_value(chip(K::KubernetesContext)), std::nullopt);
  EXPECT_EQ(snapshot.chip_value(ContextChipKind{K::Custom, "t"}), "v");
  // Custom chips share one kind, so the title has to match as well.
  EXPECT_EQ(snapshot.chip_value(ContextChipKind{K::Custom, "u"}), std::nullopt);
  EXPECT_NE(debug_text(snapshot.chips[2]).find("value: None"), std::string::npos);
  // The byte ff never occurs in UTF-8, so it can't go into JSON; one such value means no JSON for
  // the whole snapshot.
  snapshot.chips[0].value = std::string("\xff");
  EXPECT_EQ(snapshot.to_json(), std::nullopt);
}

TEST(PromptLine, ChipsAreColouredByKindFromTheThemesNormalColours) {
  terminal::model::grid::TerminalColors theme;
  // Each colour's red is ten times its index, so a result shows which one was picked: red 50 is
  // index 5. The alpha of 128 goes in so that the expected 255 shows the prompt colours come out
  // opaque.
  for (std::uint8_t i = 0; i < 8; ++i) theme.normal[i] = {static_cast<std::uint8_t>(10 * i), 0, 0, 128};
  const PromptColors colors = PromptColors::from_theme(theme);
  EXPECT_EQ(colors.input_prompt_pwd, (kivoui::Color{50, 0, 0, 255}));  // magenta
  PromptLine line;
  // Each call appends to the same line: three runs for the branch with its wrapping, then two for
  // the Kubernetes symbol and name.
  render_styled(line, chip(K::ShellGitBranch), "main", colors);
  render_styled(line, chip(K::KubernetesContext), "prod", colors);
  ASSERT_EQ(line.size(), 5u);
  EXPECT_EQ(line[0], (PromptRun{"git:(", colors.input_prompt_git, kivoui::fonts::Weight::Bold}));
  EXPECT_EQ(line[1], (PromptRun{"main", colors.input_prompt_branch, kivoui::fonts::Weight::Bold}));
  EXPECT_EQ(line[2], (PromptRun{")", colors.input_prompt_git, kivoui::fonts::Weight::Bold}));
  EXPECT_EQ(line[3], (PromptRun{"\u2388 ", colors.input_prompt_kubernetes, kivoui::fonts::Weight::Thin}));
  // No space stands between the two chips: render_styled adds only a chip's own runs, and spacing
  // is left to its caller.
  EXPECT_EQ(line_text(line), "git:(main)\u2388 prod");
}

}  // namespace
}  // namespace kivo::context_chips
