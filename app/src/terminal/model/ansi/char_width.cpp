#include "terminal/model/ansi/char_width.h"

namespace kivo::terminal::model::ansi::char_width_detail {

// Built a block at a time, which keeps its evaluation within what compilers allow a constant.
constinit const std::array<std::uint8_t, kNearPlanes> kNearWidths = [] {
    std::array<std::uint8_t, kNearPlanes> t{};
    for (std::size_t block = 0; block < kNearPlanes / kBlockSize; ++block) {
        const char* digits = kCharBlockDigits + kCharBlockOf[block] * kBlockSize;
        for (std::size_t k = 0; k < kBlockSize; ++k) {
            t[block * kBlockSize + k] = static_cast<std::uint8_t>((digits[k] & kKindMask) - 1);
        }
    }
    return t;
}();

}  // namespace kivo::terminal::model::ansi::char_width_detail
