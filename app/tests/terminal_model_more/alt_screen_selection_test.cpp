// The alternate screen's text selection: it moves with the rows when the screen scrolls, and goes
// when the screen is entered or gets a new row or column count.
#include <gtest/gtest.h>

#include "terminal/size_info.h"
#include "terminal_model_more/model_fixture.h"

namespace kivo::terminal::model {
namespace {

using End = AltScreenSelection::End;

TEST(AltScreenSelectionRotate, EndsInsideTheRegionMoveWithTheRows) {
    struct Case {
        const char* name;
        AltScreenSelection before;
        std::uint64_t start, end;
        std::int64_t delta;
        std::optional<AltScreenSelection> after;
    };
    const Case cases[] = {
        {"up one", {{2, 0}, {4, 5}}, 0, 24, 1, AltScreenSelection{{1, 0}, {3, 5}}},
        {"ends given in reverse order", {{4, 5}, {2, 0}}, 0, 24, 1, AltScreenSelection{{3, 5}, {1, 0}}},
        {"top scrolled off is clamped", {{0, 3, Side::Right}, {4, 5}}, 0, 24, 1,
         AltScreenSelection{{0, 0, Side::Left}, {3, 5}}},
        {"bottom scrolled off", {{0, 0}, {0, 5}}, 0, 24, 1, std::nullopt},
        {"top outside the region stays", {{2, 0}, {7, 1}}, 5, 10, 1, AltScreenSelection{{2, 0}, {6, 1}}},
        {"down one", {{2, 0}, {4, 5}}, 0, 10, -1, AltScreenSelection{{3, 0}, {5, 5}}},
        {"bottom pushed past the end is pulled back", {{2, 0}, {9, 1}}, 0, 10, -1,
         AltScreenSelection{{3, 0}, {9, 39, Side::Right}}},
        {"top pushed past the end", {{9, 0}, {9, 4}}, 0, 10, -1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AltScreenSelection s = c.before;
        const bool kept = s.rotate(c.start, c.end, c.delta, 40);
        EXPECT_EQ(kept, c.after.has_value());
        if (kept && c.after) {
            EXPECT_EQ(s, *c.after);
        }
    }
}

class AltSelection : public ModelFixture {
protected:
    std::size_t selection_events() { return events_of<terminal_event::TextSelectionChanged>().size(); }
    const AltScreenSelection kSelection{{2, 0}, {4, 5}};
};

TEST_F(AltSelection, ScrollingTheScreenMovesTheSelection) {
    feed("\x1b[?1049h");
    model_->set_alt_screen_selection(kSelection);
    feed("\x1b[5;1H\n");  // no scroll: stays
    EXPECT_EQ(model_->alt_screen_selection(), kSelection);
    feed("\x1b[10;1H\n");  // the last line: the rows move up
    EXPECT_EQ(model_->alt_screen_selection(), (AltScreenSelection{{1, 0}, {3, 5}}));
    feed("\x1b[1;1H\x1bM\x1bM");  // reverse index on the top line twice: down two
    EXPECT_EQ(model_->alt_screen_selection(), (AltScreenSelection{{3, 0}, {5, 5}}));
    feed("\x1b[10;1H\n\n\n\n\n\n");  // scrolled away
    EXPECT_FALSE(model_->alt_screen_selection());
}

TEST_F(AltSelection, InsertedAndDeletedLinesMoveIt) {
    feed("\x1b[?1049h");
    model_->set_alt_screen_selection(kSelection);
    feed("\x1b[4;1H\x1b[L");  // a line opens at line 3: only the rows from there move down
    EXPECT_EQ(model_->alt_screen_selection(), (AltScreenSelection{{2, 0}, {5, 5}}));
    feed("\x1b[1;1H\x1b[2M");  // two lines go at the top: the region's rows move up two
    EXPECT_EQ(model_->alt_screen_selection(), (AltScreenSelection{{0, 0}, {3, 5}}));
}

TEST_F(AltSelection, EnteringTheScreenAndNewDimensionsClearIt) {
    feed("\x1b[?1049h");
    model_->set_alt_screen_selection(kSelection);
    events();
    model_->resize({10, 40, 9, 17});  // cell size only
    EXPECT_EQ(model_->alt_screen_selection(), kSelection);
    EXPECT_EQ(selection_events(), 0u);
    model_->resize({12, 40, 9, 17});
    EXPECT_FALSE(model_->alt_screen_selection());
    EXPECT_EQ(selection_events(), 1u);

    model_->set_alt_screen_selection(kSelection);
    feed("\x1b[?1049l\x1b[?47h");
    EXPECT_FALSE(model_->alt_screen_selection());
    EXPECT_EQ(selection_events(), 1u);
}

}  // namespace
}  // namespace kivo::terminal::model
