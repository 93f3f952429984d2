/*
 * Turns a shell's $'...' literal into the UTF-8 text it stands for. decode converts the input to
 * code points, so that escape widths count characters rather than bytes, checks the delimiters,
 * then walks the body once with a single index that each branch must move past what it consumed.
 * Plain characters are copied, and escapes are chosen by the character after the backslash. A
 * malformed escape costs a warning, while the output decoded so far is kept.
 */
#include "terminal/model/ansi/ansi_c_decoder.h"

#include <optional>
#include <vector>

#include "log.h"
#include "terminal/model/ansi/utf8_text.h"
#include "text/utf8.h"

namespace kivo::terminal::model::ansi::ansi_c_decoder {
namespace {

spdlog::logger& logger() {
    static const auto instance = kivo::log::get("kivo::terminal::model::ansi::ansi_c_decoder");
    return *instance;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Reads continuation bytes without bounds checks: utf8_lossy has already made the bytes valid, so
// each lead byte is followed by as many as it announces. C3 A9 gives 3 << 6 | 0x29, which is
// U+00E9.
std::u32string to_chars(std::string_view utf8) {
    std::u32string out;
    const std::string valid = utf8_lossy(utf8);
    for (std::size_t i = 0; i < valid.size();) {
        const auto b = static_cast<unsigned char>(valid[i]);
        const std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
        out += c;
        i += len;
    }
    return out;
}

using kivo::text::append_utf8;

std::string to_utf8(std::u32string_view chars) {
    std::string out;
    for (const char32_t c : chars) append_utf8(out, c);
    return out;
}

// A number in `radix` with an optional leading "+", as the shell's own reader accepts it.
std::optional<std::uint32_t> parse_number(std::u32string_view digits, unsigned radix) {
    if (!digits.empty() && digits.front() == U'+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (const char32_t c : digits) {
        unsigned d;
        if (c >= U'0' && c <= U'9') d = static_cast<unsigned>(c - U'0');
        else if (c >= U'a' && c <= U'f') d = static_cast<unsigned>(c - U'a' + 10);
        else if (c >= U'A' && c <= U'F') d = static_cast<unsigned>(c - U'A' + 10);
        else return std::nullopt;
        if (d >= radix) return std::nullopt;
        // Not checked for overflow: callers pass at most eight hex digits, and FFFFFFFF still fits
        // 32 bits.
        value = value * radix + d;
    }
    return value;
}

bool is_scalar_value(std::uint32_t v) {
    return v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF);
}

}  // namespace

std::string decode(std::string_view text) {
    const std::u32string chars = to_chars(text);
    bool blank = true;
    for (const char32_t c : chars) blank = blank && is_white_space(c);
    // Empty text counts as blank too, and such input returns before any warning is logged.
    if (blank) return std::string(text);
    logger().debug("Attempting to parse the following ANSI C escaped shell output: {}",
                   is_development_channel() ? std::string(text) : std::string("<redacted>"));
    if (!text.starts_with("$'")) {
        logger().warn("Tried to parse ANSI-C quoted string but $' prefix was not present");
        return std::string(text);
    }
    // A lone $' also ends with a quote, so without its own test the opening quote would pass as
    // the closing one and the length below would wrap around.
    if (text == "$'" || !text.ends_with('\'')) {
        logger().warn("Tried to parse ANSI-C quoted string but but ' suffix was not present");
        return std::string(text);
    }
    const std::u32string_view body = std::u32string_view(chars).substr(2, chars.size() - 3);
    std::string out;
    std::size_t i = 0;
    while (i < body.size()) {
        const char32_t c = body[i];
        if (c != U'\\') {
            append_utf8(out, c);
            ++i;
            continue;
        }
        // Readline's markers around non-printing prompt text are dropped here. This has to come
        // before the switch, where the octal case would emit them as control characters.
        if (body.substr(i, 4) == U"\\001" || body.substr(i, 4) == U"\\002") {
            i += 4;
            continue;
        }
        if (i + 1 >= body.size()) {
            logger().warn("Was parsing escaped sequence but unexpectedly ran out of characters");
            break;
        }
        const char32_t e = body[i + 1];
        i += 2;
        const std::size_t left = body.size() - i;
        switch (e) {
            case U'"':
            case U'\'':
            case U'?':
            case U'\\': append_utf8(out, e); break;
            case U'a': out += '\x07'; break;
            case U'b': out += '\x08'; break;
            case U'e':
            case U'E': out += '\x1b'; break;
            case U'f': out += '\x0c'; break;
            case U'n': out += '\n'; break;
            case U'r': out += '\r'; break;
            case U't': out += '\t'; break;
            case U'v': out += '\x0b'; break;
            case U'c': {
                if (left == 0) {
                    logger().warn("Could not get control character");
                    break;
                }
                const char32_t control = body[i++];
                // Subtracting 0x40 maps A, 0x41, to 0x01 and [, 0x5B, to escape, 0x1B. Lower-case
                // letters fall outside the range and are refused.
                if (control >= 0x40 && control <= 0x5F) {
                    out += static_cast<char>(control - 0x40);
                } else if (control == 0x7F) {
                    out += '?';
                } else {
                    logger().warn("Found invalid control character");
                }
                break;
            }
            case U'x': {
                // Too few characters consume nothing more, so in a body ending in \x4 the 4 is
                // then copied as plain text.
                if (left < 2) {
                    logger().warn("Could not parse value of the form \\xHH");
                    break;
                }
                const auto digits = body.substr(i, 2);
                i += 2;
                if (const auto v = parse_number(digits, 16)) {
                    // The number is taken as a code point: 41 gives A, and values from 80 up come
                    // out as two UTF-8 bytes.
                    append_utf8(out, static_cast<char32_t>(*v));
                } else {
                    logger().warn("Could not convert \\x{} into char: invalid digit found in string", to_utf8(digits));
                }
                break;
            }
            case U'u':
            case U'U': {
                const std::size_t width = e == U'u' ? 4 : 8;
                if (left < width) {
                    logger().warn("Could not parse value of the form \\uHHHH");
                    break;
                }
                const auto digits = body.substr(i, width);
                // Moved on before the digits are judged, so a bad escape disappears whole.
                i += width;
                const auto v = parse_number(digits, 16);
                if (v && is_scalar_value(*v)) {
                    append_utf8(out, static_cast<char32_t>(*v));
                } else {
                    logger().warn("Could not convert \\x{} into char", to_utf8(digits));
                }
                break;
            }
            // Unknown letters land here as well, so \qab is consumed whole and yields only a
            // warning.
            default: {
                // An octal escape: three characters starting with the one after the backslash.
                --i;
                if (body.size() - i < 3) {
                    logger().warn("Could not get octal value");
                    // Ends the loop: what remains of the body is dropped, unlike the short hex
                    // case above.
                    i = body.size();
                    break;
                }
                const auto digits = body.substr(i, 3);
                i += 3;
                if (const auto v = parse_number(digits, 8)) {
                    // No range test is needed: 101 is 65, or A, and the largest value, 777, is
                    // 511, well below the surrogates.
                    append_utf8(out, static_cast<char32_t>(*v));
                } else {
                    logger().warn("Could not parse value of the form \\nnn (octal value)");
                }
                break;
            }
        }
    }
    return out;
}

}  // namespace kivo::terminal::model::ansi::ansi_c_decoder
