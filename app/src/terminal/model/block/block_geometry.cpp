// Heights and section offsets of a block, in lines, recomputed from its state on every call.
#include "terminal/model/block/block.h"

#include "fatal.h"

namespace kivo::terminal::model::block {

namespace {

// The bottom padding of a running block once it has run 50 ms: the block stops growing and
// shrinking around its first output. A 32-bit value like the paddings, widened.
constexpr double kShortPadding = static_cast<double>(0.2f);
// Elapsed time is cut to whole milliseconds before the comparison, so 49.9 ms counts as 49 and is
// still short.
constexpr std::chrono::milliseconds kLongRunningAfter{50};

// Banners are drawn at a fixed pixel height.
constexpr float kSubshellBannerPx = 64;
constexpr float kSshBannerPx = 88;

}  // namespace

// Gate for the banner, the paddings and the output. A finished output grid passes even when empty,
// so a command that printed nothing still shows its header.
bool Block::output_shown() const {
  return output_grid_.finished() || bootstrap_stage_ == BootstrapStage::ScriptExecution || output_visible();
}

// With honour-PS1 the command grid holds the prompt too, so its row count cannot tell whether
// something was typed; equal end points in both grids mean nothing was. An open command grid is
// never called empty, which keeps a started header from collapsing before the command closes.
bool Block::command_empty() const {
  if (!command_grid().finished()) return false;
  if (header_.honor_ps1()) return command_grid().end_point() == prompt_grid().end_point();
  return command_grid().is_empty();
}

bool Block::header_collapsed() const { return !header_.started() || command_empty(); }

// A started grid counts as content before its first byte arrives. Finishing it with zero rows
// takes that back, and the middle padding goes with it.
bool Block::output_has_content() const {
  return output_grid_.started() && !(output_grid_.finished() && output_grid_.is_empty());
}

bool Block::is_hidden() const {
  if (hidden_by_view) return true;
  if (bootstrap_stage_ == BootstrapStage::KivoInput && !show_initialization_block) return true;
  if (bootstrap_stage_ == BootstrapStage::ScriptExecution) {
    // This stage makes output_shown() true by itself, so a block with neither a typed command nor
    // visible output has to be hidden here. A start that still awaits the prompt's end is neither
    // Unset nor At and does not hide the block.
    const CommandStartPoint& start = header_.command_start();
    const auto* at = std::get_if<command_start::At>(&start);
    const bool nothing_typed =
        std::holds_alternative<command_start::Unset>(start) || (at && at->point == command_grid().end_point());
    if (nothing_typed && output_grid_.is_visibly_empty()) return true;
  }
  if (state_ == BlockState::Background && output_grid_.is_visibly_empty()) return true;
  if (command_origin && command_origin->hidden) return true;
  if (env_var_invocation && env_var_invocation->hidden) return true;
  if (is_in_band_command_ && !show_in_band_command_blocks) return true;
  if (ai_metadata && ai_metadata->hidden) return true;
  return false;
}

double Block::banner_height() const {
  if (!output_shown() || !banner) return 0;
  const float px = *banner == BannerKind::Subshell ? kSubshellBannerPx : kSshBannerPx;
  // Pixels over cell height gives lines: with 16 px cells, 64 px is 4 lines and 88 px is 5.5.
  return static_cast<double>(px / static_cast<float>(command_grid().grid().cell_height_px()));
}

double Block::padding_top_height() const {
  // Background blocks skip the collapsed test; otherwise one without a started header would lose
  // its top padding.
  if (state_ != BlockState::Background && header_collapsed()) return 0;
  if (!output_shown()) return 0;
  // A banner caps the padding: 1.0 becomes 0.6, while 0.4 stays.
  return static_cast<double>(banner ? std::min(paddings_.padding_top, 0.6f) : paddings_.padding_top);
}

double Block::prompt_height() const {
  if (!header_.started()) return 0;
  if (!header_.honor_ps1()) {
    return command_grid().finished() && command_grid().is_empty() ? 0 : static_cast<double>(header_.prompt_height());
  }
  return command_empty() ? 0 : static_cast<double>(prompt_grid().content_lines());
}

double Block::command_grid_height() const {
  return header_collapsed() ? 0 : static_cast<double>(command_grid().content_lines());
}

double Block::prompt_and_command_height() const {
  if (!output_shown()) return 0;
  // The prompt is already among the command grid's rows, so adding prompt_height() would count it
  // twice. A one-row prompt with the command on the same row gives 1; without honour-PS1 a prompt
  // of 1, a padding of 0.2 and one command row give 2.2.
  if (header_.honor_ps1()) return command_grid_height();
  if (header_collapsed()) return 0;
  return prompt_height() + static_cast<double>(paddings_.command_padding_top) + command_grid_height();
}

double Block::padding_middle_height() const {
  return state_ != BlockState::Background && output_shown() && output_has_content()
             ? static_cast<double>(paddings_.padding_middle)
             : 0;
}

double Block::output_height() const {
  if (!output_shown() || !output_has_content()) return 0;
  if (const auto& filter = output_grid_.grid().filter()) return static_cast<double>(filter->displayed.displayed_row_count());
  return static_cast<double>(output_grid_.content_lines());
}

// Ignores the filter, unlike output_height(): with 200 rows of which 3 are displayed, this gives
// 200 and the other 3.
double Block::output_content_lines() const {
  if (!output_shown() || !output_has_content()) return 0;
  return static_cast<double>(output_grid_.content_lines());
}

double Block::footer_padding_height() const {
  return show_memory_footer_ && state_ != BlockState::Background && output_shown() && output_has_content()
             ? static_cast<double>(paddings_.padding_middle)
             : 0;
}

double Block::debug_padding_height() const {
  // output_shown() holds for a finished output grid, so the bracket comes down to output_shown(),
  // as in padding_middle_height().
  const bool content = output_has_content() && (output_grid_.finished() || output_shown());
  return debug_extra_line && state_ != BlockState::Background && content ? static_cast<double>(paddings_.padding_middle)
                                                                          : 0;
}

double Block::debug_line_height() const { return debug_extra_line && output_shown() ? 1 : 0; }

bool Block::has_run_long() const {
  if (long_running_) return true;
  std::optional<Instant> since = header_.start_instant();
  // Without a start instant in the header, an executing block is timed from the start of its
  // output.
  if (!since && state_ == BlockState::Executing) since = output_grid_.start_time();
  if (!since) return false;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *since);
  if (elapsed < kLongRunningAfter) return false;
  // Latched from a const method: once set, later calls return before looking at the clock.
  long_running_ = true;
  return true;
}

