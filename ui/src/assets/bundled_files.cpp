/*
 * Finds an embedded file by scanning the table for an exact path match; the first match wins.
 */
#include "assets/bundled_files.h"

namespace kivoui::assets {

std::expected<std::span<const std::uint8_t>, std::string> bundled_file(std::string_view path) {
  for (const BundledFile& file : bundled_files())
    if (file.path == path) return file.bytes;
  return std::unexpected("no asset exists at path " + std::string(path));
}

}  // namespace kivoui::assets
