// The per-model usage record in the service's description of an available model: how many
// requests one request to the model counts as.
#pragma once

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

#include "serialization/json_reader.h"

namespace kivo::ai {

struct LlmUsageMetadata {
  std::int32_t request_multiplier = 1;
  bool operator==(const LlmUsageMetadata&) const = default;
};

// {"requestMultiplier": <signed 32-bit integer>}; other keys are skipped.
serialization::JsonResult<LlmUsageMetadata> read_llm_usage_metadata(serialization::JsonReader& reader);
// The same from a value already parsed (a record inside a value that had to be buffered first).
// Such errors carry no position.
serialization::JsonResult<LlmUsageMetadata> llm_usage_metadata_from_value(const nlohmann::json& value);

}  // namespace kivo::ai
