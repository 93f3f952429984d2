/*
 * Checks the exact bytes that key presses and mouse events are turned into for the program in the
 * terminal. The inputs go straight into the encoding functions and the results are compared whole,
 * with no state carried from one case to the next. A result of nullopt means that the event has no
 * encoding, which differs from an empty string, where there is nothing to send.
 */
#include <gtest/gtest.h>

#include "terminal/model/escape_sequences.h"

namespace kivo::terminal::model::escape_sequences {
namespace {

// A modifier parameter is 1 plus shift 1, alt 2 and ctrl 4, so f12 with all three gives 8. Meta
// counts as alt when alone (3) but drops out beside ctrl (5, not 7), and cmd changes nothing. Alt
// on keys such as x or pageup puts an escape byte in front instead.
TEST(KeyEncoding, KeysWithModifiers) {
    const struct {
        std::string_view key;
        KeyModifiers mods;
        // Matters for a plain arrow: up is ESC O A with the mode on and ESC [ A with it off. With
        // shift the parameter form is used even when the mode is on.
        bool cursor_keys_mode;
        // The expected NUL for ctrl-space is built with a length, because a "\0" literal would
        // convert to an empty string.
        std::optional<std::string> expected;
    } cases[] = {
        {"f5", {.shift = true}, false, "\x1b[15;2~"},
        {"f12", {.ctrl = true, .alt = true, .shift = true}, false, "\x1b[24;8~"},
        {"f1", {.meta = true}, false, "\x1b[1;3P"},
        {"f1", {.ctrl = true, .meta = true}, false, "\x1b[1;5P"},
        {"f1", {.cmd = true}, false, "\x1bOP"},
        {"f20", {}, false, "\x1b[34~"},
        {"f21", {}, false, std::nullopt},
        {"3", {.ctrl = true}, false, std::string(1, '\x1b')},
        {" ", {.ctrl = true}, false, std::string(1, '\0')},
        {"3", {.ctrl = true, .shift = true}, false, std::nullopt},
        {"up", {}, true, "\x1bOA"},
        {"up", {}, false, "\x1b[A"},
        {"up", {.shift = true}, true, "\x1b[1;2A"},
        {"x", {.alt = true}, false, "\x1bx"},
        {"backspace", {.alt = true}, false, "\x1b\x7f"},
        {"pageup", {.alt = true}, false, "\x1b\x1b[5~"},
        {"enter", {.alt = true}, false, "\x1b\r"},
        {"tab", {.alt = true}, false, "\x1b\t"},
        {"escape", {.alt = true}, false, "\x1b\x1b"},
        {"é", {.alt = true}, false, "\x1b\xc3\xa9"},
        {"f25", {.alt = true}, false, std::nullopt},
        {"f5", {.alt = true}, false, "\x1b[15;3~"},
        {"x", {}, false, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keystroke_to_escape_sequence(c.key, c.mods, c.cursor_keys_mode), c.expected) << c.key;
    }
}

// Cells are zero-based line and column, while reports are one-based with the column first: {4, 9}
// becomes 10;5. A scroll repeats its report once per step, with 64 for positive and 65 for
// negative deltas, so 0 steps give an empty string.
TEST(MouseEncoding, SgrReports) {
    using A = MouseEvent::Action;
    using B = MouseEvent::Button;
    const std::pair<std::size_t, std::size_t> origin{0, 0};
    EXPECT_EQ(sgr_mouse_report({origin, A::Press, 0, B::Left}), "\x1b[<0;1;1M");
    EXPECT_EQ(sgr_mouse_report({origin, A::Release, 0, B::Left}), "\x1b[<0;1;1m");
    EXPECT_EQ(sgr_mouse_report({std::pair<std::size_t, std::size_t>{4, 9}, A::Scroll, 3, B::Wheel}),
              "\x1b[<64;10;5M\x1b[<64;10;5M\x1b[<64;10;5M");
    EXPECT_EQ(sgr_mouse_report({origin, A::Scroll, -2, B::Wheel}), "\x1b[<65;1;1M\x1b[<65;1;1M");
    EXPECT_EQ(sgr_mouse_report({origin, A::Scroll, 0, B::Wheel}), "");
    EXPECT_EQ(sgr_mouse_report({std::nullopt, A::Press, 0, B::Left}), std::nullopt);
}

// The statement runs in a child process, so its abort does not end the test run. The same event
// passed to mouse_report gives nullopt instead.
TEST(MouseEncodingDeathTest, WheelWithoutScrollStops) {
    EXPECT_DEATH(sgr_mouse_report({std::pair<std::size_t, std::size_t>{0, 0}, MouseEvent::Action::Press, 0,
                                   MouseEvent::Button::Wheel}),
                 "Currently only scroll is supported for the Wheel button");
}

}  // namespace
}  // namespace kivo::terminal::model::escape_sequences

namespace kivo::terminal::model::escape_sequences {
namespace {

// A report reaches the program in the encoding it asked for, with its modifier bits; a cell the
// encoding cannot carry gives no report rather than a wrong cell.
TEST(MouseEncoding, ReportsFollowTheProgramsEncoding) {
    using A = MouseEvent::Action;
    using B = MouseEvent::Button;
    using E = MouseEncoding;
    using Cell = std::pair<std::size_t, std::size_t>;
    struct Case {
        MouseEvent event;
        E encoding;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {{Cell{1, 2}, A::Press, 0, B::Left}, E::Sgr, "\x1b[<0;3;2M"},
        {{Cell{1, 2}, A::Release, 0, B::Left}, E::Sgr, "\x1b[<0;3;2m"},
        {{Cell{1, 2}, A::Press, 0, B::Right, {.ctrl = true, .shift = true}}, E::Sgr, "\x1b[<22;3;2M"},
        {{Cell{0, 0}, A::Press, 0, B::LeftDrag, {.alt = true}}, E::Sgr, "\x1b[<40;1;1M"},
        {{Cell{0, 0}, A::Scroll, -2, B::Wheel}, E::Sgr, "\x1b[<65;1;1M\x1b[<65;1;1M"},
        {{Cell{1, 2}, A::Press, 0, B::Left}, E::Normal, "\x1b[M #\""},
        {{Cell{1, 2}, A::Release, 0, B::Left, {.shift = true}}, E::Normal, "\x1b[M'#\""},
        {{Cell{4, 9}, A::Scroll, 1, B::Wheel}, E::Normal, "\x1b[M`*%"},
        {{Cell{0, 0}, A::Press, 0, B::Move}, E::Normal, "\x1b[MC!!"},
        {{Cell{0, 222}, A::Press, 0, B::Left}, E::Normal, "\x1b[M \xff!"},
        {{Cell{0, 223}, A::Press, 0, B::Left}, E::Normal, std::nullopt},
        {{Cell{0, 223}, A::Press, 0, B::Left}, E::Utf8, "\x1b[M \xc4\x80!"},
        {{Cell{0, 2015}, A::Press, 0, B::Left}, E::Utf8, std::nullopt},
        {{Cell{0, 5}, A::Press, 0, B::Left}, E::Utf8, "\x1b[M &!"},
        {{std::nullopt, A::Press, 0, B::Left}, E::Sgr, std::nullopt},
        {{Cell{0, 0}, A::Press, 0, B::Wheel}, E::Sgr, std::nullopt},
    };
    // Events have no short name to print, so a failure is identified by its index in the table.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(mouse_report(cases[i].event, cases[i].encoding), cases[i].expected) << "case " << i;
    }
}

}  // namespace
}  // namespace kivo::terminal::model::escape_sequences
