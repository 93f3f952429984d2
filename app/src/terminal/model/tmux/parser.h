// Line parser of tmux control mode: one byte at a time, no look-ahead.
//
// Recognises "%begin" ... "%end"/"%error" response blocks, "%output %<pane> <octal-escaped
// data>", "%window-close @<n>" (and the unlinked form) and "%exit"; other notifications are
// skipped. Grammar violations are reported as ParseError messages; the parser never logs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kivo::terminal::model::tmux {

struct CommandResponse {
    std::vector<std::string> lines;
    bool is_error = false;
};
struct WindowClose {
    std::uint32_t window = 0;
};
struct Exit {};
struct ParseError {
    std::string_view message;
    std::uint8_t byte = 0;
};
using ControlModeMessage = std::variant<CommandResponse, WindowClose, Exit, ParseError>;

// What the parser hands its findings to.
class ControlModeSink {
public:
    virtual ~ControlModeSink() = default;
    virtual void output_byte(std::uint32_t pane, std::uint8_t byte) = 0;
    virtual void handle_message(ControlModeMessage message) = 0;
};

class ControlModeParser {
public:
    // A response block larger than this is dropped whole (and logged): tmux answers the
    // program's own short commands, so only a hostile or broken stream gets near it.
    static constexpr std::size_t kMaxResponseBytes = 1024 * 1024;

    void advance(ControlModeSink& sink, std::uint8_t byte);

private:
    enum class State : std::uint8_t {
        LineStart, Notification, ExitSeen, IgnoreLine, BeginSeen, InResponse, OutputPane, OutputData,
        WindowCloseId, SkipLine,
    };
    void error(ControlModeSink& sink, std::string_view message, std::uint8_t byte, bool skip_line = true);
    void end_word(ControlModeSink& sink, std::uint8_t byte);

    State state_ = State::LineStart;
    std::array<char, 23> word_{};
    std::uint8_t word_len_ = 0;
    bool overflow_ = false;
    bool digits_seen_ = false;
    std::uint32_t number_ = 0;
    bool in_escape_ = false;
    std::uint8_t escape_value_ = 0;
    std::uint8_t escape_digits_left_ = 0;
    std::string line_;
    std::vector<std::string> lines_;
    std::size_t response_bytes_ = 0;
    bool response_overflow_ = false;
};

}  // namespace kivo::terminal::model::tmux
