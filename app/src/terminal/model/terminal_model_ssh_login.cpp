// The SSH login watch: when does an ssh command's login end, so that the session can be set up?
#include <algorithm>
#include <cctype>

#include "terminal/model/terminal_model.h"

namespace kivo::terminal::model {
namespace {

enum class LoginLine : std::uint8_t { Nothing, Prompt, Ended };

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

LoginLine classify(std::string_view line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    if (line.starts_with("Last login:")) return LoginLine::Ended;
    const std::string text = lower(line);
    const bool asks = text.ends_with(":") || text.ends_with("?");
    if (asks && (text.find("password") != std::string::npos || text.find("passphrase") != std::string::npos ||
                 text.find("verification code") != std::string::npos)) {
        return LoginLine::Prompt;
    }
    // Host key confirmation: "Are you sure you want to continue connecting (yes/no/[fingerprint])?"
    if (text.find("(yes/no") != std::string::npos) return LoginLine::Prompt;
    return LoginLine::Nothing;
}

// The last few non-empty lines of the grid's text, last first.
std::vector<std::string> last_lines(const grid::GridHandler& grid, std::size_t count) {
    std::vector<std::string> lines;
    const std::uint64_t total = grid.total_rows();
    for (std::uint64_t r = total; r > 0 && lines.size() < count; --r) {
        auto text = grid.row_text(r - 1, 0, grid.columns() ? grid.columns() - 1 : 0, r == total, {});
        if (text && text->find_first_not_of(" \t\r\n") != std::string::npos) lines.push_back(std::move(*text));
    }
    return lines;
}

}  // namespace

void TerminalModel::start_ssh_login_watch() {
    ssh_login_watch_ = SshLoginWatch{hooks_ ? hooks_->active_block_command() : std::string{}, 0};
}

void TerminalModel::check_ssh_login(bool user_typed) {
    if (!ssh_login_watch_ || ssh_login_watch_->state == 2 || !hooks_) return;
    if (hooks_->active_block_command() != ssh_login_watch_->command) return;
    LoginLine seen = LoginLine::Nothing;
    for (const auto& line : last_lines(hooks_->receiving_grid(), 3)) {
        seen = classify(line);
        if (seen != LoginLine::Nothing) break;
    }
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
