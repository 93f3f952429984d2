// The onboarding block of a new user's session: four ready-made agent requests, one per row,
// picked by a click or by their number. Two of them are filled in from the session: the
// repository the user last cloned or worked in (read from the command history) and the folder
// of custom themes. The block only reports the choice; whoever subscribes hands the prompt on.
//
// UI thread only. The suggestions are computed once, when the block is made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/action.h"
#include "core/view.h"
#include "elements/hoverable.h"
#include "terminal/model/session/session_info.h"
#include "terminal/shell/shell_type.h"
#include "ui/builder/ui_builder.h"
#include "ui_components/themed.h"

namespace kivo::terminal::history {
class History;
}

namespace kivo::terminal::view::block_onboarding {

// Shared with the agent's start page, so the values stay as they are.
enum class AgentSuggestionChipType : std::uint8_t {
  FixAnIssue = 0,
  PullCloudLogs = 1,
  StartAFeature = 2,
  PythonSnakeGame = 3,
  ExploreGitHistory = 4,
  MatrixThemePicker = 5,
  SomethingElse = 6,
};

struct AgenticSuggestion {
  std::string title = {};
  std::string description = {};
  std::string prompt = {};
  AgentSuggestionChipType chip_type = AgentSuggestionChipType::SomethingElse;
  kivoui::ui_components::Icon icon = kivoui::ui_components::Icon::stars_01;
  kivoui::elements::MouseStateHandle mouse_state = {};
};

// The repository the history points at: its name, and its path as far as earlier changes of
// directory tell it.
struct RepositoryGuess {
  std::string name = {};
  std::string path = {};
};

// `commands` oldest first, as the history keeps them.
RepositoryGuess guess_repository(const std::vector<std::string>& commands, ShellType shell);

// The four suggestions, in their order; `themes_directory` is the folder's path as text, absent
// when it is not valid UTF-8.
std::vector<AgenticSuggestion> suggestions_for(const std::vector<std::string>& commands, ShellType shell,
                                               const std::optional<std::string>& themes_directory);

// The choice, as the block emits it.
struct SuggestionSelected {
  std::string prompt = {};
  AgentSuggestionChipType chip_type = AgentSuggestionChipType::SomethingElse;
};

// A row's click, through the framework's typed-action dispatch.
struct SuggestionSelectedAction : kivoui::ActionBase<SuggestionSelectedAction> {
  SuggestionSelectedAction(std::string prompt, AgentSuggestionChipType chip_type)
      : prompt(std::move(prompt)), chip_type(chip_type) {}
  std::string prompt;
  AgentSuggestionChipType chip_type;
};

inline constexpr std::string_view kOnboardingAgenticSuggestionsBlock = "OnboardingAgenticSuggestionsBlock";

class OnboardingAgenticSuggestionsBlock final : public kivoui::core::View {
 public:
  OnboardingAgenticSuggestionsBlock(std::vector<AgenticSuggestion> suggestions,
                                    kivo_core::ui::builder::UiBuilder appearance);

  // The session's history as the History model has it (empty while it is not loaded) and the
  // custom themes folder of this installation.
  static std::vector<AgenticSuggestion> build_suggestions(const history::History& history,
                                                          model::session::SessionId session, ShellType shell);

  // `number` counts from 1; one outside the list does nothing.
  void select_suggestion(int number, kivoui::core::ViewContext& cx);
  void handle_action(const SuggestionSelectedAction& action, kivoui::core::ViewContext& cx);

  const std::vector<AgenticSuggestion>& suggestions() const { return suggestions_; }
  bool suggestion_selected() const { return suggestion_selected_; }

  kivoui::elements::ElementPtr render_suggestion_row(std::size_t index) const;
  std::string_view ui_name() const override { return kOnboardingAgenticSuggestionsBlock; }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext& app) const override;
  kivoui::keymap::KeymapContext keymap_context(const kivoui::core::AppContext& app) const override;

 private:
  void choose(std::string prompt, AgentSuggestionChipType chip_type, kivoui::core::ViewContext& cx);

  std::vector<AgenticSuggestion> suggestions_;
  kivo_core::ui::builder::UiBuilder appearance_;
  bool suggestion_selected_ = false;
};

void register_onboarding_agentic_suggestions_block_actions(kivoui::core::AppContext& app);

}  // namespace kivo::terminal::view::block_onboarding
