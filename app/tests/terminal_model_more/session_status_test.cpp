// The spawned shell, cursor-key forms, titles during in-band commands and the cursor the
// alternate screen starts with.
#include <gtest/gtest.h>

#include "terminal_model_more/model_fixture.h"

namespace kivo::terminal::model {
namespace {

class SessionStatus : public ModelFixture {};

TEST_F(SessionStatus, ShellSpawnedIsReportedAndClearsTheTitle) {
    feed("\x1b]0;old title\x07");
    // Discards the events of the title just set, so that the two counted below come from
    // set_shell_spawned alone, the shell first and then the title.
    events();
    model_->set_shell_spawned(ShellType::Zsh);
    const auto all = events();
    ASSERT_EQ(all.size(), 2u);
    ASSERT_TRUE(std::holds_alternative<terminal_event::ShellSpawned>(all[0]));
    EXPECT_EQ(std::get<terminal_event::ShellSpawned>(all[0]).shell, "zsh");
    ASSERT_TRUE(std::holds_alternative<terminal_event::Title>(all[1]));
    EXPECT_EQ(std::get<terminal_event::Title>(all[1]).title, "bash");  // the default title
    EXPECT_EQ(model_->title(), std::nullopt);
    EXPECT_EQ(model_->spawned_shell(), ShellType::Zsh);
}

TEST_F(SessionStatus, CursorKeysFollowTheGridReceivingInput) {
    EXPECT_EQ(model_->cursor_key_sequence("A"), "\x1b[A");
    EXPECT_EQ(model_->cursor_key_sequence(""), "\x1b[");
    // Mode 1 switches the cursor keys to their application form, which begins with ESC O instead
    // of ESC [.
    feed("\x1b[?1h");
    EXPECT_EQ(model_->cursor_key_sequence("H"), "\x1bOH");
    // Modes reach both screens, so only the alternate screen's own change tells them apart.
    feed("\x1b[?1049h\x1b[?1l");
    EXPECT_EQ(model_->cursor_key_sequence("B"), "\x1b[B");
    // Sets the mode on the primary grid behind the model's back while the alternate screen is
    // showing. The answer must not change until 1049l makes the primary grid the one receiving
    // input again.
    grid_->set_mode(ansi::Mode{ansi::Mode::Kind::CursorKeys});
    EXPECT_EQ(model_->cursor_key_sequence("B"), "\x1b[B");
    feed("\x1b[?1049l");
    EXPECT_EQ(model_->cursor_key_sequence("F"), "\x1bOF");
}

TEST(SessionTitle, TitlesAreDroppedWhileInBandCommandsRun) {
    auto [listener, receivers] = make_event_listener();
    const grid::GridSize size{10, 40, 8, 16};
    auto list = std::make_unique<grid::GridHandler>(size, 100, [](grid::GridEvent) {}, false, true, true);
    // The hooks refer to the grid, so they are made before the list is moved away, and they are
    // declared before the model so that they outlive it.
    OneGridHooks hooks(*list);
    TerminalModel model(std::move(listener), TerminalModelOptions{size}, std::move(list), &hooks);
    hooks.in_band_pending = true;
    model.set_title("from a generator");
    EXPECT_EQ(model.title(), std::nullopt);
    // A dropped title leaves no trace: neither the stored title changes nor is an event sent.
    EXPECT_FALSE(receivers.events.try_recv().has_value());
    hooks.in_band_pending = false;
    model.set_title("vim");
    EXPECT_EQ(model.title(), "vim");
}

TEST_F(SessionStatus, AltScreenStartsAtTheShellCursorWithItsColours) {
    feed("line one\r\nab\x1b[31m");
    feed("\x1b[?1049h");
    const grid::Cursor& cursor = model_->alt_screen().cursor();
    EXPECT_EQ(cursor.point.line, 1u);
    EXPECT_EQ(cursor.point.col, 2u);
    EXPECT_EQ(cursor.template_cell.fg_bits, grid_->cursor().template_cell.fg_bits);
    // Rules out that the two colours above are equal merely because both are the default.
    EXPECT_NE(cursor.template_cell.fg_bits, grid::Cell{}.fg_bits);
    feed("X");
    EXPECT_EQ(model_->alt_screen().cursor().point.col, 3u);
    // The alternate screen's own saved cursor is untouched by the copy.
    feed("\x1b[?1049l\x1b[3;5H\x1b[?1049h\x1b" "8");
    EXPECT_EQ(model_->alt_screen().cursor().point.line, 0u);
    EXPECT_EQ(model_->alt_screen().cursor().point.col, 0u);
}

}  // namespace
}  // namespace kivo::terminal::model
