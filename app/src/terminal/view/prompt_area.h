// What the prompt area beside the command input shows at each moment of a session: the dimmed
// loading placeholder before the shell reports its prompt, the starting text of an unintegrated
// shell, the shell's own PS1 grids, the built-in chip prompt, or the agent-mode prompt; and how a
// PS1 prompt is split so that its last line shares the line with the command.
//
// Pure decisions over values the caller reads under the terminal model's lock, plus the text
// parts the area draws itself. UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/color.h"
#include "elements/element.h"
#include "fonts/types.h"
#include "terminal/model/terminal_model.h"

namespace kivo::terminal::view {

enum class PromptArea : std::uint8_t { PromptArea = 0, RPromptArea = 1 };

std::string_view prompt_area_name(PromptArea area);  // "prompt_area", "rprompt_area"
// The positioned element's id: the area's name, "_" and the owner's number.
std::string prompt_area_element_id(PromptArea area, std::uint64_t owner);

inline constexpr std::string_view kLoadingPromptText = "Loading prompt...";
// "Starting shell..." without a known shell name, else "Starting " + name + "...".
std::string starting_shell_text(std::optional<std::string_view> shell_name);

// The loading placeholder's colour: the text colour at 40 % of its alpha.
kivoui::Color loading_prompt_color(kivoui::Color text_color);

// Same-line prompt: on whenever PS1 is honoured (setting or the active block), else the saved
// prompt's choice, off when none is saved.
bool same_line_prompt_enabled(bool honor_ps1_setting, bool block_honors_ps1,
                              std::optional<bool> saved_prompt_same_line);

// 4 with a same-line prompt outside agent mode, else the appearance's standard padding.
float prompt_area_padding(bool same_line, bool agent_mode, float standard_padding);

enum class PromptContent : std::uint8_t { LoadingPlaceholder, AgentPrompt, Ps1Grids, StartingText, ChipPrompt };

struct PromptAreaState {
  bool active_block_has_precmd = false;
  bool loading_flag = false;  // of the input's size model
  bool agent_mode = false;
  bool active_block_honors_ps1 = false;
  model::BootstrapStage stage = model::BootstrapStage::KivoInput;
};

PromptContent prompt_content(const PromptAreaState& state);

// Which prompt grids stand for the source block (the last one with its Precmd data) while its
// own prompt is still being printed.
enum class PromptGridChoice : std::uint8_t { SourceBlock, Cached };

struct PromptHandOver {
  bool has_cached_grids = false;
  bool cache_is_from_source = false;  // copied from the source block itself
  bool source_command_has_content = false;
  bool source_prompt_end_empty = false;
  std::chrono::steady_clock::duration since_source_created{};
  // PowerShell (or a session the registry marks slow) waits longer before it hands over.
  bool slow_shell = false;
};

PromptGridChoice choose_prompt_grids(const PromptHandOver& hand_over);

// Rows [first, end) of a prompt grid.
struct PromptRows {
  std::uint64_t first = 0;
  std::uint64_t end = 0;
  bool operator==(const PromptRows&) const = default;
};

struct PromptSplit {
  std::optional<PromptRows> upper;
  std::optional<PromptRows> command_line;
  bool operator==(const PromptSplit&) const = default;
};

// Without a same-line prompt the whole grid is the upper part; with it, the rows from the
// cursor's row on share the line with the command and the rows above form the upper part.
PromptSplit split_prompt(bool same_line, std::uint64_t cursor_row, std::uint64_t rows);

struct PromptTextStyle {
  kivoui::fonts::FamilyId font_family = 0;
  float font_size = 13;
  kivoui::Color text_color = kivoui::Color::white();
};

// The area's text parts: (upper part, command-line part), for the placeholder and the starting
// text; the placeholder moves to the command line with a same-line prompt.
struct PromptTextParts {
  kivoui::elements::ElementPtr upper;
  kivoui::elements::ElementPtr command_line;
};
PromptTextParts loading_prompt_parts(const PromptTextStyle& style, bool same_line);
kivoui::elements::ElementPtr starting_text_element(const PromptTextStyle& style,
                                                   std::optional<std::string_view> shell_name);

}  // namespace kivo::terminal::view
