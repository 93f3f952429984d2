/*
 * Reads a colour in either X11 form into eight-bit channels, or returns nothing if a part is
 * malformed. The two forms scale differently: hash_component keeps the high digits, while the rgb:
 * branch stretches each part to the full range. So #fff gives F0 in each channel, but rgb:f/f/f
 * gives FF.
 */
#include "terminal/model/ansi/color_spec.h"

#include <cstdint>

#include "terminal/model/ansi/utf8_text.h"

namespace kivo::terminal::model::ansi {
namespace {

// A hexadecimal component: optional "+", then at least one hex digit.
std::optional<std::uint64_t> hex_value(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (const char c : text) {
        unsigned d;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
        else return std::nullopt;
        // Tests the top four bits before the shift would lose them, so leading zeros do not count
        // towards the limit.
        if (v > (UINT64_MAX >> 4)) return std::nullopt;
        v = v << 4 | d;
    }
    return v;
}

std::optional<std::uint8_t> hash_component(std::string_view text) {
    const auto v = hex_value(text);
    if (!v) return std::nullopt;
    // hex_value has refused empty text, so the size is at least one. In hex, f becomes F0, and
    // 1234 becomes 12340 >> 12, which is 12.
    const unsigned shift = 4 * static_cast<unsigned>(text.size() - 1);
    const unsigned __int128 scaled = static_cast<unsigned __int128>(*v) * 16;
    // Many leading zeros can push the shift to 128, which is undefined for this type; the result
    // is 0 by then.
    return static_cast<std::uint8_t>(shift >= 128 ? 0 : (scaled >> shift) & 0xFF);
}

}  // namespace

std::optional<Rgb> parse_color_spec(std::string_view text) {
    if (!is_valid_utf8(text)) return std::nullopt;
    if (text.starts_with('#')) {
        const std::string_view digits = text.substr(1);
        const std::size_t d = digits.size() / 3;
        if (d == 0) return std::nullopt;
        const auto r = hash_component(digits.substr(0, d));
        const auto g = hash_component(digits.substr(d, d));
        const auto b = hash_component(digits.substr(2 * d));
        if (!r || !g || !b) return std::nullopt;
        return Rgb{*r, *g, *b};
    }
    if (!text.starts_with("rgb:")) return std::nullopt;
    std::string_view rest = text.substr(4);
    std::uint8_t out[3];
    for (int i = 0; i < 3; ++i) {
        const std::size_t slash = rest.find('/');
        // The first two parts must end in a slash and the third must not, so there are exactly
        // three.
        if ((i < 2) != (slash != std::string_view::npos)) return std::nullopt;
        const std::string_view part = rest.substr(0, slash);
        if (part.empty() || part.size() > 4) return std::nullopt;
        const auto v = hex_value(part);
        if (!v) return std::nullopt;
        const std::uint64_t max = (std::uint64_t{1} << (4 * part.size())) - 1;
        // Rounds down: 8000 is 32768 * 255 / 65535, which gives 127.
        out[i] = static_cast<std::uint8_t>(*v * 255 / max);
        rest = i < 2 ? rest.substr(slash + 1) : std::string_view{};
    }
    return Rgb{out[0], out[1], out[2]};
}

}  // namespace kivo::terminal::model::ansi
