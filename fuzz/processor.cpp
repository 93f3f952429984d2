// Arbitrary output through the processor into a full model (alternate screen and a grid as the
// block list), fed in chunks split where the input says, so sequences straddle reads.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "features/feature_flag.h"
#include "grid_invariants.h"
#include "terminal/event_listener.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/terminal_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kivo::terminal;
    static auto [listener, receivers] = make_event_listener();
    // Images too: kitty commands (direct data; files only as the input names them) and OSC 1337.
    static const bool images_on = [] {
        kivo_core::features::set_enabled(kivo_core::features::FeatureFlag::KittyImages, true);
        kivo_core::features::set_enabled(kivo_core::features::FeatureFlag::ITermImages, true);
        return true;
    }();
    (void)images_on;
    const model::grid::GridSize grid_size{24, 80, 8, 16};
    auto list = std::make_unique<model::grid::GridHandler>(grid_size, 200, [](model::grid::GridEvent) {}, false, false, true);
    const model::grid::GridHandler& grid = *list;
    model::TerminalModel terminal(listener, model::TerminalModelOptions{grid_size}, std::move(list), nullptr);
    model::ansi::Processor processor;
    model::ansi::CollectingReplyWriter writer;
    // The first byte picks the chunk length, so the fuzzer explores splits too.
    const std::size_t chunk = size ? 1 + data[0] % 64 : 1;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    while (!bytes.empty()) {
        const std::size_t n = bytes.size() < chunk ? bytes.size() : chunk;
        processor.advance(terminal, bytes.substr(0, n), writer);
        bytes.remove_prefix(n);
    }
    processor.stop_sync(terminal, writer);
    check_grid_invariants(grid);
    check_grid_invariants(terminal.alt_screen());
    // Keep the event queue from growing across runs.
    while (receivers.events.try_recv()) {
    }
    while (receivers.wakeups.try_recv()) {
    }
    return 0;
}
