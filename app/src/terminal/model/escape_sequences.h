// Encoders of key presses and mouse events into the bytes a VT terminal sends to the program.
// Pure functions; the caller reads the cursor-keys mode of the grid that receives output (with
// the model's lock held) and passes it in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kivo::terminal::model::escape_sequences {

struct KeyModifiers {
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool cmd = false;
    bool meta = false;
};

// `key` is the interface's key name ("f5", "up", "backspace", "x"). No result: send nothing.
std::optional<std::string> keystroke_to_escape_sequence(std::string_view key, KeyModifiers modifiers,
                                                        bool cursor_keys_mode);

std::optional<std::string> function_key_sequence(std::string_view key, KeyModifiers modifiers);
std::optional<std::string> ctrl_key_byte(std::string_view key, KeyModifiers modifiers);
std::optional<std::string> cursor_key_sequence(std::string_view key, KeyModifiers modifiers, bool cursor_keys_mode);
std::optional<std::string> alt_key_sequence(std::string_view key, KeyModifiers modifiers);

struct MouseEvent {
    enum class Action : std::uint8_t { Press, Release, Scroll };
    enum class Button : std::uint8_t { Left, Right, Wheel, LeftDrag, Move };
    std::optional<std::pair<std::size_t, std::size_t>> position;  // zero-based line, column
    Action action = Action::Press;
    std::int32_t scroll_delta = 0;
    Button button = Button::Left;
    // Shift, Alt (or Meta) and Ctrl held with the button; Cmd has no bit in a report.
    KeyModifiers modifiers = {};
};

// The SGR (1006) report; none when the pointer is outside the grid.
std::optional<std::string> sgr_mouse_report(const MouseEvent& event);

// How the program asked for its mouse reports: the original bytes (X10 and 1000), UTF-8
// coordinates (1005), or SGR (1006).
enum class MouseEncoding : std::uint8_t { Normal, Utf8, Sgr };

// The report in the program's encoding, modifiers included. None without a position, or when
// the cell lies beyond what the encoding can carry (column or row 223 in the original bytes,
// 2015 in UTF-8): such a report would reach the program as a different cell.
std::optional<std::string> mouse_report(const MouseEvent& event, MouseEncoding encoding);

}  // namespace kivo::terminal::model::escape_sequences
