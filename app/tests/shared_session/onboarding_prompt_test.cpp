// The onboarding prompt question: each choice stores the prompt at once, confirming only closes
// it, and its links reach the desktop only when they are web pages.
#include "terminal/view/block_onboarding/onboarding_prompt_block.h"

#include <gtest/gtest.h>

#include "../../../ui/tests/captured_log.h"
#include "../workspace/workspace_harness.h"
#include "settings/session_settings.h"

namespace kivo::testing {
namespace {

using namespace terminal::view::block_onboarding;

// Drives the onboarding prompt block the way the application does: the fixture opens a harness
// window, registers the block's actions, adds the block as a view and then sends it dispatched
// actions. Each action runs until the app is idle, so the block's own state and the stored
// settings can be read back as settled results. A small model observes the block and counts its
// notifications, which shows that a choice also asks for a redraw.
struct PromptQuestion : ::testing::Test {
  Harness h;
  std::optional<kivoui::core::ViewHandle<OnboardingPromptBlock>> block;
  int redraws = 0;
  std::optional<kivoui::core::ModelHandle<int>> observer;

  void SetUp() override {
    h.open();
    block = h.app->update([&](AppContext& cx) {
      register_onboarding_prompt_block_actions(cx);
      auto made = cx.add_view<OnboardingPromptBlock>(h.window, [](auto&) { return OnboardingPromptBlock(); });
      // The integer has no meaning of its own; the model is there to observe the block, and each
      // notification raises the fixture's counter.
      observer = cx.add_model<int>([&](kivoui::core::ModelContext<int>& mc) {
        mc.observe(made.id(), [this](int&, auto, auto&) { ++redraws; });
        return 0;
      });
      return made;
    });
  }
  template <class A>
  void act(A action) {
    h.app->update([&](AppContext& cx) { cx.dispatch_action(h.window, block->id(), action); });
    h.app->run_until_idle();
  }
  const OnboardingPromptBlock& read() {
    return h.app->read([&](const AppContext& cx) -> const OnboardingPromptBlock& { return cx.read_view(*block); });
  }
  bool honor_ps1() {
    return h.app->read([](const AppContext& cx) {
      return cx.read_model(cx.get_singleton_model<settings::SessionSettings>()).get<settings::HonorPS1>();
    });
  }
};

TEST_F(PromptQuestion, EachChoiceIsStoredAtOnceAndNamedInTheLog) {
  kivoui::testing::captured_log();
  using onboarding_prompt_action::SelectPrompt;
  // A saved arrangement that the built-in choice goes back from.
  h.app->update([](AppContext& cx) {
    settings::PromptConfiguration mine;
    mine.same_line_prompt_enabled = true;
    // A fatal failure here leaves only the lambda, so the test body would still run on.
    ASSERT_TRUE((kivo_core::settings::set_setting<settings::SessionSettings, settings::SavedPrompt>(
        cx, settings::PromptChipSelection{mine})));
  });
  EXPECT_EQ(read().selected_choice(), std::nullopt) << "nothing is picked before the user picks";
  // Picking the same choice twice must keep it picked; a toggle would clear it in the second
  // round.
  for (int round = 0; round < 2; ++round) {
    act(SelectPrompt(false));
    EXPECT_EQ(read().selected_choice(), false);
    EXPECT_TRUE(honor_ps1());
  }
  EXPECT_TRUE(kivoui::testing::logged("Prompt Edited: PS1 (entry point: setup_guide)"));
  act(SelectPrompt(true));
  EXPECT_EQ(read().selected_choice(), true);
  EXPECT_FALSE(honor_ps1());
  // Changing only the PS1 setting would not pass, because the arrangement stored at the start must
  // be gone too.
  EXPECT_FALSE(h.app->read([](const AppContext& cx) {
    return cx.read_model(cx.get_singleton_model<settings::SessionSettings>()).get<settings::SavedPrompt>().custom.has_value();
  })) << "no saved chips: the default arrangement";
  EXPECT_TRUE(kivoui::testing::logged("Prompt Edited: built-in prompt (entry point: setup_guide)"));
  // Three choices were sent, two for PS1 and one for the built-in prompt; more notifications than
  // that are allowed.
  EXPECT_GE(redraws, 3);
  EXPECT_FALSE(read().confirmed());
}

TEST_F(PromptQuestion, ConfirmingClosesItAndOnlyWebLinksAreOpened) {
  using namespace onboarding_prompt_action;
  act(Confirm{});
  EXPECT_TRUE(read().confirmed());
  EXPECT_FALSE(honor_ps1()) << "confirming stores nothing";
  act(OpenLink("https://docs.example.test/prompt"));
  act(OpenLink("file:///etc/passwd"));
  const auto& platform = h.app->read([](const AppContext& cx) -> const kivoui::platform::TestPlatformServices& {
    // The context is const here but the platform is fetched through a non-const one, hence the
    // cast. The reference cast throws if the harness runs on another platform type.
    return dynamic_cast<const kivoui::platform::TestPlatformServices&>(const_cast<AppContext&>(cx).platform());
  });
  // Comparing the whole list proves both halves: the web link was opened once, and the file link
  // left no entry.
  EXPECT_EQ(platform.opened_urls, std::vector<std::string>{"https://docs.example.test/prompt"});
}

}  // namespace
}  // namespace kivo::testing
