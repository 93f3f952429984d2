/*
 * Turns key names and mouse events into the byte strings a terminal program reads. Keys go through
 * four encoders in turn, and the first one that answers wins; an empty result from all of them
 * means that the key has no sequence here. Mouse events are first reduced to a button code and a
 * repeat count, which both report functions then format with one-based coordinates, column before
 * row. Nothing is kept between calls.
 */
#include "terminal/model/escape_sequences.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include <fmt/format.h>

#include "fatal.h"

namespace kivo::terminal::model::escape_sequences {
namespace {

// Cmd is left out, so Cmd with an arrow key is encoded as the plain arrow.
bool has_modifiers(KeyModifiers m) {
    return m.ctrl || m.alt || m.shift || m.meta;
}

// 1 + shift + 2*alt + 4*ctrl; meta alone counts as alt, meta with others is ignored.
char modifier_digit(KeyModifiers m) {
    const bool alt = m.alt || (m.meta && !m.ctrl && !m.shift && !m.alt);
    // Ctrl+Shift gives 1 + 1 + 4 = '6'. All three together reach 8, so one digit is enough.
    return static_cast<char>('0' + 1 + (m.shift ? 1 : 0) + (alt ? 2 : 0) + (m.ctrl ? 4 : 0));
}

// The parts of a function key's sequence: the number before the modifier, and the byte that ends
// it.
struct FunctionKey {
    int number;
    char final_byte;
};

std::optional<FunctionKey> function_key(std::string_view key) {
    if (key.size() < 2 || key.size() > 3 || key[0] != 'f') return std::nullopt;
    int n = 0;
    for (const char c : key.substr(1)) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    // Rejects a leading zero, such as "f01".
    if (key.size() == 3 && key[1] == '0') return std::nullopt;
    static constexpr std::array<int, 21> kNumbers = {0, 1, 1, 1, 1, 15, 17, 18, 19, 20, 21,
                                                     23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
    // Two digits can reach 99, so this check must come before the table is indexed.
    if (n < 1 || n > 20) return std::nullopt;
    // f1 to f4 end in P, Q, R and S and have no number of their own; the 1 is only sent when a
    // modifier follows.
    if (n <= 4) return FunctionKey{1, static_cast<char>('P' + n - 1)};
    return FunctionKey{kNumbers[static_cast<std::size_t>(n)], '~'};
}

}  // namespace

std::optional<std::string> function_key_sequence(std::string_view key, KeyModifiers modifiers) {
    const auto f = function_key(key);
    if (!f) return std::nullopt;
    if (!has_modifiers(modifiers)) {
        if (f->final_byte != '~') return fmt::format("\x1bO{}", f->final_byte);
        return fmt::format("\x1b[{}~", f->number);
    }
    // Shift+f5 becomes ESC [ 15 ; 2 ~ and Ctrl+f1 becomes ESC [ 1 ; 5 P.
    return fmt::format("\x1b[{};{}{}", f->number, modifier_digit(modifiers), f->final_byte);
}

std::optional<std::string> ctrl_key_byte(std::string_view key, KeyModifiers m) {
    // Ctrl must be the only modifier apart from Cmd, which is not looked at. Keys without a case
    // below, letters among them, give no result.
    if (!m.ctrl || m.alt || m.shift || m.meta || key.size() != 1) return std::nullopt;
    switch (key[0]) {
        case ' ':
        // Built with an explicit length, since a string made from a literal would end at the NUL
        // and be empty.
        case '2': return std::string(1, '\x00');
        case '3': return std::string(1, '\x1b');
        case '4': return std::string(1, '\x1c');
        case '5': return std::string(1, '\x1d');
        case '6': return std::string(1, '\x1e');
        case '7': return std::string(1, '\x1f');
        case '8': return std::string(1, '\x7f');
        default: return std::nullopt;
    }
}

std::optional<std::string> cursor_key_sequence(std::string_view key, KeyModifiers modifiers, bool cursor_keys_mode) {
    char final_byte;
    if (key == "up") final_byte = 'A';
    else if (key == "down") final_byte = 'B';
    else if (key == "right") final_byte = 'C';
    else if (key == "left") final_byte = 'D';
    else if (key == "home") final_byte = 'H';
    else if (key == "end") final_byte = 'F';
    else return std::nullopt;
    // With a modifier the cursor keys mode no longer matters: Alt+Up is ESC [ 1 ; 3 A in either
    // mode.
    if (has_modifiers(modifiers)) return fmt::format("\x1b[1;{}{}", modifier_digit(modifiers), final_byte);
    return std::string(cursor_keys_mode ? "\x1bO" : "\x1b[") + final_byte;
}

std::optional<std::string> alt_key_sequence(std::string_view key, KeyModifiers modifiers) {
    if (!modifiers.alt) return std::nullopt;
    if (key == "insert") return "\x1b\x1b[2~";
    if (key == "delete") return "\x1b\x1b[3~";
    if (key == "pageup") return "\x1b\x1b[5~";
    if (key == "pagedown") return "\x1b\x1b[6~";
    if (key == "backspace") return "\x1b\x7f";
    // A named key stands for its own byte: Alt+Enter is ESC CR, not ESC and the word "enter".
    if (key == "enter") return "\x1b\r";
    if (key == "tab") return "\x1b\t";
    if (key == "escape") return "\x1b\x1b";
    // Names such as "up" are longer than one byte and all ASCII, and must not be typed out as
    // text. A single non-ASCII character is also several bytes long, but those are 0x80 or above,
    // so it passes and is sent after ESC.
    const bool named = key.size() > 1 && std::ranges::all_of(key, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (named) return std::nullopt;
    return "\x1b" + std::string(key);
}

std::optional<std::string> keystroke_to_escape_sequence(std::string_view key, KeyModifiers modifiers,
                                                        bool cursor_keys_mode) {
    // No input is accepted by two of these encoders, so the order does not affect the result. A
    // key added to one of them should keep it that way.
    if (auto s = function_key_sequence(key, modifiers)) return s;
    if (auto s = ctrl_key_byte(key, modifiers)) return s;
    if (auto s = cursor_key_sequence(key, modifiers, cursor_keys_mode)) return s;
    return alt_key_sequence(key, modifiers);
}

namespace {

// The report's button code and how many reports the event makes (a wheel step each); none for
// a wheel event that is not a scroll.
struct ButtonCode {
    int code = 0;
    std::size_t repeat = 1;
};
std::optional<ButtonCode> button_code(const MouseEvent& event) {
    using Button = MouseEvent::Button;
    switch (event.button) {
        case Button::Left: return ButtonCode{0, 1};
        case Button::Right: return ButtonCode{2, 1};
        // 32 marks motion: a left drag is 32 + 0, and a move without a button 32 + 3.
        case Button::LeftDrag: return ButtonCode{32, 1};
        case Button::Move: return ButtonCode{35, 1};
        case Button::Wheel:
            if (event.action != MouseEvent::Action::Scroll) return std::nullopt;
            // A delta of -3 gives code 65 three times, and a delta of 0 an empty report. The value
            // is widened before abs, because the lowest 32-bit value has no positive counterpart.
            return ButtonCode{event.scroll_delta > 0 ? 64 : 65,
                              static_cast<std::size_t>(std::abs(static_cast<std::int64_t>(event.scroll_delta)))};
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> sgr_mouse_report(const MouseEvent& event) {
    using Action = MouseEvent::Action;
    if (!event.position) return std::nullopt;
    const char final_byte = event.action == Action::Release ? 'm' : 'M';
    const auto button = button_code(event);
    // A wheel event that is not a scroll stops the program here, while mouse_report returns
    // nothing for it. Modifiers are not included in this report.
    if (!button) kivo::fatal("Currently only scroll is supported for the Wheel button");
    const auto [code, repeat] = *button;
    const std::string one = fmt::format("\x1b[<{};{};{}{}", code, event.position->second + 1, event.position->first + 1, final_byte);
    std::string out;
    for (std::size_t i = 0; i < repeat; ++i) out += one;
    return out;
}

namespace {

// One coordinate or button byte of the original encodings: 32 plus the value, as one byte or as
// the UTF-8 form of that code point. False when it does not fit.
bool append_mouse_value(std::string& out, std::size_t value, MouseEncoding encoding) {
    // Value 100 becomes 132: the single byte 0x84 in the original encoding, C2 84 in UTF-8.
    const std::size_t code = 32 + value;
    if (encoding == MouseEncoding::Normal) {
        if (code > 255) return false;
        out += static_cast<char>(code);
        return true;
    }
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> mouse_report(const MouseEvent& event, MouseEncoding encoding) {
    using Action = MouseEvent::Action;
    if (!event.position) return std::nullopt;
    const auto button = button_code(event);
    if (!button) return std::nullopt;
    auto [code, repeat] = *button;
    // Only SGR says which button came up; the others report a release as button 3.
    if (event.action == Action::Release && encoding != MouseEncoding::Sgr) code = 3;
    const KeyModifiers& m = event.modifiers;
    // Added after the release code is set, so a release keeps its modifiers. Ctrl with wheel up is
    // 64 + 16 = 80.
    code += (m.shift ? 4 : 0) + (m.alt || m.meta ? 8 : 0) + (m.ctrl ? 16 : 0);
    const std::size_t column = event.position->second + 1;
    const std::size_t row = event.position->first + 1;
    std::string one;
    if (encoding == MouseEncoding::Sgr) {
        one = fmt::format("\x1b[<{};{};{}{}", code, column, row, event.action == Action::Release ? 'm' : 'M');
    } else {
        one = "\x1b[M";
        // The highest code is 65 + 28 = 93, and 32 more is 125, so this byte is the same in both
        // encodings and needs no range check.
        one += static_cast<char>(32 + code);
        // A failed append may follow a good one; the partly built report is discarded whole.
        if (!append_mouse_value(one, column, encoding) || !append_mouse_value(one, row, encoding)) return std::nullopt;
    }
    std::string out;
    out.reserve(one.size() * repeat);
    for (std::size_t i = 0; i < repeat; ++i) out += one;
    return out;
}

}  // namespace kivo::terminal::model::escape_sequences
