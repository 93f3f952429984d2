/*
 * Starts the active block for a user command and records the command's source on it, just before
 * the bytes go to the shell. Agent and program commands leave their metadata on the block, while a
 * shared-session command is started through the model instead of the list. Whatever the source,
 * in-band output collection ends last.
 */
#include "terminal/writeable_pty/command_source.h"

#include "fatal.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/terminal_model.h"

namespace kivo::terminal::writeable_pty {

void start_user_command_block(model::TerminalModel& model, model::blocks::BlockList& list,
                              const CommandExecutionSource& source) {
  if (list.blocks().empty()) kivo::fatal("Blocklist should not be empty");
  // The active block is the last one in the list, hence the check for an empty list above.
  model::block::Block& active = *list.block_at_mut(list.blocks().size() - 1);
  if (const auto* ai = std::get_if<command_source::Ai>(&source)) {
    list.cache_prompt_and_start_active_block();
    active.ai_metadata = ai->metadata;
  } else if (const auto* shared = std::get_if<command_source::SharedSession>(&source)) {
    // The model snapshots the block itself and tells the session's viewers.
    model.send_command_execution_started(shared->participant_id);
  } else if (const auto* program = std::get_if<command_source::Program>(&source)) {
    list.cache_prompt_and_start_active_block();
    active.command_origin = program->origin;
  } else {
    // Typed and prompt-picked commands come here: they start the block but record nothing more.
    list.cache_prompt_and_start_active_block();
  }
  model.end_in_band_command_output(false);
}

}  // namespace kivo::terminal::writeable_pty
