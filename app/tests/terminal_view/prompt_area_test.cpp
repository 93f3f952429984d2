#include "terminal/view/prompt_area.h"

#include <gtest/gtest.h>

namespace kivo::terminal::view {
namespace {

using namespace std::chrono_literals;
using model::BootstrapStage;

TEST(PromptArea, ContentFollowsPrecmdAgentModeHonourPs1AndBootstrapStage) {
  struct Case {
    PromptAreaState state;
    PromptContent content;
  };
  const auto B = BootstrapStage::Bootstrapped, P = BootstrapStage::PostBootstrapPrecmd,
             K = BootstrapStage::KivoInput, S = BootstrapStage::ScriptExecution;
  for (const Case& c : {
           Case{{false, true, true, true, P}, PromptContent::LoadingPlaceholder},  // before even agent mode
           Case{{false, false, false, false, K}, PromptContent::StartingText},    // no loading flag: no placeholder
           Case{{true, true, true, true, P}, PromptContent::AgentPrompt},
           Case{{true, false, false, true, B}, PromptContent::Ps1Grids},
           Case{{true, false, false, true, P}, PromptContent::Ps1Grids},
           Case{{true, false, false, true, S}, PromptContent::StartingText},  // PS1 waits for the bootstrap
           Case{{true, false, false, false, S}, PromptContent::StartingText},
           Case{{true, false, false, false, P}, PromptContent::ChipPrompt},
       }) {
    EXPECT_EQ(prompt_content(c.state), c.content);
  }
}

TEST(PromptArea, Ps1HandOverKeepsThePreviousPromptBrieflyWhileTheNewOneIsPrinted) {
  struct Case {
    PromptHandOver h;
    PromptGridChoice choice;
  };
  const auto Src = PromptGridChoice::SourceBlock, Cached = PromptGridChoice::Cached;
  for (const Case& c : {
           Case{{false, false, false, false, 0ms, false}, Src},  // nothing cached
           Case{{true, true, false, false, 5s, false}, Cached},  // cache copied from this very block
           Case{{true, false, true, false, 0ms, false}, Src},    // new prompt already has content
           Case{{true, false, true, true, 50ms, false}, Cached},  // command content but prompt end Empty
           Case{{true, false, false, false, 99ms, false}, Cached},
           Case{{true, false, false, false, 100ms, false}, Src},  // empty, but 100 ms have passed
           Case{{true, false, false, false, 500ms, true}, Cached},  // PowerShell waits 1 s
           Case{{true, false, false, false, 1s, true}, Src},
       }) {
    EXPECT_EQ(choose_prompt_grids(c.h), c.choice);
  }
}

TEST(PromptArea, SplitPutsTheCursorRowAndBelowOnTheCommandLine) {
  struct Case {
    bool same_line;
    std::uint64_t cursor_row, rows;
    PromptSplit split;
  };
  for (const Case& c : {
           Case{false, 1, 2, {PromptRows{0, 2}, std::nullopt}},
           Case{true, 1, 2, {PromptRows{0, 1}, PromptRows{1, 2}}},  // two-line PS1
           Case{true, 0, 1, {std::nullopt, PromptRows{0, 1}}},
           Case{true, 3, 5, {PromptRows{0, 3}, PromptRows{3, 5}}},
       }) {
    EXPECT_EQ(split_prompt(c.same_line, c.cursor_row, c.rows), c.split);
  }
}

TEST(PromptArea, TextsIdsPaddingAndSameLineRule) {
  EXPECT_EQ(starting_shell_text("zsh"), "Starting zsh...");
  EXPECT_EQ(starting_shell_text(std::nullopt), "Starting shell...");
  EXPECT_EQ(prompt_area_element_id(PromptArea::PromptArea, 7), "prompt_area_7");
  EXPECT_EQ(prompt_area_element_id(PromptArea::RPromptArea, 7), "rprompt_area_7");

  EXPECT_EQ(loading_prompt_color(kivoui::Color{10, 20, 30, 255}), (kivoui::Color{10, 20, 30, 102}));
  EXPECT_EQ(loading_prompt_color(kivoui::Color{10, 20, 30, 200}).a, 80);

  EXPECT_TRUE(same_line_prompt_enabled(true, false, false));
  EXPECT_TRUE(same_line_prompt_enabled(false, true, std::nullopt));
  EXPECT_TRUE(same_line_prompt_enabled(false, false, true));
  EXPECT_FALSE(same_line_prompt_enabled(false, false, std::nullopt));

  EXPECT_EQ(prompt_area_padding(true, false, 8), 4);
  EXPECT_EQ(prompt_area_padding(true, true, 8), 8);
  EXPECT_EQ(prompt_area_padding(false, false, 8), 8);

  EXPECT_TRUE(loading_prompt_parts({}, false).upper);
  EXPECT_FALSE(loading_prompt_parts({}, false).command_line);
  EXPECT_TRUE(loading_prompt_parts({}, true).command_line);
  EXPECT_FALSE(loading_prompt_parts({}, true).upper);
}

}  // namespace
}  // namespace kivo::terminal::view
