#include "terminal/hide_secret.h"

#include <vector>

namespace kivo::terminal {

std::expected<void, model::secrets::SecretError> hide_secret_and_its_copies(model::grid::GridHandler& grid,
                                                                            model::secrets::SecretHandle handle) {
  const auto& all = grid.secret_index().all();
  auto found = all.find(handle);
  if (found == all.end()) return std::unexpected(model::secrets::SecretError{});
  std::vector<model::secrets::SecretHandle> same_text;
  for (const auto& [other, secret] : all) {
    if (secret.text == found->second.text) same_text.push_back(other);
  }
  for (auto other : same_text) (void)grid.obfuscate_secret(other);
  return {};
}

}  // namespace kivo::terminal
