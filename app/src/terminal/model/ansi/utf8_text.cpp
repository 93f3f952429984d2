/*
 * Checks, repairs and shortens UTF-8 text. Checking and repairing both walk the input with
 * sequence_length, where 0 means ill-formed, so text that passes the check comes out of the repair
 * unchanged. Shortening only looks for a character boundary and relies on valid input. The channel
 * test is separate and keeps no state here.
 */
#include "terminal/model/ansi/utf8_text.h"

#include "channel/state.h"

namespace kivo::terminal::model::ansi {
namespace {

// Length of the well-formed UTF-8 sequence at s[i], or 0 when it is not one.
std::size_t sequence_length(std::string_view s, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = at(i);
    if (b < 0x80) return 1;
    std::size_t len;
    // Bounds of the second byte only: E0 and F0 raise lo to refuse overlong forms, ED lowers hi to
    // refuse surrogates, F4 to stop at U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) len = 2;
    else if (b == 0xE0) { len = 3; lo = 0xA0; }
    else if (b == 0xED) { len = 3; hi = 0x9F; }
    else if (b >= 0xE1 && b <= 0xEF) len = 3;
    else if (b == 0xF0) { len = 4; lo = 0x90; }
    else if (b >= 0xF1 && b <= 0xF3) len = 4;
    else if (b == 0xF4) { len = 4; hi = 0x8F; }
    else return 0;
    // A character cut off by the end counts as ill-formed; this must precede the reads below.
    if (i + len > s.size()) return 0;
    if (at(i + 1) < lo || at(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < len; ++k)
        if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
    return len;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t len = sequence_length(bytes, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t len = sequence_length(bytes, i);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            // A broken sequence is replaced once: skip its valid prefix of continuation bytes.
            std::size_t skip = 1;
            // E2 82 41 gives skip 2, so one U+FFFD and then "A"; stray 80 80 fails the C2 test and
            // gives two.
            while (i + skip < bytes.size() && skip < 4 &&
                   (static_cast<unsigned char>(bytes[i + skip]) & 0xC0) == 0x80 &&
                   static_cast<unsigned char>(bytes[i]) >= 0xC2)
                ++skip;
            i += skip;
        } else {
            out.append(bytes.substr(i, len));
            i += len;
        }
    }
    return out;
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    // The text is longer than max_bytes here, so text[end] is in bounds.
    std::size_t end = max_bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

bool is_development_channel() {
    using kivo_core::channel::Channel;
    const Channel channel = kivo_core::channel::ChannelState::channel();
    return channel == Channel::Dev || channel == Channel::Integration || channel == Channel::Local;
}

}  // namespace kivo::terminal::model::ansi
