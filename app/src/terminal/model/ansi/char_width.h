// What printing a character does on the grid, from a table made ahead of time from utf8proc
// (char_width_table.inc, written by scripts/generate-char-width-table.py): two loads per
// character, so neither the parser's text runs nor the grid's writes call a Unicode library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kivo::terminal::model::ansi {

// A control prints nothing; a zero-width character joins the cell before the cursor.
enum class CharKind : std::uint8_t { Control = 0, ZeroWidth = 1, Narrow = 2, Wide = 3 };

namespace char_width_detail {
#include "terminal/model/ansi/char_width_table.inc"
inline constexpr std::size_t kBlockSize = 256;
inline constexpr std::uint8_t kKindMask = 3;
inline constexpr std::uint8_t kPictographic = 4;
static_assert(sizeof(kCharBlockDigits) == kCharBlockCount * kBlockSize + 1);
static_assert(sizeof(kCharBlockOf) == 0x110000 / kBlockSize);

// The kind in bits 0-1, bit 2 for an extended pictographic character: a digit's low bits, as
// '0' is 0x30. Beyond U+10FFFF: narrow, as utf8proc has it.
constexpr std::uint8_t char_class(char32_t c) {
    if (c >= 0x110000) return static_cast<std::uint8_t>(CharKind::Narrow);
    return static_cast<std::uint8_t>(kCharBlockDigits[kCharBlockOf[c / kBlockSize] * kBlockSize + c % kBlockSize] & 7);
}
// The widths of planes 0 and 1, where nearly all text is, a byte a character as char_width()
// has it (0xFF for a control), built from the table above: a run's widths take one load each.
inline constexpr char32_t kNearPlanes = 0x20000;
extern const std::array<std::uint8_t, kNearPlanes> kNearWidths;
}  // namespace char_width_detail

constexpr CharKind char_kind(char32_t c) {
    return static_cast<CharKind>(char_width_detail::char_class(c) & char_width_detail::kKindMask);
}
// Columns the character takes: -1 for a control, else 0, 1 or 2.
constexpr int char_width(char32_t c) { return static_cast<int>(char_kind(c)) - 1; }
// An emoji base that the presentation selector VS16 widens.
constexpr bool is_extended_pictographic(char32_t c) {
    return (char_width_detail::char_class(c) & char_width_detail::kPictographic) != 0;
}

}  // namespace kivo::terminal::model::ansi
