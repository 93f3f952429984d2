// The onboarding block that asks a new user which prompt to use: the built-in prompt of context
// chips, or the shell's own PS1. Picking one stores it at once; confirming only closes the
// question. How the block is laid out and when it is shown is the terminal view's.
//
// UI thread only. Needs the `SessionSettings` singleton for the choice to be stored.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "core/action.h"
#include "core/view.h"

namespace kivo::terminal::view::block_onboarding {

namespace onboarding_prompt_action {
// true: the built-in prompt; false: PS1.
struct SelectPrompt : kivoui::ActionBase<SelectPrompt> {
  explicit SelectPrompt(bool built_in) : built_in(built_in) {}
  bool built_in = true;
};
struct Confirm : kivoui::ActionBase<Confirm> {};
struct OpenLink : kivoui::ActionBase<OpenLink> {
  explicit OpenLink(std::string url) : url(std::move(url)) {}
  std::string url;
};
}  // namespace onboarding_prompt_action
using OnboardingPromptBlockAction = std::variant<onboarding_prompt_action::SelectPrompt,
                                                 onboarding_prompt_action::Confirm, onboarding_prompt_action::OpenLink>;

inline constexpr std::string_view kOnboardingPromptBlock = "OnboardingPromptBlock";

class OnboardingPromptBlock final : public kivoui::core::View {
 public:
  explicit OnboardingPromptBlock(bool uses_built_in_prompt = true) : uses_built_in_prompt_(uses_built_in_prompt) {}

  // Changes the block and the stored choice; the block redraws either way. A choice the store
  // cannot keep is reported and the block still shows it.
  void handle_action(const OnboardingPromptBlockAction& action, kivoui::core::ViewContext& cx);

  bool confirmed() const { return confirmed_; }
  bool uses_built_in_prompt() const { return uses_built_in_prompt_; }

  std::string_view ui_name() const override { return kOnboardingPromptBlock; }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext& app) const override;

 private:
  void select_prompt(bool built_in, kivoui::core::ViewContext& cx);

  bool confirmed_ = false;
  bool uses_built_in_prompt_ = true;
};

void register_onboarding_prompt_block_actions(kivoui::core::AppContext& app);

}  // namespace kivo::terminal::view::block_onboarding
