// Which size updates the model acts on.
#include <gtest/gtest.h>

#include <limits>

#include "terminal_model_more/model_fixture.h"

namespace kivo::terminal::model {
namespace {

class Resize : public ModelFixture {};

TEST_F(Resize, OnlyAnUnforcedUpdateOfAKnownOriginWithoutRealChangeIsSkipped) {
    const float eps = std::numeric_limits<float>::epsilon();
    const grid::GridSize old_size{10, 40, 8, 16};
    struct Case {
        const char* name;
        SizeUpdate update;
        bool acts;
    };
    const Case cases[] = {
        {"cell size within rounding", {false, 1, old_size, {10, 40, 8 + eps, 16}}, false},
        {"unchanged", {false, 2, old_size, old_size}, false},
        {"forced", {true, 1, old_size, old_size}, true},
        {"origin zero", {false, 0, old_size, old_size}, true},
        {"cell width changed", {false, 1, old_size, {10, 40, 8.5f, 16}}, true},
        {"rows changed", {false, 1, old_size, {11, 40, 8, 16}}, true},
    };
    // In tmux control mode every resize the model acts on is passed on to tmux.
    model_->handle_tmux_event(ansi::TmuxModelEvent::Started);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events();
        model_->apply_size_update(c.update);
        bool sent = false;
        for (const auto& handler : events_of<terminal_event::Handler>()) {
            sent = sent || std::holds_alternative<handler_event::RunTmuxCommand>(handler.event);
        }
        EXPECT_EQ(sent, c.acts);
    }
}

}  // namespace
}  // namespace kivo::terminal::model
