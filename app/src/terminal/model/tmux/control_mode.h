// The session side of tmux control mode inside the processor.
//
// Holds the line parser, a nested processor for the primary pane's output (so its escape
// sequences survive being split across %output lines and chunks), the window-to-pane table and
// the routing of pane output: held per pane until tmux names the primary pane, then the primary
// pane to the handler and every other pane to the model (background commands).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "terminal/model/ansi/handler.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/tmux/parser.h"

namespace kivo::terminal::model::tmux {

struct PrimaryWindowPane {
    std::uint32_t window = 0;
    std::uint32_t pane = 0;
    bool operator==(const PrimaryWindowPane&) const = default;
};
struct BackgroundWindow {
    std::uint32_t window = 0;
    std::uint32_t pane = 0;
    bool operator==(const BackgroundWindow&) const = default;
};
using ResponseLine = std::variant<PrimaryWindowPane, BackgroundWindow>;

// "primary window pane: @<w> %<p>" or "background window: @<w> %<p>", the whole line.
std::optional<ResponseLine> parse_response_line(std::string_view line);

class ControlMode {
public:
    // Output held per pane until tmux names the primary pane; past this a pane's held bytes are
    // dropped (and logged) rather than growing without bound.
    static constexpr std::size_t kMaxPendingPaneBytes = 4 * 1024 * 1024;

    // One chunk's worth of control-mode handling.
    struct Segment {
        std::size_t consumed = 0;
        bool stop = false;   // control mode ends after the consumed bytes
        bool reset = false;  // ... and the processor starts afresh with the last consumed byte
        std::string primary_bytes;
    };

    ControlMode();
    ~ControlMode();

    Segment advance(ansi::Handler& handler, std::string_view bytes, ansi::ReplyWriter& writer);

private:
    class Performer;

    ControlModeParser parser_;
    std::unique_ptr<ansi::Processor> nested_;
    std::unordered_map<std::uint32_t, std::uint32_t> windows_;
    std::optional<std::uint32_t> primary_;
    std::unordered_map<std::uint32_t, std::string> pending_;
};

}  // namespace kivo::terminal::model::tmux
