// The escape-sequence processor of one output byte stream.
//
// Turns raw shell output into Handler operations: a VtParser feeds the Performer, which decodes
// control functions. Around the parser the processor holds synchronized output (mode 2026: raw
// bytes are held and replayed when the update ends), the collected DCS/APC strings, tmux
// control mode, and the character printed last (for REP).
//
// Instances: the live model (replies to the PTY), the silent model of a shared-session viewer,
// and the block-list and grid replays (replies dropped). What differs between them lives in the
// handler's overrides (after_bytes_processed, end_synchronized_update, handle_tmux_event).
//
// Contract: not thread-safe; one thread drives it, holding the terminal model's lock when the
// handler is the model. advance() never fails. Every collected string has a size cap; a longer
// string is dropped whole and logged.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/model/ansi/handler.h"
#include "terminal/model/ansi/vt_parser.h"

namespace kivo::terminal::model::tmux {
class ControlMode;
}

namespace kivo::terminal::model::ansi {

class Processor {
public:
    // Capacity reserved when an update opens, and the length at which it is flushed.
    static constexpr std::size_t kSyncBufferSize = 2'097'152;
    // How long the event loop lets an update stay open after its last start.
    static constexpr std::chrono::milliseconds kSyncTimeout{150};
    // Hook payloads carry the environment of a shell (hex doubles it); 4 MiB is ample.
    static constexpr std::size_t kMaxDcsBytes = 4 * 1024 * 1024;
    // A kitty chunk is at most 4096 bytes by protocol, but unchunked direct transmissions are
    // allowed; 8 MiB matches the OSC cap.
    static constexpr std::size_t kMaxApcBytes = 8 * 1024 * 1024;

    Processor();
    ~Processor();
    Processor(Processor&&) noexcept;
    Processor& operator=(Processor&&) noexcept;

    void advance(Handler& handler, std::string_view bytes, ReplyWriter& writer);
    // Bytes for a grid or the block list alone; session operations in them are dropped. Inline,
    // so the escape-sequence loop's own unit stays as the live model's path needs it.
    void advance(GridOperations& target, std::string_view bytes, ReplyWriter& writer) {
        GridOnlyHandler handler(target);
        advance(static_cast<Handler&>(handler), bytes, writer);
    }

    // Opens or refreshes a synchronized update.
    void start_sync();
    // Closes the open update, if any: replays the held bytes and tells the handler. For the
    // event loop's timeout.
    void stop_sync(Handler& handler, ReplyWriter& writer);
    bool is_sync_active() const { return sync_buffer_.has_value(); }
    std::chrono::steady_clock::time_point sync_started() const { return sync_started_; }
    std::size_t sync_bytes_buffered() const { return sync_buffer_ ? sync_buffer_->size() : 0; }

    std::optional<char32_t> preceding_char() const {
        return preceding_char_ != kNoPrecedingChar ? std::optional(preceding_char_) : std::nullopt;
    }
    bool in_tmux_control_mode() const { return tmux_ != nullptr; }

    // The primary pane's output in tmux control mode: parsed like ordinary output, but reported
    // to after_bytes_processed by the outer processor, not here.
    void feed_nested(Handler& handler, std::string_view bytes, ReplyWriter& writer);

private:
    friend class Performer;

    // Runs ordinary output until the bytes end or tmux control mode starts; returns the number
    // of bytes consumed.
    std::size_t run_ordinary(Handler& handler, std::string_view bytes, ReplyWriter& writer, std::size_t padding = 0);
    // Appends to the open update; returns bytes consumed (stops after closing the update).
    std::size_t feed_sync(Handler& handler, std::string_view bytes, ReplyWriter& writer);
    void close_sync(Handler& handler, ReplyWriter& writer);
    // `padding`: bytes of kPaddingByte that follow `bytes` in memory (see VtParser::advance).
    void advance_impl(Handler& handler, std::string_view bytes, ReplyWriter& writer, bool report,
                      std::size_t padding = 0);

    VtParser parser_;
    std::string dcs_data_;
    bool dcs_overflow_ = false;
    std::uint8_t dcs_final_ = 0;
    std::string apc_data_;
    bool apc_overflow_ = false;
    enum class StringKind : std::uint8_t { None, Sos, Pm, Apc };
    StringKind string_kind_ = StringKind::None;
    std::optional<std::string> sync_buffer_;
    std::string spare_sync_buffer_;
    std::chrono::steady_clock::time_point sync_started_{};
    // The character printed last; NUL, which is never printed, for none. One store per run of text.
    static constexpr char32_t kNoPrecedingChar = 0;
    char32_t preceding_char_ = kNoPrecedingChar;
    // Where the dispatcher gathers the attributes of one SGR sequence.
    std::array<Attr, kMaxParams> sgr_attrs_{};
    std::unique_ptr<tmux::ControlMode> tmux_;
    bool interrupted_ = false;
};

}  // namespace kivo::terminal::model::ansi
