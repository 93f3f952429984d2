#include "terminal/model/ansi/processor.h"

#include <algorithm>
#include <cstring>

#include "log.h"
#include "terminal/model/ansi/performer.h"
#include "terminal/model/tmux/control_mode.h"

namespace kivo::terminal::model::ansi {
namespace {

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

void Processor::advance_impl(Handler& handler, std::string_view bytes, ReplyWriter& writer, bool report,
                             std::size_t padding) {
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
        const std::size_t consumed = run_ordinary(handler, bytes, writer, padding);
        // Held bytes were reported when they arrived; the replay reports nothing a second time.
        handler.after_bytes_processed(report ? bytes.substr(0, consumed) : std::string_view{});
        if (tmux_) handler.handle_tmux_event(TmuxModelEvent::Started);
        bytes.remove_prefix(consumed);
    }
}

std::size_t Processor::run_ordinary(Handler& handler, std::string_view bytes, ReplyWriter& writer, std::size_t padding) {
    std::size_t done = 0;
    while (done < bytes.size() && !tmux_) {
        const std::string_view rest = bytes.substr(done);
        if (sync_buffer_) {
            done += feed_sync(handler, rest, writer);
            continue;
        }
        interrupted_ = false;
        Performer performer(*this, handler, writer);
        done += parser_.advance(performer, as_bytes(rest), padding);
        interrupted_ = false;
    }
    return done;
}

namespace {

constexpr std::string_view kSyncPrefix = "\x1b[?2026";

bool is_sync_final(char c) { return c == 'h' || c == 'l'; }

// window.find(kSyncPrefix, from), led by its "?": held redraws have an ESC every few bytes but
// hardly ever a "?", and memchr passes over the bytes between far faster than a compare per ESC.
std::size_t find_sync_prefix(std::string_view window, std::size_t from) {
    constexpr std::size_t kMarkAt = 2;  // "?" in kSyncPrefix
    const char* const begin = window.data();
    const char* const end = begin + window.size();
    for (const char* at = begin + std::min(window.size(), from + kMarkAt); at < end;) {
        const auto* mark = static_cast<const char*>(std::memchr(at, '?', static_cast<std::size_t>(end - at)));
        if (mark == nullptr) break;
        const auto start = static_cast<std::size_t>(mark - begin) - kMarkAt;
        if (window.substr(start, kSyncPrefix.size()) == kSyncPrefix) return start;
        at = mark + 1;
    }
    return std::string_view::npos;
}

// Where the first sync start or end that finishes inside bytes[from, limit) ends (one past its
// final byte), counting a sequence begun in `held`'s last bytes; npos when none does.
std::size_t next_sync_end(std::string_view held, std::string_view bytes, std::size_t from, std::size_t limit) {
    const std::size_t tail = std::min<std::size_t>(7, held.size());
    if (tail != 0) {
        std::string probe(held.substr(held.size() - tail));
        probe.append(bytes.substr(from, std::min<std::size_t>(8, limit - from)));
        for (std::size_t p = 0; p < tail && p + 8 <= probe.size(); ++p) {
            if (probe.compare(p, 7, kSyncPrefix) == 0 && is_sync_final(probe[p + 7])) return from + p + 8 - tail;
        }
    }
    const std::string_view window = bytes.substr(0, limit);
    for (std::size_t at = find_sync_prefix(window, from); at != std::string_view::npos && at + 8 <= limit;
         at = find_sync_prefix(window, at + 1)) {
        if (is_sync_final(window[at + 7])) return at + 8;
    }
    return std::string_view::npos;
}

}  // namespace

std::size_t Processor::feed_sync(Handler& handler, std::string_view bytes, ReplyWriter& writer) {
    std::string& buffer = *sync_buffer_;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t room = kSyncBufferSize > buffer.size() ? kSyncBufferSize - buffer.size() : 1;
        const std::size_t limit = std::min(bytes.size(), i + room);
        const std::size_t found = next_sync_end(buffer, bytes, i, limit);
        const std::size_t end = found == std::string_view::npos ? limit : found;
        buffer.append(bytes.data() + i, end - i);
        i = end;
        if (found != std::string_view::npos) {
            const bool ends = buffer.back() == 'l';
            buffer.resize(buffer.size() - 8);
            if (ends) {
                close_sync(handler, writer);
                return i;
            }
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
        sync_buffer_->reserve(kSyncBufferSize + kScanReadable);
    }
    sync_started_ = std::chrono::steady_clock::now();
}

void Processor::close_sync(Handler& handler, ReplyWriter& writer) {
    if (!sync_buffer_) return;
    std::string held = std::move(*sync_buffer_);
    sync_buffer_.reset();
    // Padded, so the parser's fast scan runs to the held bytes' end.
    const std::size_t size = held.size();
    held.append(kScanReadable, static_cast<char>(kPaddingByte));
    advance_impl(handler, std::string_view(held).substr(0, size), writer, false, kScanReadable);
    handler.end_synchronized_update();
    // Keep the reserved capacity for the next update: a redraw loop opens one per frame, and a
    // fresh 2 MiB reservation each time costs an mmap and page faults.
    held.clear();
    if (held.capacity() <= kSyncBufferSize + kScanReadable) spare_sync_buffer_ = std::move(held);
}

void Processor::stop_sync(Handler& handler, ReplyWriter& writer) {
    if (!sync_buffer_) return;
    close_sync(handler, writer);
}

}  // namespace kivo::terminal::model::ansi
