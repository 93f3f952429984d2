// The onboarding block that asks a new user which prompt to use: the built-in prompt of context
// chips, or the shell's own PS1, each a clickable card. Picking one stores it at once;
// confirming only closes the question. When the block is shown is the terminal view's.
//
// UI thread only. Needs the `SessionSettings` singleton for the choice to be stored.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "context_chips/prompt_line.h"
#include "core/action.h"
#include "core/geometry.h"
#include "core/view.h"
#include "elements/hoverable.h"
#include "ui/builder/ui_builder.h"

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

// What the cards are drawn with: the theme and UI font, the terminal's font, and the prompt
// colours of the terminal's palette for the sample chip prompt.
struct OnboardingPromptStyle {
  kivo_core::ui::builder::UiBuilder ui = {};
  kivoui::fonts::FamilyId terminal_font_family = 0;
  float terminal_font_size = 13;
  context_chips::PromptColors prompt_colors = {};
};

// The size every choice card is drawn at.
inline constexpr kivoui::Vec2 kPromptCardSize{442, 136};

class OnboardingPromptBlock final : public kivoui::core::View {
 public:
  // `ps1_snapshot`: the session's last shell prompt, when one was captured.
  explicit OnboardingPromptBlock(std::optional<std::string> ps1_snapshot = std::nullopt,
                                 OnboardingPromptStyle style = {})
      : ps1_snapshot_(std::move(ps1_snapshot)), style_(std::move(style)) {}

  // Changes the block and the stored choice; the block redraws either way. A choice the store
  // cannot keep is reported and the block still shows it.
  void handle_action(const OnboardingPromptBlockAction& action, kivoui::core::ViewContext& cx);

  bool confirmed() const { return confirmed_; }
  // true: the built-in prompt; false: PS1; none before the user picks one.
  std::optional<bool> selected_choice() const { return selected_choice_; }

  std::string_view ui_name() const override { return kOnboardingPromptBlock; }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext& app) const override;

 private:
  void select_prompt(bool built_in, kivoui::core::ViewContext& cx);
  // The card of one choice, its frame marked while it is picked or hovered.
  kivoui::elements::ElementPtr render_card(bool built_in) const;
  kivoui::elements::ElementPtr render_built_in_content() const;
  kivoui::elements::ElementPtr render_shell_prompt_content() const;

  std::optional<std::string> ps1_snapshot_;
  OnboardingPromptStyle style_;
  std::optional<bool> selected_choice_;
  bool confirmed_ = false;
  kivoui::elements::MouseStateHandle built_in_card_state_, shell_prompt_card_state_, link_state_;
};

void register_onboarding_prompt_block_actions(kivoui::core::AppContext& app);

}  // namespace kivo::terminal::view::block_onboarding
