// The one rule for "a command is running long enough that the program, not the input box, owns
// the keyboard": a running block whose start lies at least 50 ms back. Commands that finish
// sooner never take the keyboard away from the input box.
#pragma once

#include <chrono>

#include "terminal/model/block/block.h"
#include "terminal/model/blocks/block_list.h"

namespace kivo::terminal::model {
class TerminalModel;
}  // namespace kivo::terminal::model

namespace kivo::terminal {

// Called with the model's lock held. A running block latches the mark the first time the test
// holds; a static block counts as running until its output is finished.
bool is_long_running(const model::block::Block& block, std::chrono::steady_clock::time_point now);
// A shell started with the integration script has not finished it: its blocks are not shown, and
// keys typed then are the user's first command, for the input, never the script's input.
bool shell_starting(const model::TerminalModel& model, const model::blocks::BlockList& block_list);
// `is_long_running` for the session's active block, never while the shell starts.
bool command_owns_keys(const model::TerminalModel& model, const model::blocks::BlockList& block_list,
                       std::chrono::steady_clock::time_point now);

}  // namespace kivo::terminal
