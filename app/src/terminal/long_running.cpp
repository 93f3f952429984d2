/*
 * Decides whether keys go to the running command: command_owns_keys first rules out a shell that
 * is still starting, then applies the timing test to the active block, which may mark that block.
 */
#include "terminal/long_running.h"

#include "terminal/model/terminal_model.h"
#include "terminal/rich_content_position.h"

namespace kivo::terminal {

using model::block::BlockState;

bool is_long_running(const model::block::Block& block, std::chrono::steady_clock::time_point now) {
  const LastBlockFacts facts = last_block_facts(block, now);
  switch (facts.state) {
    case BlockState::BeforeExecution:
    case BlockState::Executing:
      // Checked before the time, so a latched block stays long-running even when running_for is
      // absent.
      if (block.long_running()) return true;
      if (!facts.running_for || *facts.running_for < long_running_threshold) return false;
      block.latch_long_running();
      return true;
    case BlockState::Static: return !facts.static_output_flag;
    default: return false;
  }
}

bool shell_starting(const model::TerminalModel& model, const model::blocks::BlockList& block_list) {
  switch (block_list.bootstrap_stage()) {
    // Until the first prompt after the script, a shell of our own is still in its hidden blocks.
    case model::BootstrapStage::KivoInput:
    // Without a shell spawned here, these stages already count as started.
    case model::BootstrapStage::Bootstrapped: return model.spawned_shell().has_value();
    case model::BootstrapStage::ScriptExecution: return true;
    default: return false;
  }
}

bool command_owns_keys(const model::TerminalModel& model, const model::blocks::BlockList& block_list,
                       std::chrono::steady_clock::time_point now) {
  // While the shell starts, the short circuit also keeps this call from latching the block.
  return !shell_starting(model, block_list) && is_long_running(block_list.active_block(), now);
}

}  // namespace kivo::terminal
