// Decoded text runs against the byte-by-byte UTF-8 path on arbitrary output: fed whole, split
// where the input says, and one byte at a time (every character then goes the byte path), the
// processor must make the same handler calls and the grid hold the same cells.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "features/feature_flag.h"
#include "grid_invariants.h"
#include "recording_handler.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/grid/grid_handler.h"

namespace {

namespace ansi = kivo::terminal::model::ansi;
namespace grid = kivo::terminal::model::grid;

std::vector<std::string> calls_of(std::string_view bytes, std::size_t split, bool bytewise) {
    ansi::Processor processor;
    ansi::testing::RecordingHandler handler;
    ansi::DiscardingReplyWriter writer;
    if (bytewise) {
        for (std::size_t i = 0; i < bytes.size(); ++i) processor.advance(handler, bytes.substr(i, 1), writer);
    } else {
        processor.advance(handler, bytes.substr(0, split), writer);
        processor.advance(handler, bytes.substr(split), writer);
    }
    processor.stop_sync(handler, writer);
    return handler.calls;
}

void same_grid(const grid::GridHandler& a, const grid::GridHandler& b) {
    const grid::Storage& x = a.storage();
    const grid::Storage& y = b.storage();
    if (x.len() != y.len()) __builtin_trap();
    for (std::uint64_t g = 0; g < x.len(); ++g) {
        if (!(x.row(g) == y.row(g))) __builtin_trap();
    }
    if (a.cursor().point.line != b.cursor().point.line || a.cursor().point.col != b.cursor().point.col ||
        a.cursor().input_needs_wrap != b.cursor().input_needs_wrap) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static const bool flat_off = [] {
        kivo_core::features::set_enabled(kivo_core::features::FeatureFlag::FlatStorage, false);
        return true;
    }();
    (void)flat_off;
    // The first byte picks the grid's width (narrow ones end rows often), the second a split.
    const std::uint64_t columns = 1 + data[0] % 24;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::size_t split = bytes.empty() ? 0 : data[1] % (bytes.size() + 1);

    const auto bytewise_calls = calls_of(bytes, 0, true);
    if (calls_of(bytes, split, false) != bytewise_calls) __builtin_trap();

    const grid::GridSize grid_size{5, columns, 8, 16};
    grid::GridHandler whole(grid_size, 20, {}, false, false, false);
    grid::GridHandler bytewise(grid_size, 20, {}, false, false, false);
    ansi::Processor whole_processor, bytewise_processor;
    ansi::DiscardingReplyWriter writer;
    whole_processor.advance(static_cast<ansi::GridOperations&>(whole), bytes, writer);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytewise_processor.advance(static_cast<ansi::GridOperations&>(bytewise), bytes.substr(i, 1), writer);
    }
    same_grid(whole, bytewise);
    check_grid_invariants(whole);
    check_grid_invariants(bytewise);
    return 0;
}
