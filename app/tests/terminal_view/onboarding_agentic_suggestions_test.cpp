// The agent onboarding block: the repository its git suggestion names, read from the command
// history, the choice by number and by a row's click, and the shortcut chips going once a
// suggestion is chosen.
#include "terminal/view/block_onboarding/onboarding_agentic_suggestions_block.h"

#include <gtest/gtest.h>

#include "core/app_context.h"
#include "terminal_view/view_harness.h"

namespace kivo::terminal::view::block_onboarding {
namespace {

using namespace kivoui;

TEST(OnboardingAgenticSuggestions, TheGitSuggestionNamesTheRepositoryTheHistoryPointsAt) {
  struct Case {
    std::vector<std::string> history = {};
    ShellType shell = ShellType::Bash;
    std::string name = {};
    std::string path = {};
  };
  const std::vector<Case> cases = {
      {{}, ShellType::Bash, "my repository", "my repository"},
      {{"git clone https://example.com/me/tool.git", "ls"}, ShellType::Bash, "tool", "tool"},
      {{"git clone git@example.com:me/tool.git.git"}, ShellType::Zsh, "tool", "tool"},
      {{"gh repo clone me/cli"}, ShellType::Bash, "cli", "cli"},
      {{"cd ~/code/app", "git status"}, ShellType::Bash, "app", "~/code/app"},
      // The walk stops at the first absolute head, "~".
      {{"cd ~/work", "cd ~/work/app", "git status"}, ShellType::Bash, "app", "~/work/app"},
      // Nothing earlier names "work", so the path stays relative.
      {{"cd work/app", "git log"}, ShellType::Bash, "app", "work/app"},
      {{"cd /srv/site/", "git log"}, ShellType::Bash, "site", "/srv/site"},
      // A git command first in the history has no directory before it.
      {{"git status"}, ShellType::Bash, "my repository", "my repository"},
      // "cd .." and "Set-Location .." are passed over for the directory before them.
      {{"cd ~/proj", "cd ..", "git log"}, ShellType::Bash, "proj", "~/proj"},
      {{"Set-Location C:\\src\\app", "Set-Location ..", "git log"}, ShellType::PowerShell, "app", "C:\\src\\app"},
      {{"cd -P \"/opt/my repo\"", "git diff"}, ShellType::Bash, "my repo", "/opt/my repo"},
      // A backslash divides only for PowerShell.
      {{"CD C:\\a\\b", "gh pr list"}, ShellType::Bash, "C:\\a\\b", "C:\\a\\b"},
      // The latest candidate wins.
      {{"git clone https://example.com/old.git", "cd /x/new", "git pull"}, ShellType::Bash, "new", "/x/new"},
  };
  for (const Case& c : cases) {
    const RepositoryGuess guess = guess_repository(c.history, c.shell);
    const std::string label = c.history.empty() ? "(empty)" : c.history.front();
    EXPECT_EQ(guess.name, c.name) << label;
    EXPECT_EQ(guess.path, c.path) << label;
  }

  const auto suggestions = suggestions_for({"cd ~/code/app", "git status"}, ShellType::Bash, "/home/u/themes");
  ASSERT_EQ(suggestions.size(), 4u);
  EXPECT_EQ(suggestions[1].title, "Explore git history in app");
  EXPECT_EQ(suggestions[1].prompt, "Explore my git history in ~/code/app and provide me a summary.");
  EXPECT_TRUE(suggestions[2].prompt.starts_with("First check if /home/u/themes exists, and create this path"));
  EXPECT_TRUE(suggestions_for({}, ShellType::Bash, std::nullopt)[2].prompt.starts_with(
      "First check if the Kivo themes directory. exists"));
}

struct Recorder {
  std::vector<SuggestionSelected> events;
};

TEST(OnboardingAgenticSuggestions, ARowOrItsNumberChoosesItAndTheShortcutChipsGo) {
  view::testing::ViewHarness h;
  auto& app = h.t;
  std::optional<core::ViewHandle<OnboardingAgenticSuggestionsBlock>> view;
  std::optional<core::ModelHandle<Recorder>> recorder;
  app.update([&](core::AppContext& cx) {
    register_onboarding_agentic_suggestions_block_actions(cx);
    auto [w, v] = cx.add_window<OnboardingAgenticSuggestionsBlock>({}, [&](core::ViewContext&) {
      return OnboardingAgenticSuggestionsBlock(suggestions_for({}, ShellType::Bash, "/t"), h.appearance);
    });
    view = v;
    recorder = cx.add_model<Recorder>([](core::ModelContext<Recorder>&) { return Recorder{}; });
    const auto emitter = core::ModelHandle<OnboardingAgenticSuggestionsBlock>::create(cx.ref_counts(), v.id());
    cx.update_model(*recorder, [&](Recorder&, core::ModelContext<Recorder>& mc) {
      mc.subscribe<SuggestionSelected>(emitter, [](Recorder& r, const SuggestionSelected& e, auto&) {
        r.events.push_back(e);
      });
    });
  });
  const auto taken = [&] {
    return app.update([&](core::AppContext& cx) {
      auto events = cx.read_model(*recorder).events;
      cx.update_model(*recorder, [](Recorder& r, auto&) { r.events.clear(); });
      return events;
    });
  };
  const auto block = [&]() -> const OnboardingAgenticSuggestionsBlock& {
    return app.app->read([&](const core::AppContext& cx) -> const OnboardingAgenticSuggestionsBlock& {
      return cx.read_view(*view);
    });
  };
  const auto select = [&](int number) {
    app.update([&](core::AppContext& cx) {
      cx.update_view(*view, [&](OnboardingAgenticSuggestionsBlock& b, core::ViewContext& vc) {
        b.select_suggestion(number, vc);
      });
    });
  };
  // The block as the harness paints it, with the number of filled boxes.
  const auto paint = [&] {
    h.paint(h.t.app->read([&](const core::AppContext& cx) { return block().render(cx); }));
    return h.filled_rects().size();
  };

  for (const int outside : {0, 5, -1}) select(outside);
  EXPECT_TRUE(taken().empty());
  EXPECT_FALSE(block().suggestion_selected());
  // The only filled boxes are the chips' caps: Ctrl and the number in each of the four rows.
  EXPECT_EQ(paint(), 8u);

  // A click on the first row dispatches its choice; the block's handler reports it.
  h.send(kivoui::testing::mouse_down({150, 150}));
  h.send(kivoui::testing::mouse_up({150, 150}));
  ASSERT_TRUE(h.last_result);
  std::optional<SuggestionSelectedAction> clicked;
  for (const auto& queued : h.last_result->actions) {
    if (const auto* typed = dynamic_cast<const SuggestionSelectedAction*>(queued.action.get())) clicked = *typed;
  }
  ASSERT_TRUE(clicked);
  EXPECT_EQ(clicked->chip_type, AgentSuggestionChipType::PythonSnakeGame);
  app.update([&](core::AppContext& cx) {
    cx.update_view(*view, [&](OnboardingAgenticSuggestionsBlock& b, core::ViewContext& vc) { b.handle_action(*clicked, vc); });
  });
  auto events = taken();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].prompt, block().suggestions()[0].prompt);
  EXPECT_TRUE(block().suggestion_selected());
  EXPECT_EQ(paint(), 0u) << "no row shows its shortcut chip any more";

  // Another choice by number is still reported.
  select(4);
  events = taken();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].chip_type, AgentSuggestionChipType::SomethingElse);
  EXPECT_EQ(events[0].prompt, "What can you help with me on?");
}

}  // namespace
}  // namespace kivo::terminal::view::block_onboarding
