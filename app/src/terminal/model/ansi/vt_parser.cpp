/*
 * Builds, on x86-64 only, the 32-byte constant vectors that the AVX2 UTF-8 block decoder loads
 * from memory.
 */
#include "terminal/model/ansi/vt_parser.h"

namespace kivo::terminal::model::ansi::detail {

#if defined(__x86_64__)
namespace {
constexpr Vec32 bytes(std::uint8_t b) {
    Vec32 v{};
    v.bytes.fill(b);
    return v;
}
// A 16- or 32-bit value repeated, little-endian.
constexpr Vec32 words(std::uint32_t value, unsigned size) {
    Vec32 v{};
    // With size 2, 0x0140 becomes 40 01 40 01 and so on.
    for (unsigned i = 0; i < 32; ++i) v.bytes[i] = static_cast<std::uint8_t>(value >> (8 * (i % size)));
    return v;
}
}  // namespace

// Initialised by position: the order must match BlockConstants' members, or a comparison silently
// uses another bound.
constinit const BlockConstants kBlockConstants{
    bytes(0x1F),
    bytes(0x7F),
    bytes(0xC1),
    bytes(0xDF),
    bytes(0xEF),
    bytes(0xF4),
    bytes(0xBF),
    bytes(0x9F),
    bytes(0x8F),
    bytes(0xE0),
    bytes(0xED),
    bytes(0xF0),
    bytes(0xF4),
    bytes(0xF3),
    bytes(0x90),
    bytes(0x0F),
    words(0xFF, 4),
    words(0x3F3F3F00, 4),
    words(0x0140, 2),
    words(0x00011000, 4),
    words(char_width_detail::kNearPlanes - 4, 4),
};
#endif

}  // namespace kivo::terminal::model::ansi::detail
