// The sharer's history as a viewer receives it when it joins: shared blocks, each the compact
// JSON text of its serialized block record carried as bytes.
#pragma once

#include <string>
#include <vector>

#include "terminal/model/block/serialized_block.h"
#include "terminal/shared_session/protocol/read_helpers.h"

namespace kivo::terminal::shared_session::protocol {

struct ScrollbackBlock {
  std::string raw;
  bool operator==(const ScrollbackBlock&) const = default;
};
struct Scrollback {
  std::vector<ScrollbackBlock> blocks;
  bool is_alt_screen_active = false;
  bool operator==(const Scrollback&) const = default;
};

void write(std::string& out, const Scrollback& scrollback);
JsonResult<Scrollback> read_scrollback(JsonReader& reader);

// The block record: all nineteen members in order, absent values as null.
std::string write_serialized_block(const model::block::SerializedBlock& block);
JsonResult<model::block::SerializedBlock> read_serialized_block(JsonReader& reader);
// A whole text holding one record.
JsonResult<model::block::SerializedBlock> read_serialized_block(std::string_view text);

// The sharer's built-in prompt as it travels inside `KivoPrompt`: its chips (kept as the compact
// JSON text of their array), the same-line flag and the separator name.
enum class PromptSeparator : std::uint8_t { None, PercentSign, DollarSign, ChevronSymbol };
std::string write_prompt_snapshot(const model::block::PromptSnapshot& snapshot);
JsonResult<model::block::PromptSnapshot> read_prompt_snapshot(std::string_view text);

// RFC 3339 with a fraction of 3, 6 or 9 digits only when the time has one, and the offset
// always as +hh:mm / -hh:mm.
std::string write_date_time(const model::block::LocalDateTime& time);

}  // namespace kivo::terminal::shared_session::protocol
