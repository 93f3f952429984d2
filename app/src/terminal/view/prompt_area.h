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
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/color.h"
#include "elements/element.h"
#include "fonts/types.h"
#include "terminal/grid_renderer/cell_colors.h"
#include "terminal/model/block/block_grid.h"
#include "terminal/model/grid/terminal_palette.h"
#include "terminal/model/terminal_model.h"

namespace kivo::terminal::model::blocks {
class BlockList;
}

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

using grid_renderer::MinimumContrast;

// The column a finished right prompt that shows something starts at: its width short of the
// grid's last column (negative when it is wider than that); none for any other. It stands beside
// the command line only while the line's content ends before that column.
std::optional<std::int64_t> right_prompt_column(const model::block::BlockGrid& rprompt, std::uint64_t grid_columns);

// One part of the prompt area: text the area draws itself, a prompt grid (a finished copy cut to
// its content), or a child view the caller renders.
struct PromptText {
  std::string text;
  kivoui::Color color;
};
enum class PromptChildView : std::uint8_t { ChipPrompt, AgentPrompt };
struct PromptChild {
  PromptChildView view = PromptChildView::ChipPrompt;
  float padding = 0;
};
using PromptPart = std::variant<PromptText, model::grid::GridHandler, PromptChild>;

// Upper prompt part, command-line prompt part, right prompt.
struct PromptAreaParts {
  std::optional<PromptPart> upper;
  std::optional<PromptPart> command_line;
  std::optional<PromptPart> rprompt;
  // The columns the command line's part takes and the column the right prompt starts at: what
  // the command typed after the prompt may fill before the right prompt gives way.
  std::uint64_t command_line_columns = 0;
  std::int64_t rprompt_column = 0;
  // Above the parts: 4 with a same-line prompt outside agent mode, else the standard padding.
  float padding = 0;
};

// What the builder reads beside the block list: settings, the input's models and the session.
struct PromptAreaInputs {
  bool honor_ps1_setting = false;
  // The saved prompt's same-line choice; none without a saved prompt.
  std::optional<bool> saved_prompt_same_line;
  bool loading_flag = false;
  bool agent_mode = false;
  // The shell's name for the starting text; none for "Starting shell...".
  std::optional<std::string> shell_name;
  // The session registry marks the source block's session as one that prints its prompt slowly.
  bool slow_session = false;
  float standard_padding = 0;
  kivoui::Color text_color = kivoui::Color::white();
};

// What a prompt grid is painted with.
struct PromptGridStyle {
  kivoui::fonts::FamilyId font_family = 0;
  float font_size = 13;
  float line_height_ratio = 1.2f;
  MinimumContrast minimum_contrast = MinimumContrast::OnlyNamedColors;
  bool ligatures = false;
};

struct PromptSplitGrids {
  std::optional<model::grid::GridHandler> upper;
  std::optional<model::grid::GridHandler> command_line;
  model::grid::GridHandler rprompt;
};

class PromptAreaBuilder {
 public:
  // The three parts for the active block of `list` at `now`. Caller holds the model's lock.
  static PromptAreaParts build(const model::blocks::BlockList& list, const PromptAreaInputs& inputs,
                               std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
  // Without a same-line prompt the whole prompt is the upper part; with it the rows from the
  // prompt's cursor row on form the command-line part, cut at the cursor. Every part is a
  // finished copy cut to its content; the source grids stay as they are.
  static PromptSplitGrids split_prompt(bool same_line, const model::block::BlockGrid& prompt,
                                       const model::block::BlockGrid& rprompt);
  // A prompt grid drawn row by row in the cells' colours (through the palette), each colour
  // raised to the minimum contrast as the setting asks.
  static kivoui::elements::ElementPtr grid_element(const model::grid::GridHandler& grid,
                                                   const model::grid::TerminalPalette& palette,
                                                   const PromptGridStyle& style);

  // Rows a part takes as drawn: a grid's rows up to its last content, at least one.
  static std::uint64_t rows_of(const PromptPart& part);

  // How the caller turns parts into elements: text in the terminal font, grids as above, and the
  // child views it owns.
  struct Renderers {
    PromptTextStyle text;
    PromptGridStyle grid;
    const model::grid::TerminalPalette* palette = nullptr;
    std::function<kivoui::elements::ElementPtr(const PromptChild&)> child;
  };
  // One part wrapped under its area's id ("prompt_area_<owner>" or "rprompt_area_<owner>"),
  // laid out at the top of the area below `padding`.
  static kivoui::elements::ElementPtr element(const PromptPart& part, bool is_rprompt, std::uint64_t owner,
                                              float padding, const Renderers& renderers);
  // The upper and command-line parts as `PromptArea` elements, the right prompt as
  // `RPromptArea`; absent parts give absent elements.
  struct Elements {
    kivoui::elements::ElementPtr upper;
    kivoui::elements::ElementPtr command_line;
    kivoui::elements::ElementPtr rprompt;
  };
  static Elements elements(const PromptAreaParts& parts, std::uint64_t owner, const Renderers& renderers);
};

}  // namespace kivo::terminal::view
