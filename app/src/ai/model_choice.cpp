/*
 * Writes one model choice as a JSON object and reads it back. Both directions use the same key
 * names, with the multiplier in a nested object of its own, so a key changed on one side has to
 * change on the other, and text already stored under the old name then no longer matches.
 */
#include "ai/model_choice.h"

#include <array>

#include "terminal/shared_session/protocol/json_write.h"
#include "terminal/shared_session/protocol/read_helpers.h"

namespace kivo::ai {

namespace json = terminal::shared_session::protocol::json;
using serialization::JsonReader;
using serialization::JsonResult;
using terminal::shared_session::protocol::into;
using terminal::shared_session::protocol::read_nullable;
using terminal::shared_session::protocol::read_struct;

void write_llm_info(std::string& out, const LLMInfo& info) {
  // Passing true marks the first key of an object; each such call is paired with a "}" pushed by
  // hand, first for usage_metadata and last for the whole record.
  json::key(out, "display_name", true);
  json::string(out, info.display_name);
  json::key(out, "id");
  json::string(out, info.id);
  json::key(out, "usage_metadata");
  json::key(out, "request_multiplier", true);
  json::u64(out, info.usage_metadata.request_multiplier);
  out.push_back('}');
  json::key(out, "description");
  json::optional_string(out, info.description);
  out.push_back('}');
}

JsonResult<LLMInfo> read_llm_info(JsonReader& reader) {
  static constexpr std::array<std::string_view, 4> keys = {"display_name", "id", "usage_metadata", "description"};
  static constexpr std::array<std::string_view, 1> usage_keys = {"request_multiplier"};
  LLMInfo info;
  // std::bitset reads its text from the highest bit, so "1000" sets bit 3, description, the one
  // optional member. The bits and the cases below follow the order of keys.
  auto read = read_struct<4>(reader, "struct LLMInfo", keys, std::bitset<4>("1000"),
                             [&](std::size_t i, JsonReader& r) -> JsonResult<void> {
                               switch (i) {
                                 case 0: return into(info.display_name, [&] { return r.read_string(); });
                                 case 1: return into(info.id, [&] { return r.read_string(); });
                                 case 2:
                                   return read_struct<1>(r, "struct LLMUsageMetadata", usage_keys, {},
                                                         [&](std::size_t, JsonReader& ur) {
                                                           return into(info.usage_metadata.request_multiplier,
                                                                       [&] { return ur.read_u64(); });
                                                         });
                                 default:
                                   return into(info.description, [&] {
                                     return read_nullable(r, terminal::shared_session::protocol::read_string);
                                   });
                               }
                             });
  // info may be partly filled by now; on failure it is dropped and only the error goes out.
  if (!read) return std::unexpected(read.error());
  return info;
}

}  // namespace kivo::ai
