// What the interface asks of the session as a whole: the shell that was spawned, the form of a
// cursor key the running program wants, resizes, and the key-binding context of the active block.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "fatal.h"
#include "terminal/model/block/block.h"
#include "terminal/model/blocks/cursor_keys.h"
#include "terminal/model/terminal_model.h"

namespace kivo::terminal::model {

namespace {
constexpr std::chrono::milliseconds kLongRunningAfter{50};
}  // namespace

void TerminalModel::set_shell_spawned(ShellType shell) {
    spawned_shell_ = shell;
    listener_.send_event(terminal_event::ShellSpawned{std::string(short_name(shell))});
    set_title(std::nullopt);
}

std::string TerminalModel::cursor_key_sequence(std::string_view final_bytes) {
    if (alt_screen_active_) return blocks::cursor_key_sequence(alt_screen_, final_bytes);
    const grid::GridHandler* grid = receiving_grid();
    if (!grid) kivo::fatal("at least one block should exist");
    return blocks::cursor_key_sequence(*grid, final_bytes);
}

void TerminalModel::copy_cursor_to_alt_screen(const grid::GridHandler& source) {
    grid::Cursor cursor = alt_screen_.cursor();
    cursor.template_cell = source.cursor().template_cell;
    cursor.point = source.cursor().point;
    cursor.point.line = std::min<std::uint64_t>(cursor.point.line, alt_screen_.visible_rows() - 1);
    cursor.point.col = std::min<std::uint64_t>(cursor.point.col, alt_screen_.columns() - 1);
    cursor.origin_mode = alt_screen_.mode() & grid::term_mode::ORIGIN;  // the restore below keeps DECOM as it is
    // Restoring a saved cursor is the grid's one way to move its whole cursor, and it keeps the
    // furthest-position record; the alternate screen's own saved cursor is put back after.
    const grid::Cursor saved = alt_screen_.saved_cursor();
    alt_screen_.set_saved_cursor(cursor);
    alt_screen_.restore_cursor_position();
    alt_screen_.set_saved_cursor(saved);
}

void TerminalModel::apply_size_update(const SizeUpdate& update) {
    const auto same_cell = [](float a, float b) { return std::abs(a - b) <= std::numeric_limits<float>::epsilon(); };
    const grid::GridSize& from = update.old_size;
    const grid::GridSize& to = update.new_size;
    if (!update.forced && update.origin != 0 && from.lines == to.lines && from.columns == to.columns &&
        same_cell(from.cell_width_px, to.cell_width_px) && same_cell(from.cell_height_px, to.cell_height_px)) {
        return;
    }
    // The sharer's size reaching a viewer: the sharer's programs already laid their rows out.
    const bool reflow = !(update.origin == SizeUpdate::kFromSharer && is_viewer(options_.shared_session_status));
    resize(to, reflow);
}

ActiveBlockStatus TerminalModel::active_block_status() const {
    const BootstrapStage current = stage();
    if (!is_bootstrapped(current)) {
        return ActiveBlockStatus::NotBootstrapped;
    }
    if (alt_screen_active_) return ActiveBlockStatus::AltScreen;
    if (!hooks_) return ActiveBlockStatus::Normal;
    const block::Block* active = hooks_->active_block_if_any();
    if (!active) kivo::fatal("Blocklist should not be empty");
    using block::BlockState;
    switch (active->state()) {
        case BlockState::DoneWithExecution:
        case BlockState::DoneWithNoExecution:
        case BlockState::Static: return ActiveBlockStatus::Normal;
        case BlockState::Background:
            return active->long_running() ? ActiveBlockStatus::Normal : ActiveBlockStatus::LongRunning;
        case BlockState::BeforeExecution:
        case BlockState::Executing: break;
    }
    if (active->long_running()) return ActiveBlockStatus::LongRunning;
    const std::optional<block::Instant>& started = active->header().start_instant();
    if (!started) return ActiveBlockStatus::Normal;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *started);
    if (elapsed < kLongRunningAfter) return ActiveBlockStatus::Normal;
    active->latch_long_running();
    return ActiveBlockStatus::LongRunning;
}

}  // namespace kivo::terminal::model
