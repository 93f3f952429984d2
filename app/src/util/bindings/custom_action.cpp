/*
 * Returns each action through a table in which entry n holds code n. The range check comes before
 * the indexing, so code 92 is fatal, while 5, which has no enumerator, comes back unchanged.
 */
#include "util/bindings/custom_action.h"

#include <array>

#include "fatal.h"

namespace kivo::util::bindings {
namespace {

// Built on first use; read without a lock afterwards.
const std::array<CustomAction, custom_action_count>& table() {
  static const auto built = [] {
    std::array<CustomAction, custom_action_count> kinds{};
    for (std::uint64_t code = 0; code < custom_action_count; ++code) kinds[code] = static_cast<CustomAction>(code);
    return kinds;
  }();
  return built;
}

}  // namespace

CustomAction custom_action_kind(CustomAction action) {
  auto code = static_cast<std::uint64_t>(action);
  if (code >= custom_action_count) fatal("All custom actions are handled.");
  return table()[code];
}

}  // namespace kivo::util::bindings
