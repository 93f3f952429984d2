/*
 * Writes a block's AI metadata as JSON text and reads it back. The writer appends the members in a
 * fixed order, while the reader's helpers call a lambda with the index of the key they matched, so
 * each key array and the index tests beside it must agree. Errors are passed up as unexpected
 * values. The names and shapes of the phases are spelled out on both sides and must change
 * together.
 */
#include "ai/block_ai_metadata.h"

#include <array>

#include "terminal/shared_session/protocol/json_write.h"
#include "terminal/shared_session/protocol/read_helpers.h"

namespace kivo::ai {
namespace {

namespace json = terminal::shared_session::protocol::json;
using serialization::JsonError;
using serialization::JsonReader;
using serialization::JsonResult;
using serialization::VariantContent;
using serialization::VariantInfo;
using terminal::shared_session::protocol::into;
using terminal::shared_session::protocol::read_struct;

// The index follows the order of variants, which the switch relies on. The callback fills
// interactive while the tag is being read, so it is declared outside and returned only for index
// 0.
JsonResult<AIConversationPhase> read_phase(JsonReader& reader) {
  static constexpr std::array<VariantInfo, 3> variants = {
      {{"interactive", VariantContent::Struct}, {"planning"}, {"autonomous_execution"}}};
  conversation_phase::Interactive interactive;
  auto index = serialization::read_tagged(reader, variants, [&](std::size_t, JsonReader& r) {
    static constexpr std::array<std::string_view, 1> keys = {"must_not_suggest_create_plan"};
    return read_struct<1>(r, "struct variant AIConversationPhase::interactive", keys, {}, [&](std::size_t, JsonReader& fr) {
      return into(interactive.must_not_suggest_create_plan, [&] { return fr.read_bool(); });
    });
  });
  if (!index) return std::unexpected(index.error());
  switch (*index) {
    case 0: return interactive;
    case 1: return conversation_phase::Planning{};
    default: return conversation_phase::AutonomousExecution{};
  }
}

}  // namespace

std::string write_block_ai_metadata(const BlocklistAIMetadata& metadata) {
  std::string out;
  json::key(out, "action_id", true);
  json::string(out, metadata.action_id);
  json::key(out, "conversation_id");
  json::string(out, terminal::shared_session::platform::format_uuid(metadata.conversation_id));
  json::key(out, "conversation_phase");
  // Only this phase carries a member and becomes a nested object; the others are plain quoted
  // names. The last branch takes whatever is neither of the first two, so a newly added phase
  // needs a branch of its own.
  if (const auto* interactive = std::get_if<conversation_phase::Interactive>(&metadata.conversation_phase)) {
    out += R"({"interactive":{"must_not_suggest_create_plan":)";
    json::boolean(out, interactive->must_not_suggest_create_plan);
    out += "}}";
  } else if (std::holds_alternative<conversation_phase::Planning>(metadata.conversation_phase)) {
    out += R"("planning")";
  } else {
    out += R"("autonomous_execution")";
  }
  out.push_back('}');
  return out;
}

JsonResult<std::optional<BlocklistAIMetadata>> read_block_ai_metadata(std::string_view text) {
  return serialization::read_document(text, [](JsonReader& reader) -> JsonResult<std::optional<BlocklistAIMetadata>> {
    // No other JSON value starts with n, so one character decides. A null document is a success
    // holding an empty optional, distinct from an error.
    if (reader.peek() == 'n') {
      if (auto null = reader.read_null(); !null) return std::unexpected(null.error());
      return std::optional<BlocklistAIMetadata>();
    }
    static constexpr std::array<std::string_view, 3> keys = {"action_id", "conversation_id", "conversation_phase"};
    BlocklistAIMetadata metadata;
    auto read = read_struct<3>(reader, "struct BlocklistAIMetadata", keys, {}, [&](std::size_t i, JsonReader& r) -> JsonResult<void> {
      if (i == 0) return into(metadata.action_id, [&] { return r.read_string(); });
      if (i == 2) return into(metadata.conversation_phase, [&] { return read_phase(r); });
      // Index 1, the conversation id, is what remains here. Text that does not parse as a UUID
      // fails the whole read.
      auto id = r.read_string();
      if (!id) return std::unexpected(id.error());
      auto uuid = terminal::shared_session::platform::parse_uuid(*id);
      if (!uuid) return std::unexpected(r.error(JsonError::Kind::InvalidValue, "UUID parsing failed: " + uuid.error()));
      metadata.conversation_id = *uuid;
      return {};
    });
    if (!read) return std::unexpected(read.error());
    return std::optional<BlocklistAIMetadata>(std::move(metadata));
  });
}

}  // namespace kivo::ai
