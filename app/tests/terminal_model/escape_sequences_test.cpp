#include <gtest/gtest.h>

#include "terminal/model/escape_sequences.h"

namespace kivo::terminal::model::escape_sequences {
namespace {

TEST(KeyEncoding, KeysWithModifiers) {
    const struct {
        std::string_view key;
        KeyModifiers mods;
        bool cursor_keys_mode;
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
        {"f5", {.alt = true}, false, "\x1b[15;3~"},
        {"x", {}, false, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keystroke_to_escape_sequence(c.key, c.mods, c.cursor_keys_mode), c.expected) << c.key;
    }
}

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

TEST(MouseEncodingDeathTest, WheelWithoutScrollStops) {
    EXPECT_DEATH(sgr_mouse_report({std::pair<std::size_t, std::size_t>{0, 0}, MouseEvent::Action::Press, 0,
                                   MouseEvent::Button::Wheel}),
                 "Currently only scroll is supported for the Wheel button");
}

}  // namespace
}  // namespace kivo::terminal::model::escape_sequences
