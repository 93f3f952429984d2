/*
 * Looks a script up by exact path, scanning the table linearly; the first entry with that path
 * wins.
 */
#include "terminal/bootstrap/script_assets.h"

namespace kivo::terminal::bootstrap {

std::optional<std::string_view> find_script_asset(std::string_view path) {
  for (const ScriptAsset& asset : script_assets()) {
    if (asset.path == path) return asset.bytes;
  }
  return std::nullopt;
}

}  // namespace kivo::terminal::bootstrap