bool Block::takes_typed_bytes() const {
  switch (state_) {
    case BlockState::BeforeExecution:
    case BlockState::Executing: return has_run_long();
    case BlockState::Background: return !output_grid_.finished();
    default: return false;
  }
}

double Block::padding_bottom_height() const {
  if (state_ != BlockState::Background && header_collapsed()) return 0;
  if (!output_shown()) return 0;
  const double bottom = static_cast<double>(paddings_.padding_bottom);
  // A running block has the full padding for its first 50 ms and the short one after that, then
  // the full one again when it is done. The result therefore depends on the time of the call, not
  // on state alone.
  switch (state_) {
    case BlockState::Background: return output_grid_.finished() ? bottom : kShortPadding;
    case BlockState::BeforeExecution:
    case BlockState::Executing: return has_run_long() ? kShortPadding : bottom;
    default: return bottom;
  }
}

double Block::height_in_lines() const {
  if (is_hidden()) return 0;
  double height = banner_height() + padding_top_height() + prompt_and_command_height() + padding_middle_height();
  // Hiding the output drops everything below the middle padding, bottom padding included. The
  // order of the terms matches the offsets below, so a new section has to be added in both places.
  if (!output_hidden) {
    height += output_height() + footer_padding_height() + (show_memory_footer_ && output_shown() ? 1 : 0) +
              debug_padding_height() + debug_line_height() + padding_bottom_height();
  }
  return height;
}

double Block::command_padding_end() const {
  const bool shown = output_shown();
  double end = banner_height() + padding_top_height() + (shown ? prompt_height() : 0);
  if (header_.started() && !header_collapsed() && shown) end += static_cast<double>(paddings_.command_padding_top);
  return end;
}

double Block::command_grid_top() const {
  // With honour-PS1 the grid begins with the prompt, directly under the top padding. Otherwise the
  // prompt and its padding lie above it.
  return header_.honor_ps1() ? banner_height() + padding_top_height() : command_padding_end();
}

// The padding term equals padding_middle_height(), because a finished grid is also a shown one.
double Block::output_grid_top() const {
  const bool content = output_has_content() && (output_grid_.finished() || output_shown());
  return banner_height() + padding_top_height() + prompt_and_command_height() +
         (state_ != BlockState::Background && content ? static_cast<double>(paddings_.padding_middle) : 0);
}

// The banner, top padding and command padding give their lower edge, the middle and bottom padding
// their upper edge. For the two grids section.offset is added to the grid's top, which reverses
// the subtraction in section_at_y().
double Block::section_offset(BlockSection section) const {
  using Kind = BlockSection::Kind;
  switch (section.kind) {
    case Kind::BlockBanner: return banner_height();
    case Kind::PaddingTop: return banner_height() + padding_top_height();
    case Kind::CommandPaddingTop: return command_padding_end();
    case Kind::PromptAndCommandGrid: return command_grid_top() + section.offset;
    case Kind::PaddingMiddle: return banner_height() + padding_top_height() + prompt_and_command_height();
    case Kind::OutputGrid: return output_grid_top() + section.offset;
    case Kind::PaddingBottom: return output_grid_top() + output_height();
    case Kind::EndOfBlock: return output_grid_top() + output_height() + padding_bottom_height();
    case Kind::NotContained: break;
  }
  kivo::fatal("internal error: entered unreachable code: Attempt to calculate offset for section not within block.");
}

BlockSection Block::section_at_y(double y) const {
  using Kind = BlockSection::Kind;
  const double height = height_in_lines();
  // A hidden block has height 0, so every y is outside it.
  if (y < 0 || y >= height) return {Kind::NotContained};
  const double banner = banner_height();
  // Edges are tested from top to bottom, so each test can rely on y being past the previous edge,
  // and a section of height 0 never matches. With no banner, a top padding of 0.5 and honour-PS1,
  // y = 1.2 passes both and lands in the command grid at offset 0.7.
  if (y < banner) return {Kind::BlockBanner};
  const double top = banner + padding_top_height();
  if (y < top) return {Kind::PaddingTop};
  const double grid_top = command_grid_top();
  // Without honour-PS1 this range also covers the prompt itself. With it, grid_top equals top and
  // the range is empty.
  if (y < grid_top) return {Kind::CommandPaddingTop};
  const double middle = top + prompt_and_command_height();
  if (y < middle) return {Kind::PromptAndCommandGrid, y - grid_top};
  const double output_top = output_grid_top();
  if (y < output_top) return {Kind::PaddingMiddle};
  if (output_hidden) return {Kind::EndOfBlock};
  const double output_end = output_top + output_height();
  if (y < output_end) return {Kind::OutputGrid, y - output_top};
  if (y < output_end + padding_bottom_height()) return {Kind::PaddingBottom};
  return {Kind::EndOfBlock};
}

}  // namespace kivo::terminal::model::block
