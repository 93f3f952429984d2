#include "terminal/model/ansi/processor.h"

#include <algorithm>
#include <cstring>

#include "log.h"
#include "terminal/model/ansi/performer.h"
#include "terminal/model/tmux/control_mode.h"

namespace kivo::terminal::model::ansi {
namespace {

constexpr std::string_view kSyncStart = "\x1b[?2026h";
constexpr std::string_view kSyncEnd = "\x1b[?2026l";

std::span<const std::uint8_t> as_bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

void log_dropped_osc(std::size_t size) {
    static const auto logger = kivo::log::get("kivo::terminal::model::ansi");
    logger->warn("Dropped an OSC string longer than {} bytes ({} bytes held)", kMaxOscBytes, size);
}

Processor::Processor() = default;
Processor::~Processor() = default;
Processor::Processor(Processor&&) noexcept = default;
Processor& Processor::operator=(Processor&&) noexcept = default;

void Processor::advance(Handler& handler, std::string_view bytes, ReplyWriter& writer) {
    advance_impl(handler, bytes, writer, true);
}

void Processor::advance_impl(Handler& handler, std::string_view bytes, ReplyWriter& writer, bool report) {
    while (!bytes.empty()) {
        if (tmux_) {
            auto segment = tmux_->advance(handler, bytes, writer);
            handler.after_bytes_processed(segment.primary_bytes);
            std::size_t consumed = segment.consumed;
            if (segment.stop) {
                tmux_.reset();
                handler.handle_tmux_event(TmuxModelEvent::Ended);
                if (segment.reset) {
                    *this = Processor();
                    consumed -= 1;  // the byte that broke control mode is ordinary output
                }
            }
            bytes.remove_prefix(consumed);
            continue;
        }
        const std::size_t consumed = run_ordinary(handler, bytes, writer);
        // Held bytes were reported when they arrived; the replay reports nothing a second time.
        handler.after_bytes_processed(report ? bytes.substr(0, consumed) : std::string_view{});
        if (tmux_) handler.handle_tmux_event(TmuxModelEvent::Started);
        bytes.remove_prefix(consumed);
    }
}

std::size_t Processor::run_ordinary(Handler& handler, std::string_view bytes, ReplyWriter& writer) {
    std::size_t done = 0;
    while (done < bytes.size() && !tmux_) {
        const std::string_view rest = bytes.substr(done);
        if (sync_buffer_) {
            done += feed_sync(handler, rest, writer);
            continue;
        }
        interrupted_ = false;
        Performer performer(*this, handler, writer);
        done += parser_.advance(performer, as_bytes(rest));
        interrupted_ = false;
    }
    return done;
}

std::size_t Processor::feed_sync(Handler& handler, std::string_view bytes, ReplyWriter& writer) {
    std::string& buffer = *sync_buffer_;
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Only a byte that ends one of the two sequences can complete a match; copy up to it.
        const std::size_t room = kSyncBufferSize > buffer.size() ? kSyncBufferSize - buffer.size() : 1;
        const std::size_t limit = std::min(bytes.size(), i + room);
        std::size_t j = i;
        while (j < limit && bytes[j] != 'h' && bytes[j] != 'l') ++j;
        const bool at_final = j < limit;
        const std::size_t end = at_final ? j + 1 : limit;
        buffer.append(bytes.data() + i, end - i);
        i = end;
        const std::string_view tail = buffer.size() >= 8 ? std::string_view(buffer).substr(buffer.size() - 8) : "";
        if (at_final && tail == kSyncEnd) {
            buffer.resize(buffer.size() - 8);
            close_sync(handler, writer);
            return i;
        }
        if (at_final && tail == kSyncStart) {
            buffer.resize(buffer.size() - 8);
            start_sync();
            continue;
        }
        if (buffer.size() >= kSyncBufferSize) {
            close_sync(handler, writer);
            return i;
        }
    }
    return i;
}

void Processor::feed_nested(Handler& handler, std::string_view bytes, ReplyWriter& writer) {
    while (!bytes.empty()) bytes.remove_prefix(run_ordinary(handler, bytes, writer));
}

void Processor::start_sync() {
    if (!sync_buffer_) {
        sync_buffer_.emplace(std::move(spare_sync_buffer_));
        sync_buffer_->clear();
        sync_buffer_->reserve(kSyncBufferSize);
    }
    sync_started_ = std::chrono::steady_clock::now();
}

void Processor::close_sync(Handler& handler, ReplyWriter& writer) {
    if (!sync_buffer_) return;
    std::string held = std::move(*sync_buffer_);
    sync_buffer_.reset();
    advance_impl(handler, held, writer, false);
    handler.end_synchronized_update();
    // Keep the reserved capacity for the next update: a redraw loop opens one per frame, and a
    // fresh 2 MiB reservation each time costs an mmap and page faults.
    held.clear();
    if (held.capacity() <= kSyncBufferSize) spare_sync_buffer_ = std::move(held);
}

void Processor::stop_sync(Handler& handler, ReplyWriter& writer) {
    if (!sync_buffer_) return;
    close_sync(handler, writer);
}

}  // namespace kivo::terminal::model::ansi
