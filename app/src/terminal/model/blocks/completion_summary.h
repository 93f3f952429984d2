// What a finished block reports in its completion events: a record that depends on what kind of
// block it was (the system's own bootstrap input, a restored block, a user's command, ...), and
// the output excerpt that goes with a user's command. Callers hold the model's lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "terminal/model/block/block.h"
#include "terminal/model/block/serialized_block.h"

namespace kivo::terminal::model::blocks {

// The text of `grid`: whole when `head` + `tail` rows cover it, else the first `head` rows, a
// truncation marker and the last `tail` rows.
std::string output_text_truncated(const block::BlockGrid& grid, std::uint64_t head, std::uint64_t tail,
                                  grid::GridHandler::TextOptions options = {});

inline constexpr std::string_view kTruncationMarker = "\n...(truncated)...\n";

// The excerpt of an output grid that completion reports carry: the first and last 2,500 rows
// with `long_excerpt`, else the last 50.
std::string output_excerpt(const block::BlockGrid& grid, bool long_excerpt, grid::GridHandler::TextOptions options = {});

enum class CompletionKind : std::uint8_t {
  InBandCommand,
  Static,
  Restored,
  VisibleBootstrap,
  Background,
  UserCommand,
  // Nothing worth reporting: hidden bootstrap output, the system's own input.
  Nothing,
};

struct UserCommandCompletion {
  // As displayed (secrets hidden where the grid hides them) and with every secret masked.
  std::string command;
  std::string redacted_command;
  std::string output;
  std::string redacted_output;
  std::optional<block::LocalDateTime> started_at;
  std::uint64_t output_content_rows = 0;
  std::uint64_t output_total_rows = 0;
};

struct BlockCompletionSummary {
  CompletionKind kind = CompletionKind::Nothing;
  // For visible bootstrap, background and user command blocks.
  std::optional<block::SerializedBlock> block;
  std::optional<UserCommandCompletion> user_command;
  // Handed on from the block as they were stored.
  std::optional<block::InputContext> input_context;
  std::optional<block::SuggestionContext> suggestion_context;
};

// With `long_excerpt` the output excerpt is the first and last 2,500 rows; otherwise the last 50.
BlockCompletionSummary completion_summary(const block::Block& block, bool long_excerpt);

}  // namespace kivo::terminal::model::blocks
