/*
 * Converts between bytes and base64 text through one alphabet, which the encoder indexes directly
 * and the decoder reads through a reverse table built at compile time.
 */
#include "terminal/model/ansi/base64.h"

#include <array>
#include <cstdint>

namespace kivo::terminal::model::ansi {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> build_reverse() {
    std::array<std::int8_t, 256> table{};
    // 0 is the value of A, so characters outside the alphabet need -1.
    for (auto& v : table) v = -1;
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}
constexpr auto kReverse = build_reverse();

}  // namespace

std::string base64_encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    const auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
    }
    if (const std::size_t rest = bytes.size() - i; rest) {
        // The missing bytes count as zero: M alone becomes TQ==, and Ma becomes TWE=.
        const std::uint32_t v = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
    std::size_t padding = 0;
    // Only text whose length is a multiple of four can be padded; in TQ= the sign stays in the
    // body and the table refuses it.
    if (text.size() % 4 == 0) {
        while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    }
    const std::string_view body = text.substr(0, text.size() - padding);
    if (body.size() % 4 == 1) return std::nullopt;
    std::string out;
    out.reserve(body.size() * 3 / 4);
    std::uint32_t acc = 0;
    int bits = 0;
    for (const char c : body) {
        const std::int8_t v = kReverse[static_cast<unsigned char>(c)];
        if (v < 0) return std::nullopt;
        // Old bits may run off the top of acc, since at most the low 12 are needed. TWE gives M
        // after its second character and a after its third, and the two bits left are dropped.
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

}  // namespace kivo::terminal::model::ansi
