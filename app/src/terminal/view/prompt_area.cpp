#include "terminal/view/prompt_area.h"

#include <fmt/format.h>

#include "ui_components/text.h"

namespace kivo::terminal::view {
namespace {

using namespace std::chrono_literals;

constexpr float kSameLinePadding = 4.0f;
constexpr auto kHandOverWait = 100ms;
constexpr auto kSlowShellHandOverWait = 1s;

kivoui::elements::ElementPtr prompt_text(std::string text, const PromptTextStyle& style, kivoui::Color color) {
  kivoui::ui_components::Text t;
  t.text = std::move(text);
  t.font_family = style.font_family;
  t.font_size = style.font_size;
  t.color = color;
  t.line_height_ratio = 1.2f;
  return t.build();
}

bool is_bootstrapped(model::BootstrapStage stage) {
  return stage == model::BootstrapStage::Bootstrapped || stage == model::BootstrapStage::PostBootstrapPrecmd;
}

}  // namespace

std::string_view prompt_area_name(PromptArea area) {
  return area == PromptArea::PromptArea ? "prompt_area" : "rprompt_area";
}

std::string prompt_area_element_id(PromptArea area, std::uint64_t owner) {
  return fmt::format("{}_{}", prompt_area_name(area), owner);
}

std::string starting_shell_text(std::optional<std::string_view> shell_name) {
  if (!shell_name || shell_name->empty()) return "Starting shell...";
  return fmt::format("Starting {}...", *shell_name);
}

kivoui::Color loading_prompt_color(kivoui::Color text_color) {
  return text_color.with_alpha(kivo_core::ui::color::to_channel(static_cast<float>(text_color.a) * 0.4f));
}

bool same_line_prompt_enabled(bool honor_ps1_setting, bool block_honors_ps1, std::optional<bool> saved_prompt_same_line) {
  if (honor_ps1_setting || block_honors_ps1) return true;
  return saved_prompt_same_line.value_or(false);
}

float prompt_area_padding(bool same_line, bool agent_mode, float standard_padding) {
  return same_line && !agent_mode ? kSameLinePadding : standard_padding;
}

PromptContent prompt_content(const PromptAreaState& state) {
  if (!state.active_block_has_precmd && state.loading_flag) return PromptContent::LoadingPlaceholder;
  if (state.agent_mode) return PromptContent::AgentPrompt;
  const bool bootstrapped = is_bootstrapped(state.stage);
  if (state.active_block_honors_ps1 && bootstrapped) return PromptContent::Ps1Grids;
  return bootstrapped ? PromptContent::ChipPrompt : PromptContent::StartingText;
}

PromptGridChoice choose_prompt_grids(const PromptHandOver& h) {
  if (!h.has_cached_grids) return PromptGridChoice::SourceBlock;
  if (h.cache_is_from_source) return PromptGridChoice::Cached;
  if (h.source_command_has_content && !h.source_prompt_end_empty) return PromptGridChoice::SourceBlock;
  const auto wait = h.slow_shell ? std::chrono::steady_clock::duration(kSlowShellHandOverWait)
                                 : std::chrono::steady_clock::duration(kHandOverWait);
  // The previous prompt stays on screen while the new one is still being printed.
  return h.since_source_created >= wait ? PromptGridChoice::SourceBlock : PromptGridChoice::Cached;
}

PromptSplit split_prompt(bool same_line, std::uint64_t cursor_row, std::uint64_t rows) {
  if (!same_line) return {PromptRows{0, rows}, std::nullopt};
  const std::uint64_t split = std::min(cursor_row, rows);
  if (split == 0) return {std::nullopt, PromptRows{0, rows}};
  return {PromptRows{0, split}, PromptRows{split, rows}};
}

PromptTextParts loading_prompt_parts(const PromptTextStyle& style, bool same_line) {
  auto text = prompt_text(std::string(kLoadingPromptText), style, loading_prompt_color(style.text_color));
  PromptTextParts parts;
  (same_line ? parts.command_line : parts.upper) = std::move(text);
  return parts;
}

kivoui::elements::ElementPtr starting_text_element(const PromptTextStyle& style,
                                                   std::optional<std::string_view> shell_name) {
  return prompt_text(starting_shell_text(shell_name), style, style.text_color);
}

}  // namespace kivo::terminal::view
