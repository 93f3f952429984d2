/*
 * Runs a table of $'...' strings through ansi_c_decoder::decode and compares each result with the
 * expected text. Input lacking the prefix or the closing quote comes back unchanged, while an
 * escape that cannot be decoded, such as \q or \xZZ, makes the result empty.
 */
#include <gtest/gtest.h>

#include "terminal/model/ansi/ansi_c_decoder.h"

namespace kivo::terminal::model::ansi {
namespace {

TEST(AnsiCDecoder, DecodesEscapesAndLeavesOtherTextAlone) {
    // An octal escape takes at most three digits: \1234 is read as \123, which is 83 or S,
    // followed by a plain 4.
    const struct {
        std::string_view input;
        std::string_view expected;
    } cases[] = {
        {"$'abc'", "abc"},
        {"$''", ""},
        {"abc", "abc"},          // no prefix: unchanged
        {"$'abc", "$'abc"},      // no suffix: unchanged
        {"   ", "   "},
        {"$'a\\tb'", "a\tb"},
        {"$'\\e[1m'", "\x1b[1m"},
        {"$'\\033'", "\x1b"},
        {"$'\\101'", "A"},
        {"$'\\1234'", "S4"},
        {"$'\\x41\\u00e9\\U0001F600'", "A\xc3\xa9\xf0\x9f\x98\x80"},
        {"$'\\xe9'", "\xc3\xa9"},
        {"$'\\cA\\c['", "\x01\x1b"},
        {"$'\\ca'", ""},
        {"$'\\001x\\002'", "x"},
        {"$'\\qrs'", ""},
        {"$'\\q'", ""},
        {"$'\\xZZ'", ""},
        {"$'\\uD800'", ""},
        {"$'\\'\\\"\\?\\\\'", "'\"?\\"},
        {"$'ab\\'", "ab"},  // a trailing backslash ends decoding
    };
    for (const auto& c : cases) EXPECT_EQ(ansi_c_decoder::decode(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace kivo::terminal::model::ansi
