// What the agent is given of one block: its command, its output (the first and last lines of a
// long one) and how it ended. Read under the terminal-model lock; secrets stay masked, as the
// block list shows and copies them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "terminal/model/blocks/block_list.h"

namespace kivo::terminal::model {

namespace block_context_result {
struct Found {
  std::string block_id;
  std::string command;
  std::string output;
  std::int32_t exit_code = 0;
  // When the command started, in microseconds since the epoch (UTC); 0 when it never ran.
  std::int64_t started_at = 0;
  bool operator==(const Found&) const = default;
};
struct NotFound {
  bool operator==(const NotFound&) const = default;
};
}  // namespace block_context_result
using BlockContext = std::variant<block_context_result::Found, block_context_result::NotFound>;

// Lines of output kept from each end of a long output.
inline constexpr std::uint64_t block_context_kept_lines = 5000;
inline constexpr std::string_view block_context_truncation = "\n...(truncated)...\n";

BlockContext block_context(const blocks::BlockList& list, std::string_view block_id);

}  // namespace kivo::terminal::model
