// GCC 12 wrongly takes the other alternatives of the notification effect for uninitialized
// where ModelContext::notify is instantiated for this model.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "context_chips/prompt.h"

#include <algorithm>

#include "log.h"
#include "settings/session_settings.h"

namespace kivo::context_chips {
namespace {

auto logger() { return log::get("kivo::context_chips::prompt"); }

using settings::HonorPS1;
using settings::SavedPrompt;
using settings::SessionSettings;

// No AI settings group exists in this build: the AI switch reads as off.
constexpr bool ai_enabled = false;

}  // namespace

// Subscribes first, then returns the prompt built from the settings as they are now, so
// SessionSettings has to be registered beforehand. The handler lets only changes of SavedPrompt
// through; a change of LegacyGitPromptDirtyIndicator alone does not reload, and its new value is
// read the next time a default prompt is built.
Prompt Prompt::create(Context& cx) {
  cx.subscribe<settings::SessionSettingsChangedEvent>(
      cx.app.get_singleton_model<SessionSettings>(),
      [](Prompt& prompt, const settings::SessionSettingsChangedEvent& event, Context& pcx) {
        if (event.is<SavedPrompt>()) prompt.reload(pcx);
      });
  return from_settings(cx.app.read_model(cx.app.get_singleton_model<SessionSettings>()), ai_enabled);
}

// Turns the saved selection into a prompt. The chips keep their saved order, and AgentModeHint is
// left out while `ai_on` is false; the stored setting itself is not touched, so the hint stays in
// the saved arrangement. Kinds without a definition are kept here and filtered out later by
// configured_chips.
Prompt Prompt::from_settings(const SessionSettings& settings, bool ai_on) {
  const settings::PromptChipSelection& saved = settings.get<SavedPrompt>();
  // No custom arrangement means the built-in prompt; use_default_prompt stores exactly such an
  // empty selection.
  if (!saved.custom) return default_prompt(settings, ai_on);
  Prompt prompt;
  for (const auto& entry : saved.custom->chips) {
    if (!ai_on && entry.chip.kind == ChipKind::AgentModeHint) continue;
    prompt.chips.push_back(entry.chip);
  }
  prompt.same_line_prompt_enabled = saved.custom->same_line_prompt_enabled;
  prompt.separator = saved.custom->separator;
  return prompt;
}

Prompt Prompt::default_prompt(const SessionSettings& settings, bool ai_on) {
  Prompt prompt;
  prompt.chips = default_chips(settings.get<settings::LegacyGitPromptDirtyIndicator>(), ai_on);
  return prompt;
}

bool agent_mode_chips_enabled() { return ai_enabled; }

// The order here is the display order. With the dirty indicator on and the hint off the result has
// seven chips: the five fixed ones, GitDirtyFiles, then KubernetesContext.
std::vector<ContextChipKind> Prompt::default_chips(bool git_dirty_indicator, bool agent_mode_hint) {
  std::vector<ContextChipKind> chips{chip(ChipKind::CondaEnvironment), chip(ChipKind::VirtualEnvironment),
                                     chip(ChipKind::RemoteLogin), chip(ChipKind::WorkingDirectory),
                                     chip(ChipKind::ShellGitBranch)};
  // Has to come directly after ShellGitBranch: the text line joins the two without a space only
  // when they are neighbours in this order.
  if (git_dirty_indicator) chips.push_back(chip(ChipKind::GitDirtyFiles));
  chips.push_back(chip(ChipKind::KubernetesContext));
  if (agent_mode_hint) chips.push_back(chip(ChipKind::AgentModeHint));
  return chips;
}

std::vector<ContextChipKind> Prompt::configured_chips() const {
  std::vector<ContextChipKind> out;
  out.reserve(chips.size());
  for (const auto& kind : chips) {
    // `to_chip` yields nothing for a kind without a definition; `chips` itself still holds it.
    if (to_chip(kind)) out.push_back(kind);
  }
  return out;
}

// Builds the whole new prompt before replacing the fields, and emits last so that subscribers read
// the new values. The event goes out even when the new prompt equals the old one.
void Prompt::reload(Context& cx) {
  logger()->debug("Loading new prompt configuration");
  Prompt next = from_settings(cx.app.read_model(cx.app.get_singleton_model<SessionSettings>()), ai_enabled);
  same_line_prompt_enabled = next.same_line_prompt_enabled;
  separator = next.separator;
  chips = std::move(next.chips);
  cx.emit(PromptChanged{});
}

// Stores the arrangement in the settings and then mirrors it in this object. It emits nothing
// itself: PromptChanged comes from reload, which runs on the settings' own change event.
std::expected<void, std::string> Prompt::set_configuration(std::vector<ContextChipKind> kinds, bool same_line,
                                                           PromptSeparator sep, kivoui::core::AppContext& app) {
  settings::PromptConfiguration configuration;
  // The kinds are copied, not moved, because `kinds` is still needed for `chips` once the store
  // has succeeded.
  for (const auto& kind : kinds) configuration.chips.push_back(settings::PromptChip{kind, {}});
  configuration.same_line_prompt_enabled = same_line;
  configuration.separator = sep;
  // The arrangement first: when it cannot be stored, the shell's prompt stays as it was too.
  auto stored = app.update_model(app.get_singleton_model<SessionSettings>(),
                                 [&](SessionSettings& group, auto& cx) -> std::expected<void, std::string> {
                                   auto saved = group.set<SavedPrompt>(settings::PromptChipSelection{std::move(configuration)}, cx);
                                   if (!saved) return std::unexpected(saved.error().display());
                                   if (auto off = group.set<HonorPS1>(false, cx); !off) return std::unexpected(off.error().display());
                                   return {};
                                 });
  // Only what was stored becomes the prompt.
  if (!stored) return stored;
  chips = std::move(kinds);
  same_line_prompt_enabled = same_line;
  separator = sep;
  return {};
}

// Writes only to the settings and leaves this object's fields alone; they follow through the
// subscription made in create. HonorPS1 is switched off only after the empty selection has been
// stored.
std::expected<void, std::string> Prompt::use_default_prompt(kivoui::core::AppContext& app) {
  return app.update_model(app.get_singleton_model<SessionSettings>(),
                          [&](SessionSettings& group, auto& cx) -> std::expected<void, std::string> {
                            if (auto saved = group.set<SavedPrompt>(settings::PromptChipSelection{}, cx); !saved) {
                              return std::unexpected(saved.error().display());
                            }
                            if (auto off = group.set<HonorPS1>(false, cx); !off) return std::unexpected(off.error().display());
                            return {};
                          });
}

// The first call decides how the singleton lives. Without SessionSettings it gets the default
// chips, dirty indicator included, and no subscription; since later calls return the same model,
// settings registered afterwards are not followed. Register SessionSettings before the first call
// when the saved prompt matters.
kivoui::core::ModelHandle<Prompt> prompt_model(kivoui::core::AppContext& app) {
  if (app.has_singleton_model<Prompt>()) return app.get_singleton_model<Prompt>();
  if (!app.has_singleton_model<SessionSettings>()) {
    return app.add_singleton_model<Prompt>([](Prompt::Context&) {
      Prompt prompt;
      prompt.chips = Prompt::default_chips(true, ai_enabled);
      return prompt;
    });
  }
  return app.add_singleton_model<Prompt>([](Prompt::Context& cx) { return Prompt::create(cx); });
}

}  // namespace kivo::context_chips
