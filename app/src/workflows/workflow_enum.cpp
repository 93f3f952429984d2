/*
 * Each alternative becomes a one-key JSON object whose wrapper is written by hand, while the codec
 * quotes and checks the strings inside it.
 */
#include "workflows/workflow_enum.h"

#include "settings/json_codec.h"

namespace kivo::workflows {

namespace json = kivo_core::settings::json;

std::expected<void, std::string> serialize_variants(const WorkflowEnumVariants& variants, std::string& out) {
  const auto body = std::visit(
      [](const auto& v) -> std::expected<std::string, std::string> {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, StaticVariants>) {
          auto list = json::Codec<std::vector<std::string>>::encode(v.values);
          if (!list) return list;
          return "{\"Static\":" + *list + "}";
        } else {
          auto command = json::quote(v.command);
          if (!command) return command;
          return "{\"Dynamic\":" + *command + "}";
        }
      },
      variants);
  // The text is built apart and appended only once encoding has succeeded, so earlier contents of
  // `out` survive either way.
  if (!body) return std::unexpected(body.error());
  out += *body;
  return {};
}

}  // namespace kivo::workflows
