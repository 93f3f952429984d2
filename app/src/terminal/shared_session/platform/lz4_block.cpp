/*
 * Packs terminal output into one LZ4 block behind a four-byte little-endian length, and unpacks it
 * again. The length is needed because a raw LZ4 block does not record its expanded size. Expanding
 * treats that length as a claim: it is bounded first, then must match what the block really
 * yields.
 */
#include "terminal/shared_session/platform/lz4_block.h"

#include <lz4.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

namespace kivo::terminal::shared_session::platform {

std::string compress_pty_bytes(std::string_view bytes) {
  // Output over LZ4's own input limit cannot be one block; callers send at most a few MiB.
  const auto size = static_cast<std::uint32_t>(bytes.size());
  std::string out(4, '\0');
  // Lowest byte first: 300 bytes is 0x12C, stored as 2C 01 00 00.
  for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xFF);
  // The empty result lacks even a prefix, so expand_pty_bytes rejects it as too short.
  if (bytes.size() > static_cast<std::size_t>(LZ4_MAX_INPUT_SIZE)) return {};
  const int bound = LZ4_compressBound(static_cast<int>(bytes.size()));
  out.resize(4 + static_cast<std::size_t>(bound));
  const int written = LZ4_compress_default(bytes.data(), out.data() + 4, static_cast<int>(bytes.size()), bound);
  out.resize(4 + static_cast<std::size_t>(written > 0 ? written : 0));
  return out;
}

std::expected<std::string, std::string> expand_pty_bytes(std::string_view compressed) {
  if (compressed.size() < 4) return std::unexpected(std::string("PTY bytes shorter than their length prefix"));
  std::uint32_t size = 0;
  // The unsigned char cast stops a byte such as 0x80 from being sign-extended and setting all the
  // higher bits.
  for (int i = 0; i < 4; ++i) size |= static_cast<std::uint32_t>(static_cast<unsigned char>(compressed[static_cast<std::size_t>(i)])) << (8 * i);
  const std::string_view block = compressed.substr(4);
  // The sender's length is checked before anything is allocated for it.
  const std::size_t cap = std::min(kMaxExpandedBytes, std::max<std::size_t>(block.size(), 1) * kMaxExpansionRatio);
  if (size > cap) return std::unexpected(fmt::format("announced length {} over the limit of {}", size, cap));
  if (size == 0) {
    // LZ4 encodes empty input as a single zero byte, so that form is accepted along with no block
    // at all.
    if (block.size() == 1 && block[0] == '\0') return std::string();
    if (block.empty()) return std::string();
    return std::unexpected(std::string("empty output with a non-empty block"));
  }
  if (block.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return std::unexpected(std::string("block too large"));
  }
  std::string out(size, '\0');
  const int expanded = LZ4_decompress_safe(block.data(), out.data(), static_cast<int>(block.size()), static_cast<int>(size));
  // A negative result means a malformed block; a smaller one means fewer bytes than announced,
  // which would leave zero padding in the output.
  if (expanded < 0 || static_cast<std::uint32_t>(expanded) != size) {
    return std::unexpected(fmt::format("block does not expand to the announced {} bytes", size));
  }
  return out;
}

}  // namespace kivo::terminal::shared_session::platform
