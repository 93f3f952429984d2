// One language model a user may pick for an AI feature, as the cached lists of choices keep it
// (JSON under the preference key "AvailableLLMs").
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "serialization/json_reader.h"

namespace kivo::ai {

// The cached form; the service's own answer names the member differently (llm_usage_metadata.h).
struct LLMUsageMetadata {
  std::uint64_t request_multiplier = 0;
  bool operator==(const LLMUsageMetadata&) const = default;
};

struct LLMInfo {
  std::string display_name;
  std::string id;
  LLMUsageMetadata usage_metadata;
  std::optional<std::string> description;
  bool operator==(const LLMInfo&) const = default;
};

void write_llm_info(std::string& out, const LLMInfo& info);
serialization::JsonResult<LLMInfo> read_llm_info(serialization::JsonReader& reader);

}  // namespace kivo::ai
