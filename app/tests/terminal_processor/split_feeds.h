// Feeds one byte stream to a fresh processor in pieces, to check that where a read ends never
// changes what the handler is told; and the small random source the stream generators share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "recording_handler.h"
#include "terminal/model/ansi/processor.h"

namespace kivo::terminal::model::ansi::testing {

using Calls = std::vector<std::string>;

inline Calls calls_in_chunks(std::string_view bytes, std::size_t chunk) {
    Processor processor;
    RecordingHandler handler;
    DiscardingReplyWriter writer;
    for (std::size_t i = 0; i < bytes.size(); i += chunk) processor.advance(handler, bytes.substr(i, chunk), writer);
    return handler.calls;
}

inline Calls calls_split(std::string_view bytes, std::size_t at) {
    Processor processor;
    RecordingHandler handler;
    DiscardingReplyWriter writer;
    processor.advance(handler, bytes.substr(0, at), writer);
    processor.advance(handler, bytes.substr(at), writer);
    return handler.calls;
}

// A linear congruential source: the same streams on every machine.
struct Rng {
    std::uint32_t state;
    std::uint32_t operator()(std::uint32_t n) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % n;
    }
};

}  // namespace kivo::terminal::model::ansi::testing
