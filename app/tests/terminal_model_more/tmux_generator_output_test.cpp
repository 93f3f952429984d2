// A background pane's framed output that does not parse is logged with its bytes escaped.
#include <gtest/gtest.h>

#include "terminal_model_more/model_fixture.h"

namespace kivo::terminal::model {
namespace {

class TmuxGeneratorOutput : public ModelFixture {};

TEST_F(TmuxGeneratorOutput, UnparseableFrameIsLoggedEscapedAndForgotten) {
    // An exit code that is no number; the tab and CR LF must not reach the log raw.
    for (char c : std::string_view("^^^id|||out\tput|||x$$$\r\n")) model_->tmux_background_pane_byte(3, static_cast<std::uint8_t>(c));
    EXPECT_NE(log_.text().find("Could not parse tmux generator output: \"^^^id|||out\\{09}put|||x$$$\\{0D}\\{0A}\""),
              std::string::npos)
        << log_.text();
    EXPECT_TRUE(events_of<terminal_event::ExecutedInBandCommand>().empty());

    for (char c : std::string_view("^^^7|||ok|||0$$$\r\n")) model_->tmux_background_pane_byte(3, static_cast<std::uint8_t>(c));
    const auto executed = events_of<terminal_event::ExecutedInBandCommand>();
    ASSERT_EQ(executed.size(), 1u);
}

}  // namespace
}  // namespace kivo::terminal::model
