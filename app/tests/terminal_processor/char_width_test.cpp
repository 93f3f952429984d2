// The printing table against utf8proc, for every code point: the table is generated from it, and
// a newer utf8proc with other widths means running scripts/generate-char-width-table.py again.
#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>
#include <utf8proc.h>

#include "terminal/model/ansi/char_width.h"

namespace kivo::terminal::model::ansi {
namespace {

int utf8proc_grid_width(char32_t c) {
    if (c >= 32 && c < 127) return 1;
    if ((c >= 1 && c < 32) || (c >= 127 && c < 160)) return -1;
    if (c == 0) return 0;
    return std::clamp(utf8proc_charwidth(static_cast<utf8proc_int32_t>(c)), 0, 2);
}

TEST(CharWidth, TableAgreesWithUtf8procForEveryCodePoint) {
    std::string mismatches;
    int count = 0;
    for (char32_t c = 0; c < 0x110000 + 64; ++c) {
        const int width = utf8proc_grid_width(c);
        const bool pictographic = utf8proc_get_property(static_cast<utf8proc_int32_t>(c))->boundclass ==
                                  UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC;
        // The first planes' widths, looked up directly by text runs, as well.
        const int near = c < char_width_detail::kNearPlanes ? static_cast<std::int8_t>(char_width_detail::kNearWidths[c])
                                                            : width;
        if (char_width(c) == width && near == width && is_extended_pictographic(c) == pictographic) continue;
        if (++count <= 10) {
            mismatches += fmt::format(" U+{:04X} (width {} and {} not {}, pictographic {} not {})",
                                      static_cast<std::uint32_t>(c), char_width(c), near, width,
                                      is_extended_pictographic(c), pictographic);
        }
    }
    EXPECT_EQ(count, 0) << "utf8proc " << utf8proc_version() << ":" << mismatches;
}

}  // namespace
}  // namespace kivo::terminal::model::ansi
