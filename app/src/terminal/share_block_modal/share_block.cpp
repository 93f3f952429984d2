/*
 * Prepares a terminal block for sharing: its text as a SharedBlock, and the link, size and HTML of
 * an embedded frame. The DisplaySetting decides throughout whether command, output or both count.
 * Most functions also ask the header's honor_ps1, because the built-in prompt is a separate line
 * with its own flag, while a PS1 prompt is handled together with the command.
 */
#include "terminal/share_block_modal/share_block.h"

#include <string>

namespace kivo::terminal::share_block_modal {
namespace {

using model::block::Block;
using model::block::BlockGrid;
using model::grid::GridHandler;

GridHandler::TextOptions text_options(bool styled, bool secrets_unredacted) {
  GridHandler::TextOptions options;
  options.styled = styled;
  options.obfuscate_secrets = !secrets_unredacted;
  // Masked even where the session shows its secrets: the user asked for redaction.
  options.force_obfuscate = !secrets_unredacted;
  return options;
}

// Every content row of the grid, from its first column to its last.
std::string grid_text(const BlockGrid& grid, GridHandler::TextOptions options) {
  const std::uint64_t rows = grid.content_lines();
  // The last row and column are found by subtracting one from unsigned counts, which would wrap
  // around for an empty grid.
  if (rows == 0 || grid.grid().columns() == 0) return {};
  options.all_rows = true;
  return grid.grid().text_in_rows({0, 0}, {rows - 1, grid.grid().columns() - 1}, options);
}

// Reads each input character once, so the ampersands it adds are not escaped again. Both kinds of
// quote are replaced because the result goes inside quoted attributes.
void append_escaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
}

}  // namespace

std::string_view display_setting_name(DisplaySetting setting) {
  switch (setting) {
    case DisplaySetting::Command: return "Command";
    case DisplaySetting::Output: return "Output";
    case DisplaySetting::CommandAndOutput: return "CommandAndOutput";
  }
  // Reached only by a value outside the enumerators, which is named like the setting that shows
  // both parts.
  return "CommandAndOutput";
}

std::string_view share_type_name(ShareType type) { return type == ShareType::HtmlEmbed ? "HtmlEmbed" : "Permalink"; }

bool effective_show_prompt(const Block& block, DisplaySetting setting, bool show_prompt) {
  // With a PS1 prompt the show_prompt argument is ignored: the prompt shows whenever the command
  // does.
  if (block.header().honor_ps1()) return setting != DisplaySetting::Output;
  return show_prompt;
}

SharedBlock serialize_block_for_sharing(const Block& block, bool show_prompt, DisplaySetting setting,
                                        bool secrets_unredacted) {
  SharedBlock shared;
  const bool honor_ps1 = block.header().honor_ps1();
  // Each chosen section is read twice, plain and styled, under the same redaction choice. A
  // section left out keeps the defaults of SharedBlock.
  if (setting != DisplaySetting::Output) {
    shared.command = block.command_text(text_options(false, secrets_unredacted));
    shared.stylized_command = block.command_text(text_options(true, secrets_unredacted));
  }
  if (setting != DisplaySetting::Command) {
    shared.output = grid_text(block.output_grid(), text_options(false, secrets_unredacted));
    shared.stylized_output = grid_text(block.output_grid(), text_options(true, secrets_unredacted));
  }
  if (honor_ps1) {
    shared.prompt = block.header().prompt_text(text_options(false, secrets_unredacted));
    if (show_prompt) shared.stylized_prompt_and_command = grid_text(block.command_grid(), text_options(true, secrets_unredacted));
  } else {
    // The built-in prompt names where the command ran.
    shared.prompt = block.pwd.value_or("");
  }
  // Stored as the caller passed it, without going through effective_show_prompt.
  shared.show_prompt = show_prompt;
  shared.exit_code = block.exit_code();
  shared.start_ts = block.start_ts();
  shared.completed_ts = block.completed_ts();
  return shared;
}

// Sizes the frame from row and column counts. With 2 command rows, 10 output rows, 80 columns,
// both parts shown and no separate prompt line, the height is 64 + 19 * 12 + 32 + 73 = 397 and the
// width 80 * 10 + 32 = 832. A separate prompt line adds 16 to the height. The width follows the
// output's columns even when only the command is shown.
EmbedSize embed_size(std::uint64_t command_rows, std::uint64_t output_rows, std::uint64_t output_columns,
                     DisplaySetting setting, bool separate_prompt_line) {
  std::uint64_t height = separate_prompt_line ? 80 : 64;
  switch (setting) {
    case DisplaySetting::Command: height += 19 * command_rows; break;
    case DisplaySetting::Output: height += 19 * output_rows + 51; break;
    case DisplaySetting::CommandAndOutput: height += 19 * (command_rows + output_rows) + 32; break;
  }
  height += 73;
  return {static_cast<std::uint32_t>(output_columns * 10 + 32), static_cast<std::uint32_t>(height)};
}

EmbedSize embed_size(const Block& block, DisplaySetting setting, bool show_prompt) {
  return embed_size(block.command_grid().content_lines(), block.output_grid().content_lines(),
                    block.output_grid().grid().columns(), setting, show_prompt && !block.header().honor_ps1());
}

// Expects the ordinary share link: "/block/abc" becomes "/block/embed/abc", and a link that
// already has the embed part would get a second one. The search continues after each match in the
// input, so inserted text is never searched. A link without a match is copied unchanged by the
// last append.
std::string embed_url(std::string_view link) {
  constexpr std::string_view from = "/block/", to = "/block/embed/";
  std::string out;
  std::size_t at = 0;
  for (std::size_t found; (found = link.find(from, at)) != std::string_view::npos; at = found + from.size()) {
    out.append(link.substr(at, found - at));
    out.append(to);
  }
  out.append(link.substr(at));
  return out;
}

std::string embed_snippet(std::string_view link, std::string_view title, EmbedSize size) {
  std::string out = "<iframe src=\"";
  // The link is rewritten first and escaped afterwards, so the search sees the raw text.
  append_escaped(out, embed_url(link));
  out += "\" title=\"";
  append_escaped(out, title.empty() ? std::string_view("embedded kivo block") : title);
  out += "\" style=\"width: " + std::to_string(size.width) + "px; height: " + std::to_string(size.height) +
         "px; border:0; overflow:hidden;\" allow=\"clipboard-read; clipboard-write\"></iframe>";
  return out;
}

// Adds up the heights of the parts shown between the block's top and bottom padding. For a
// built-in prompt of height 20 within a prompt and command height of 60, the command counts 40,
// and the 20 is added only when show_prompt is set. With a PS1 prompt the full 60 counts as the
// command.
double share_preview_height(const Block& block, DisplaySetting setting, bool show_prompt) {
  double height = block.banner_height() + block.padding_top_height();
  if (show_prompt && !block.header().honor_ps1()) height += block.prompt_height();
  // The command section without the built-in prompt line, which only the prompt flag shows.
  const double command =
      block.prompt_and_command_height() - (block.header().honor_ps1() ? 0 : block.prompt_height());
  switch (setting) {
    case DisplaySetting::Command: height += command; break;
    case DisplaySetting::Output: height += block.output_height(); break;
    case DisplaySetting::CommandAndOutput:
      // The middle padding lies between the two sections, so it counts only when both are shown.
      height += command + block.padding_middle_height() + block.output_height();
      break;
  }
  return height + block.padding_bottom_height();
}

}  // namespace kivo::terminal::share_block_modal
