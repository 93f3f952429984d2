// Lookup of a file compiled into the program by its relative path ("bundled/svg/plus.svg").
//
// The bytes are the UI framework's bundled table; this adds the entry's digest and stamp, and the
// one normalisation callers may rely on: backslashes count as slashes. Nothing else is folded, so
// "./bundled/..." or a path in another case is a miss.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kivo {

struct EmbeddedFile {
  std::optional<std::uint64_t> last_modified;  // seconds since 1970, the same for every entry
  std::array<std::uint8_t, 32> hash{};         // SHA-256 of `data`
  std::span<const std::uint8_t> data;          // lives in the program image
};

struct CompiledAssets {
  static constexpr std::uint64_t build_stamp = 1743782366;
  // Pure and thread-safe.
  static std::optional<EmbeddedFile> get(std::string_view path);
};

}  // namespace kivo
