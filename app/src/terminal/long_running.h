// The one rule for "a command is running long enough that the program, not the input box, owns
// the keyboard": a running block whose start lies at least 50 ms back. Commands that finish
// sooner never take the keyboard away from the input box.
#pragma once

#include <chrono>

#include "terminal/model/block/block.h"

namespace kivo::terminal {

// Called with the model's lock held. A running block latches the mark the first time the test
// holds; a static block counts as running until its output is finished.
bool is_long_running(const model::block::Block& block, std::chrono::steady_clock::time_point now);

}  // namespace kivo::terminal
