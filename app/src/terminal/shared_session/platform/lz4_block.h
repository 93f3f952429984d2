// PTY output as it travels in a shared session: its length as 32-bit little-endian, then one
// LZ4 block (the block format alone, no frame).
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace kivo::terminal::shared_session::platform {

// Largest announced length a viewer allocates for: a block expands at most about 255 times.
inline constexpr std::size_t kMaxExpandedBytes = 16u << 20;
inline constexpr std::size_t kMaxExpansionRatio = 255;

std::string compress_pty_bytes(std::string_view bytes);

// The expanded output, or why it cannot be had (short prefix, an announced length over the
// caps, a block that does not expand to exactly that length).
std::expected<std::string, std::string> expand_pty_bytes(std::string_view compressed);

}  // namespace kivo::terminal::shared_session::platform
