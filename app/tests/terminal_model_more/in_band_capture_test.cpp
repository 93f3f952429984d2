// The virtual cursor of an in-band command's captured output: moving it back removes whole
// characters, however many bytes each one takes.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "terminal_model_more/model_fixture.h"

namespace kivo::terminal::model {
namespace {

class InBandCapture : public ModelFixture {
protected:
    static std::string envelope(std::string_view result) {
        std::string hex;
        for (const unsigned char c : result) hex += fmt::format("{:02x}", c);
        return std::to_string(hex.size()) + ";" + hex;
    }
    std::vector<terminal_event::ExecutedInBandCommand> executed() {
        return events_of<terminal_event::ExecutedInBandCommand>();
    }
};

TEST_F(InBandCapture, MovingBackRemovesWholeMultiByteCharacters) {
    // "ä" is two bytes and "€" three; going back two cells must drop both, not two bytes of "€".
    feed("\x1b]9277;A\x07" "\xc3\xa4\xe2\x82\xac" "\x1b[1;1H" + envelope("id;out;0") + "\x1b]9277;B\x07");
    const auto done = executed();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].command_id, "id");
    EXPECT_EQ(done[0].output, "out");

    // Back one cell over a trailing "€" (column 20 to 19) drops its three bytes.
    const std::string text = envelope("id;out;0");
    ASSERT_EQ(text.size(), 19u);
    feed("\x1b]9277;A\x07" + text + "\xe2\x82\xac\x1b[1;20H\x1b]9277;B\x07");
    EXPECT_EQ(executed().size(), 1u);
}

// A character in the last column leaves the cursor waiting to wrap: going back from there counts
// that pending cell too, so all forty characters of a full row go.
TEST_F(InBandCapture, MovingBackFromAPendingWrapCountsTheWrapCell) {
    feed("\x1b]9277;A\x07" + std::string(40, 'Z') + "\x1b[1;1H" + envelope("id;o;0") + "\x1b]9277;B\x07");
    EXPECT_EQ(executed().size(), 1u);
}

TEST_F(InBandCapture, MovingBackFurtherThanTheCapturedCharactersRemovesNothing) {
    feed("hello");  // the capture starts at the grid's cursor, column 5
    feed("\x1b]9277;A\x07" + envelope("id;o;0") + "\x1b]9277;B\x07");
    ASSERT_EQ(executed().size(), 1u);
    feed("\x1b]9277;A\x07\xc3\xa4\x1b[1;1H" + envelope("id;o;0") + "\x1b]9277;B\x07");
    EXPECT_TRUE(executed().empty());  // "ä" was kept: the envelope no longer decodes
}

}  // namespace
}  // namespace kivo::terminal::model
