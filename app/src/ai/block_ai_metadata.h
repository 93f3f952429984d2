// The AI metadata a block of an agent conversation carries, stored as its own compact JSON text
// in the block's `ai_metadata` (the database column and the serialized block record alike).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "serialization/json_reader.h"
#include "terminal/shared_session/platform/uuid.h"

namespace kivo::ai {

namespace conversation_phase {
struct Interactive {
  bool must_not_suggest_create_plan = false;
  bool operator==(const Interactive&) const = default;
};
struct Planning {
  bool operator==(const Planning&) const = default;
};
struct AutonomousExecution {
  bool operator==(const AutonomousExecution&) const = default;
};
}  // namespace conversation_phase
using AIConversationPhase =
    std::variant<conversation_phase::Interactive, conversation_phase::Planning, conversation_phase::AutonomousExecution>;

struct BlocklistAIMetadata {
  std::string action_id;
  terminal::shared_session::platform::Uuid conversation_id{};
  AIConversationPhase conversation_phase = conversation_phase::Planning{};
  bool operator==(const BlocklistAIMetadata&) const = default;
};

std::string write_block_ai_metadata(const BlocklistAIMetadata& metadata);
// The text "null" is no record.
serialization::JsonResult<std::optional<BlocklistAIMetadata>> read_block_ai_metadata(std::string_view text);

}  // namespace kivo::ai
