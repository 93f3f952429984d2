/*
 * Finds a bundled file by comparing the path with each table entry in turn, and hashes its bytes
 * anew on every hit.
 */
#include "lib/compiled_assets.h"

#include <openssl/evp.h>

#include <algorithm>
#include <string>

#include "assets/bundled_files.h"

namespace kivo {

std::optional<EmbeddedFile> CompiledAssets::get(std::string_view path) {
  if (path.empty()) return std::nullopt;
  // A copy is needed because a string_view cannot be written through; "bundled\svg\plus.svg" is
  // then compared as "bundled/svg/plus.svg".
  std::string normalised(path);
  std::replace(normalised.begin(), normalised.end(), '\\', '/');
  for (const auto& file : kivoui::assets::bundled_files()) {
    if (file.path != normalised) continue;
    EmbeddedFile entry;
    entry.last_modified = build_stamp;
    entry.data = file.bytes;
    unsigned int length = 0;
    EVP_Digest(file.bytes.data(), file.bytes.size(), entry.hash.data(), &length, EVP_sha256(), nullptr);
    return entry;
  }
  return std::nullopt;
}

}  // namespace kivo
