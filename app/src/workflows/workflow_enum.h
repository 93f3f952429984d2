// The values a workflow argument of an enum type can take: a fixed list, or a command whose output
// supplies them. The written "variants" text is what the cloud keeps and syncs, so it is compact
// and byte-stable: {"Static":["a","b"]} or {"Dynamic":"command"}.
#pragma once

#include <expected>
#include <string>
#include <variant>
#include <vector>

namespace kivo::workflows {

struct StaticVariants {
  std::vector<std::string> values;  // in order, duplicates and empty texts as given
};
struct DynamicVariants {
  std::string command;
};
using WorkflowEnumVariants = std::variant<StaticVariants, DynamicVariants>;

// Appends the variants' JSON text to `out`. Fails only on text that is not UTF-8, leaving `out`
// as it was.
std::expected<void, std::string> serialize_variants(const WorkflowEnumVariants& variants, std::string& out);

}  // namespace kivo::workflows
