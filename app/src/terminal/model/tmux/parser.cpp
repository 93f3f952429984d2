/*
 * Decodes the control-mode stream with a state machine that takes one byte per call and keeps
 * everything it needs between calls in members. A line starts with "%" and a word; end_word picks
 * the state that reads the rest of that line, and a line feed leads back to LineStart. Pane output
 * leaves byte by byte through the sink as it is decoded, whereas a response block is collected and
 * delivered whole at its end line. Words it does not know are skipped to the end of their line.
 */
#include "terminal/model/tmux/parser.h"

#include "log.h"

namespace kivo::terminal::model::tmux {

// The state changes before the sink is called. ParseError keeps only a view of the message, so
// callers pass string literals. With skip_line false the state is left as it was.
void ControlModeParser::error(ControlModeSink& sink, std::string_view message, std::uint8_t byte, bool skip_line) {
    if (skip_line) state_ = State::SkipLine;
    sink.handle_message(ParseError{message, byte});
}

// Called with the space or line feed that ended the word, and hands that byte on to the state just
// chosen. Without this the line feed of a bare "%exit" would be lost and no Exit sent, and an
// unknown word without arguments would swallow the following line.
void ControlModeParser::end_word(ControlModeSink& sink, std::uint8_t byte) {
    const std::string_view word(word_.data(), word_len_);
    // The pane and window states share this flag and number_, so it is cleared before either
    // starts.
    digits_seen_ = false;
    if (overflow_) {
        state_ = State::IgnoreLine;  // cut at the buffer's size: never a known word
    } else if (word == "exit") {
        state_ = State::ExitSeen;
    } else if (word == "begin") {
        state_ = State::BeginSeen;
    } else if (word == "output") {
        state_ = State::OutputPane;
    } else if (word == "window-close" || word == "unlinked-window-close") {
        state_ = State::WindowCloseId;
    } else {
        state_ = State::IgnoreLine;
    }
    advance(sink, byte);
}

void ControlModeParser::advance(ControlModeSink& sink, std::uint8_t b) {
    // Raw carriage returns are dropped in every state, so lines may end in CR LF. One that belongs
    // to a pane's output gets through only as the escape \015.
    if (b == '\r') return;
    switch (state_) {
        case State::LineStart:
            if (b == '%') {
                word_len_ = 0;
                overflow_ = false;
                state_ = State::Notification;
            } else {
                error(sink, "Received non-% character at the beginning of a line", b);
            }
            return;
        case State::Notification:
            if (b == ' ' || b == '\n') return end_word(sink, b);
            // The longest known word, "unlinked-window-close", has 21 characters and fits the
            // 23-byte buffer.
            if (word_len_ < word_.size()) {
                word_[word_len_++] = static_cast<char>(b);
            } else {
                overflow_ = true;
            }
            return;
        case State::ExitSeen:
            if (b == '\n') {
                state_ = State::LineStart;
                sink.handle_message(Exit{});
            } else {
                error(sink, "Extraneous byte after %exit", b);
            }
            return;
        case State::IgnoreLine:
        case State::SkipLine:
            if (b == '\n') state_ = State::LineStart;
            return;
        case State::BeginSeen:
            // Whatever follows "%begin" on its line is skipped; the block's body starts after the
            // line feed.
            if (b == '\n') {
                line_.clear();
                lines_.clear();
                response_bytes_ = 0;
                response_overflow_ = false;
                state_ = State::InResponse;
            }
            return;
        case State::InResponse: {
            if (b != '\n') {
                // Line feeds are not counted, but the bytes of the closing line are.
                if (++response_bytes_ > kMaxResponseBytes) {
                    response_overflow_ = true;
                    lines_.clear();
                    if (line_.size() < 8) line_.push_back(static_cast<char>(b));  // keep room for "%end"/"%error"
                    return;
                }
                line_.push_back(static_cast<char>(b));
                return;
            }
            // After an overflow line_ still holds the first bytes of each line, so the closing
            // line is recognised and the parser leaves the block.
            const bool end = line_.starts_with("%end");
            const bool err = !end && line_.starts_with("%error");
            if ((end || err) && response_overflow_) {
                kivo::log::get("kivo::terminal::model::tmux")
                    ->warn("Dropped a tmux response larger than {} bytes", kMaxResponseBytes);
                state_ = State::LineStart;
                lines_.clear();
                line_.clear();
            } else if (end || err) {
                state_ = State::LineStart;
                sink.handle_message(CommandResponse{std::move(lines_), err});
                // A moved-from vector has unspecified contents, so it is reset before the next
                // block.
                lines_ = {};
                line_.clear();
            } else {
                if (!response_overflow_) lines_.push_back(std::move(line_));
                line_.clear();
            }
            return;
        }
        case State::OutputPane:
            if (!digits_seen_) {
                if (b == ' ') return;
                if (b == '%') {
                    digits_seen_ = true;
                    number_ = 0;
                    return;
                }
                return error(sink, "Unexpected character after %output", b, false);
            }
            if (b >= '0' && b <= '9') {
                number_ = number_ * 10u + static_cast<std::uint32_t>(b - '0');
            } else if (b == ' ') {
                in_escape_ = false;
                state_ = State::OutputData;
            } else {
                error(sink, "Non-digit character in %output pane number", b);
            }
            return;
        case State::OutputData:
            if (in_escape_) {
                if (b < '0' || b > '7') return error(sink, "Non-octal digit found in output escape sequence", b);
                --escape_digits_left_;
                // Digits arrive highest first and are shifted by 6, 3 and 0 bits: \033 gives 0,
                // then 24, then 27, the escape character.
                escape_value_ = static_cast<std::uint8_t>(escape_value_ | ((b - '0') << (3 * escape_digits_left_)));
                if (escape_digits_left_ == 0) {
                    in_escape_ = false;
                    sink.output_byte(number_, escape_value_);
                }
                return;
            }
            if (b == '\n') {
                state_ = State::LineStart;
            } else if (b == '\\') {
                in_escape_ = true;
                escape_value_ = 0;
                escape_digits_left_ = 3;
            } else if (b >= 0x20) {
                // Bytes from 0x80 up pass unchanged, so UTF-8 text needs no escapes.
                sink.output_byte(number_, b);
            } else {
                error(sink, "Unescaped character < ASCII 32 found in output", b);
            }
            return;
        case State::WindowCloseId:
            if (!digits_seen_) {
                if (b == ' ') return;
                if (b == '@') {
                    digits_seen_ = true;
                    number_ = 0;
                    return;
                }
                return error(sink, "Unexpected character after %window-close", b, false);
            }
            if (b >= '0' && b <= '9') {
                number_ = number_ * 10u + static_cast<std::uint32_t>(b - '0');
            } else if (b == '\n') {
                state_ = State::LineStart;
                sink.handle_message(WindowClose{number_});
            } else {
                error(sink, "Non-digit character in %window-close window number", b);
            }
            return;
    }
}

}  // namespace kivo::terminal::model::tmux
