/*
 * Runs a chunk of terminal bytes through the control-mode line parser and routes what it reports
 * through a Performer built for that call. Until a response line names the primary pane, output
 * waits per pane in pending_. From then on the primary pane's bytes go through the nested
 * processor and other panes' bytes go straight to the handler. The parser, nested processor and
 * pane tables live as long as the ControlMode, so a line may span chunks, while the returned
 * Segment describes one chunk only.
 */
#include "terminal/model/tmux/control_mode.h"

#include <re2/re2.h>

#include "log.h"

namespace kivo::terminal::model::tmux {
namespace {

// Expects digits only, which the patterns below ensure. Testing the range after each digit also
// keeps the 64-bit sum from overflowing on long input: 4294967295 is accepted, 4294967296 gives
// nullopt.
std::optional<std::uint32_t> to_u32(std::string_view digits) {
    std::uint64_t v = 0;
    for (const char c : digits) {
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        if (v > UINT32_MAX) return std::nullopt;  // too long for a tmux id: ignore the line
    }
    return static_cast<std::uint32_t>(v);
}

}  // namespace

std::optional<ResponseLine> parse_response_line(std::string_view line) {
    // Both patterns are compiled once, on the first call. Latin1 makes RE2 match single bytes, so
    // a line that is not valid UTF-8 is simply compared.
    static const RE2 background("background window: @([[:digit:]]+) %([[:digit:]]+)", RE2::Latin1);
    static const RE2 primary("primary window pane: @([[:digit:]]+) %([[:digit:]]+)", RE2::Latin1);
    std::string window, pane;
    if (RE2::FullMatch(line, background, &window, &pane)) {
        const auto w = to_u32(window), p = to_u32(pane);
        if (w && p) return BackgroundWindow{*w, *p};
        return std::nullopt;
    }
    if (RE2::FullMatch(line, primary, &window, &pane)) {
        const auto w = to_u32(window), p = to_u32(pane);
        if (w && p) return PrimaryWindowPane{*w, *p};
    }
    return std::nullopt;
}

class ControlMode::Performer final : public ControlModeSink {
public:
    Performer(ControlMode& state, ansi::Handler& handler, ansi::ReplyWriter& writer, Segment& segment)
        : state_(state), handler_(handler), writer_(writer), segment_(segment) {}

    void output_byte(std::uint32_t pane, std::uint8_t byte) override {
        if (!state_.primary_) {
            std::string& held = state_.pending_[pane];
            // The limit applies to each pane separately. The byte that finds the buffer full
            // becomes the first of the emptied one, so the newest output is what survives.
            if (held.size() >= kMaxPendingPaneBytes) [[unlikely]] {
                kivo::log::get("kivo::terminal::model::ansi")
                    ->warn("Dropped {} bytes held for tmux pane {} before the primary pane was known", held.size(), pane);
                held.clear();
            }
            held.push_back(static_cast<char>(byte));
        } else if (pane == *state_.primary_) {
            segment_.primary_bytes.push_back(static_cast<char>(byte));
            feed_primary(std::string_view(reinterpret_cast<const char*>(&byte), 1));
        } else {
            handler_.tmux_background_pane_byte(pane, byte);
        }
    }

    void handle_message(ControlModeMessage message) override {
        if (auto* response = std::get_if<CommandResponse>(&message)) {
            if (response->is_error) return;
            for (const auto& line : response->lines) handle_response_line(line);
        } else if (std::holds_alternative<Exit>(message)) {
            segment_.stop = true;
        } else if (std::holds_alternative<ParseError>(message)) {
            segment_.stop = true;
            segment_.reset = true;
        }
    }

private:
    void feed_primary(std::string_view bytes) { state_.nested_->feed_nested(handler_, bytes, writer_); }

    void handle_response_line(const std::string& line) {
        const auto parsed = parse_response_line(line);
        if (!parsed) return;
        if (const auto* background = std::get_if<BackgroundWindow>(&*parsed)) {
            state_.windows_[background->window] = background->pane;
            return;
        }
        const auto& primary = std::get<PrimaryWindowPane>(*parsed);
        state_.windows_[primary.window] = primary.pane;
        // Must be read before primary_ is assigned, because only the first announcement replays
        // the held output.
        const bool was_pending = !state_.primary_;
        state_.primary_ = primary.pane;
        if (!was_pending) {
            kivo::log::get("kivo::terminal::model::ansi")
                ->error("Received primary pane initialization message after primary pane was already initialized!");
            return;
        }
        // The handler learns which pane is primary before it gets any of the held output.
        handler_.tmux_primary_pane_ready(primary.window, primary.pane);
        auto held = std::move(state_.pending_);
        state_.pending_.clear();
        for (auto& [pane, bytes] : held) {
            if (pane == primary.pane) {
                feed_primary(bytes);
                // Held bytes were never added to primary_bytes, so the handler is told about them
                // here.
                handler_.after_bytes_processed(bytes);
            } else {
                for (const char c : bytes) handler_.tmux_background_pane_byte(pane, static_cast<std::uint8_t>(c));
            }
        }
    }

    ControlMode& state_;
    ansi::Handler& handler_;
    ansi::ReplyWriter& writer_;
    Segment& segment_;
};

ControlMode::ControlMode() : nested_(std::make_unique<ansi::Processor>()) {}
ControlMode::~ControlMode() = default;

ControlMode::Segment ControlMode::advance(ansi::Handler& handler, std::string_view bytes, ansi::ReplyWriter& writer) {
    Segment segment;
    Performer performer(*this, handler, writer, segment);
    while (segment.consumed < bytes.size() && !segment.stop) {
        parser_.advance(performer, static_cast<std::uint8_t>(bytes[segment.consumed]));
        // The byte that sets stop is counted too. From a line start, "%exit", a line feed and "ls"
        // give consumed 6, leaving "ls" to the caller.
        ++segment.consumed;
    }
    return segment;
}

}  // namespace kivo::terminal::model::tmux
