// The files compiled into the program under their "bundled/" paths (fonts, icons, pictures).
//
// The table is generated at build time (ui/cmake/rendering.cmake); the bytes live in the program
// image and are never copied or freed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace kivoui::assets {

struct BundledFile {
  std::string_view path;
  std::span<const std::uint8_t> bytes;
};

std::span<const BundledFile> bundled_files();

// The bytes stored under `path`, or the error "no asset exists at path " and the path.
std::expected<std::span<const std::uint8_t>, std::string> bundled_file(std::string_view path);

}  // namespace kivoui::assets
