#include "terminal/hide_secret.h"

#include <vector>

namespace kivo::terminal {

std::expected<void, model::secrets::SecretError> hide_secret_and_its_copies(model::grid::GridHandler& grid,
                                                                            model::secrets::SecretHandle handle) {
  const auto& all = grid.secret_index().all();
  auto found = all.find(handle);
  if (found == all.end()) return std::unexpected(model::secrets::SecretError{});
  // The copies are the secrets whose text is what the grid now shows at this one; a secret whose
  // cells were overwritten since it was found therefore goes alone.
  const std::string text = grid.base_text_between(found->second.start, found->second.end);
  std::vector<model::secrets::SecretHandle> to_hide{handle};
  for (const auto& [other, secret] : all) {
    if (other != handle && secret.text == text) to_hide.push_back(other);
  }
  for (auto each : to_hide) (void)grid.obfuscate_secret(each);
  return {};
}

}  // namespace kivo::terminal
