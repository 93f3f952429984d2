// Sharing one finished block on the service: what of it is sent, how big its embed frame is, and
// the embed snippet around the link the service returns.
//
// Everything here reads the block under the terminal model's lock (the caller holds it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/model/block/block.h"
#include "terminal/model/block/local_date_time.h"

namespace kivo::terminal::share_block_modal {

// What a shared block shows, as the service names it.
enum class DisplaySetting : std::uint8_t { Command = 0, Output = 1, CommandAndOutput = 2 };
std::string_view display_setting_name(DisplaySetting setting);

enum class ShareType : std::uint8_t { HtmlEmbed = 0, Permalink = 1 };
std::string_view share_type_name(ShareType type);

// The block as the share request carries it; absent sections are the ones the setting leaves out.
struct SharedBlock {
  std::optional<std::string> command;
  std::optional<std::string> stylized_command;
  std::optional<std::string> output;
  std::optional<std::string> stylized_output;
  std::string prompt;
  // The shell's own prompt with its command, styled: only with the prompt flag for such a block.
  std::optional<std::string> stylized_prompt_and_command;
  bool show_prompt = false;
  std::int32_t exit_code = 0;
  std::optional<model::block::LocalDateTime> start_ts;
  std::optional<model::block::LocalDateTime> completed_ts;
};

// A block that draws the shell's own prompt shows it exactly when its command does; another
// block follows the user's choice.
bool effective_show_prompt(const model::block::Block& block, DisplaySetting setting, bool show_prompt);

// Secrets are masked unless `secrets_unredacted`; the block's grids must have been scanned
// (`BlockList::scan_block_secrets`).
SharedBlock serialize_block_for_sharing(const model::block::Block& block, bool show_prompt, DisplaySetting setting,
                                        bool secrets_unredacted);

// The embed frame in pixels: 10 per output column plus 32 wide; 19 per shown row plus the fixed
// parts high.
struct EmbedSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const EmbedSize&) const = default;
};
EmbedSize embed_size(std::uint64_t command_rows, std::uint64_t output_rows, std::uint64_t output_columns,
                     DisplaySetting setting, bool separate_prompt_line);
EmbedSize embed_size(const model::block::Block& block, DisplaySetting setting, bool show_prompt);

// The link's "/block/" becomes "/block/embed/".
std::string embed_url(std::string_view link);
// One iframe element; the link and the title are HTML-escaped (an empty title becomes
// "embedded kivo block").
std::string embed_snippet(std::string_view link, std::string_view title, EmbedSize size);

// The height in lines of the sections shared, as the preview lays them out.
double share_preview_height(const model::block::Block& block, DisplaySetting setting, bool show_prompt);

}  // namespace kivo::terminal::share_block_modal
