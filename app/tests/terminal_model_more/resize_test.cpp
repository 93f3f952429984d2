// Which size updates the model acts on.
#include <gtest/gtest.h>

#include <limits>

#include "terminal_grid/grid_fixture.h"
#include "terminal_model_more/list_model_fixture.h"
#include "terminal_model_more/model_fixture.h"

namespace kivo::terminal::model {
namespace {

class Resize : public ModelFixture {};

TEST_F(Resize, OnlyAnUnforcedUpdateOfAKnownOriginWithoutRealChangeIsSkipped) {
    const float eps = std::numeric_limits<float>::epsilon();
    const grid::GridSize old_size{10, 40, 8, 16};
    // The update's fields are, in order, the forced flag, the origin, the old size and the new
    // size. Origins 1 and 2 stand for known ones and 0 for an unknown one, which is acted on even
    // when both sizes are equal.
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
        // Drops what the Started event or the previous case left on the channel, so that a command
        // found below can only come from this update.
        events();
        model_->apply_size_update(c.update);
        bool sent = false;
        // The model's decision is not visible directly; a RunTmuxCommand among the handler events
        // is the sign that it acted on the update.
        for (const auto& handler : events_of<terminal_event::Handler>()) {
            sent = sent || std::holds_alternative<handler_event::RunTmuxCommand>(handler.event);
        }
        EXPECT_EQ(sent, c.acts);
    }
}

// A viewer's rows follow the sharer's line breaks when the sharer's size arrives; every other
// resize reflows.
TEST(ResizeReflow, OnlyAViewerTakingTheSharersSizeKeepsItsRowBreaks) {
    // Only the column count differs between the two sizes, so a change in the rows' text comes
    // from how wrapped lines are treated and not from a change in height.
    const grid::GridSize narrow{5, 10, 8, 16};
    const grid::GridSize wide{5, 20, 8, 16};
    struct Case {
        const char* name;
        SharedSessionStatus status;
        // Both the status and the origin must match for the breaks to be kept: an ActiveReader
        // with origin 1 reflows, and so does an ActiveSharer with kFromSharer.
        std::uint8_t origin;
        bool reflows;
    };
    const Case cases[] = {
        {"reader, sharer's size", SharedSessionStatus::ActiveReader, SizeUpdate::kFromSharer, false},
        {"executor, sharer's size", SharedSessionStatus::ActiveExecutor, SizeUpdate::kFromSharer, false},
        {"pending viewer", SharedSessionStatus::ViewPending, SizeUpdate::kFromSharer, false},
        {"finished viewer", SharedSessionStatus::FinishedViewer, SizeUpdate::kFromSharer, false},
        {"viewer, its own window", SharedSessionStatus::ActiveReader, 1, true},
        {"sharer", SharedSessionStatus::ActiveSharer, SizeUpdate::kFromSharer, true},
        {"not shared", SharedSessionStatus::NotShared, SizeUpdate::kFromSharer, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own model and grid, because the status is given at construction and
        // the resize leaves the grid wide.
        auto [listener, receivers] = make_event_listener();
        auto owned = std::make_unique<grid::GridHandler>(narrow, 100, [](grid::GridEvent) {}, false, true, true);
        // Taken before the unique_ptr is moved into the model, to keep a way to print to the grid
        // and read it back. It must not be used after the model is gone.
        grid::GridHandler& grid = *owned;
        TerminalModelOptions options{narrow};
        options.shared_session_status = c.status;
        TerminalModel model(std::move(listener), std::move(options), std::move(owned), nullptr);
        grid::testing::print(grid, "abcdefghijklmno");  // wraps after ten
        model.apply_size_update(SizeUpdate{false, c.origin, narrow, wide});
        const auto rows = grid::testing::screen(grid);
        ASSERT_EQ(rows.size(), 5u);
        EXPECT_EQ(grid.columns(), 20u);
        // The fifteen letters were wrapped as ten and five. Reflowing joins them into one row of
        // 15 letters and 5 blanks, shown as dots; otherwise the two rows stay apart and each is
        // only padded out to 20 columns.
        if (c.reflows) {
            EXPECT_EQ(rows[0], "abcdefghijklmno.....");
        } else {
            EXPECT_EQ(rows[0], "abcdefghij..........");
            EXPECT_EQ(rows[1], "klmno...............");
        }
    }
}

// Over the real block list: the running command's output keeps its breaks for a viewer only.
class ListResize : public ListModelFixture {
protected:
    explicit ListResize(SharedSessionStatus status) : ListModelFixture(options(status)) {}
    // Static because it runs while the base class is still to be built, when no member of the
    // fixture can be used yet.
    static TerminalModelOptions options(SharedSessionStatus status) {
        TerminalModelOptions o{{24, 80, 8, 16}};
        o.shared_session_status = status;
        return o;
    }
    // After bootstrap() the hooks must come in this order: CommandFinished closes the script's
    // block and names the next one, then Precmd and Preexec start a command in it, so that the fed
    // text lands in the last block's output grid. The 100 letters wrap at 80 columns into rows of
    // 80 and 20 before the width grows to 120.
    std::vector<std::string> output_after_widening() {
        bootstrap();
        send_hook(R"({"hook":"CommandFinished","value":{"exit_code":0,"next_block_id":"user-1"}})");
        send_hook(R"({"hook":"Precmd","value":{"pwd":"/"}})");
        send_hook(R"({"hook":"Preexec","value":{"command":"cat"}})");
        feed(std::string(100, 'a'));
        model_->apply_size_update(SizeUpdate{false, SizeUpdate::kFromSharer, {24, 80, 8, 16}, {24, 120, 8, 16}});
        auto rows = grid::testing::screen(list_->blocks().back().output_grid().grid());
        // Strips the dots that stand for blank cells. For a row of dots alone find_last_not_of
        // gives npos, and npos + 1 wraps to 0, so the whole row is erased.
        for (auto& row : rows) row.erase(row.find_last_not_of('.') + 1);
        return rows;
    }
};
// TEST_F creates its fixture without arguments, so each status needs a class with a default
// constructor.
class ViewerListResize : public ListResize {
protected:
    ViewerListResize() : ListResize(SharedSessionStatus::ActiveReader) {}
};
class SharerListResize : public ListResize {
protected:
    SharerListResize() : ListResize(SharedSessionStatus::ActiveSharer) {}
};

TEST_F(ViewerListResize, KeepsTheSharersBreaks) {
    const auto rows = output_after_widening();
    // Stops the test here if a row is missing, since the checks below index rows 0 and 1.
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0], std::string(80, 'a'));
    EXPECT_EQ(rows[1], std::string(20, 'a'));
}

TEST_F(SharerListResize, Reflows) {
    const auto rows = output_after_widening();
    ASSERT_GE(rows.size(), 1u);
    // All 100 letters fit into the new width of 120, so the rows of 80 and 20 become one.
    EXPECT_EQ(rows[0], std::string(100, 'a'));
}

}  // namespace
}  // namespace kivo::terminal::model
