// The prompt configuration singleton: which chips the built-in prompt shows and in which order,
// whether it shares the command's line, and its separator; all taken from the saved prompt and
// the git dirty indicator, reloaded (with a change event) when the saved prompt changes. UI
// thread only.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "context_chips/chip_kind.h"
#include "context_chips/prompt_separator.h"
#include "core/app_context.h"

namespace kivo::settings {
struct SessionSettings;
}

namespace kivo::context_chips {

struct PromptChanged {};

struct Prompt {
  using Event = PromptChanged;
  using Context = kivoui::core::ModelContext<Prompt>;

  bool same_line_prompt_enabled = false;
  PromptSeparator separator = PromptSeparator::None;
  // In display order; may hold custom kinds, which have no definition.
  std::vector<ContextChipKind> chips;

  // Reads the settings and follows their changes. Needs the SessionSettings singleton.
  static Prompt create(Context& cx);
  static Prompt from_settings(const settings::SessionSettings& settings, bool ai_enabled);
  // The built-in prompt: the default chips on their own line, without a separator.
  static Prompt default_prompt(const settings::SessionSettings& settings, bool ai_enabled);
  static std::vector<ContextChipKind> default_chips(bool git_dirty_indicator, bool agent_mode_hint);

  // The chips that have a definition, in order: what each session computes.
  std::vector<ContextChipKind> configured_chips() const;

  // Stores a chip arrangement as the saved prompt (and stops honouring PS1); the store's error
  // is returned.
  std::expected<void, std::string> set_configuration(std::vector<ContextChipKind> chips, bool same_line,
                                                     PromptSeparator separator, kivoui::core::AppContext& app);
  std::expected<void, std::string> use_default_prompt(kivoui::core::AppContext& app);

 private:
  void reload(Context& cx);
};

// The AI switch that adds the agent-mode hint to the default chips and lets it show. Off: this
// build has no agent mode.
bool agent_mode_chips_enabled();

// The singleton, registered on first use.
kivoui::core::ModelHandle<Prompt> prompt_model(kivoui::core::AppContext& app);

}  // namespace kivo::context_chips
