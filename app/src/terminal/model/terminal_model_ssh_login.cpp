// The SSH login watch: when does an ssh command's login end, so that the session can be set up?
#include <algorithm>

#include "terminal/model/block/block.h"
#include "terminal/model/terminal_model.h"
#include "terminal/ssh/util.h"

namespace kivo::terminal::model {
namespace {

using ssh::util::SshLoginCheck;

enum class LoginLine : std::uint8_t { Nothing, Prompt, Ended };

// The first row of the logical line that holds row `r`.
std::uint64_t line_start(const grid::GridHandler& grid, std::uint64_t r) {
    while (r > 0) {
        const auto above = grid.row(r - 1);
        if (!above || !above->wraps()) break;
        --r;
    }
    return r;
}

// Reads the watched block's output from where the last check stopped and classifies it. The
// login-end check looks for "Last login:" on every line and judges the last line otherwise, so
// the rows already read can be skipped: reading starts at the line before the last one (the
// text read drops one trailing line end, which may hide an empty last line).
LoginLine read_login(const block::BlockGrid& output, std::uint64_t& read_from) {
    const grid::GridHandler& grid = output.grid();
    if (output.content_lines() == 0 || grid.columns() == 0) return LoginLine::Nothing;
    // Down to the cursor's row too: the furthest point may be brought up to date only once the
    // grid has seen the whole read.
    const std::uint64_t rows =
        std::min(std::max(output.content_lines(), grid.cursor_absolute_row() + 1), grid.total_rows());
    const std::uint64_t last = rows - 1;
    std::uint64_t start = line_start(grid, last);
    if (start > 0) start = line_start(grid, start - 1);
    const std::uint64_t dropped = grid.dropped_rows();
    const std::uint64_t from = std::min(read_from > dropped ? read_from - dropped : 0, start);
    read_from = start + dropped;
    const std::string text = grid.text_in_rows({from, 0}, {last, grid.columns() - 1},
                                               {.styled = false, .obfuscate_secrets = false, .all_rows = true});
    switch (ssh::util::detect_end_of_ssh_login(text)) {
        case SshLoginCheck::LastLoginSeen:
        case SshLoginCheck::PromptSeen:
            return LoginLine::Ended;
        case SshLoginCheck::AwaitingUserInput:
            // With no output line yet nothing asks anything.
            return text.empty() && from == 0 ? LoginLine::Nothing : LoginLine::Prompt;
        case SshLoginCheck::Inconclusive:
            break;
    }
    return LoginLine::Nothing;
}

}  // namespace

void TerminalModel::start_ssh_login_watch() {
    const block::Block* active = hooks_ ? hooks_->active_block_if_any() : nullptr;
    if (!active) {
        ssh_login_watch_.reset();
        return;
    }
    ssh_login_watch_ = SshLoginWatch{active->id(), 0, 0};
}

void TerminalModel::check_ssh_login(bool user_typed) {
    if (!ssh_login_watch_ || ssh_login_watch_->state == 2 || !hooks_) return;
    // Another block (even one running the same command) ends this watch's interest.
    const block::Block* active = hooks_->active_block_if_any();
    if (!active || active->id() != ssh_login_watch_->block_id) return;
    const LoginLine seen = read_login(active->output_grid(), ssh_login_watch_->read_from);
    const auto detected = [&](SshLoginState state) { listener_.send_event(terminal_event::DetectedEndOfSshLogin{state}); };
    std::uint8_t& state = ssh_login_watch_->state;
    switch (seen) {
        case LoginLine::Ended:
            detected(SshLoginState::ReadyToKivoify);
            state = 2;
            break;
        case LoginLine::Prompt:
            if (user_typed) {
                detected(SshLoginState::ReadyToKivoify);
                state = 2;
            } else {
                if (state == 0) detected(SshLoginState::RecheckBeforeKivoifying);
                state = 1;
            }
            break;
        case LoginLine::Nothing:
            if (user_typed) state = 0;
            break;
    }
}

}  // namespace kivo::terminal::model
