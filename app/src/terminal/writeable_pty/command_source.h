// Where a command run through the PTY controller came from, and what the active block keeps of
// it when the command is written.
#pragma once

#include <string>
#include <variant>

#include "terminal/model/block/block.h"

namespace kivo::terminal::model {
class TerminalModel;
namespace blocks {
class BlockList;
}
}  // namespace kivo::terminal::model

namespace kivo::terminal::writeable_pty {

namespace command_source {
// A command the AI agent runs: the block keeps the action and conversation it belongs to.
struct Ai {
  model::block::AiMetadata metadata;
};
// A command a shared-session participant asked for.
struct SharedSession {
  std::string participant_id;
  std::string block_id;
};
// A command the program runs on the user's behalf, with the text it shows for it.
struct Program {
  model::block::CommandOrigin origin;
};
// Typed by the user in the input.
struct User {};
// Picked in the prompt (a git branch to check out).
struct Prompt {};
}  // namespace command_source

using CommandExecutionSource = std::variant<command_source::Ai, command_source::SharedSession,
                                            command_source::Program, command_source::User, command_source::Prompt>;

// Under the terminal lock, just before a user command reaches the shell: records the source on
// the active block, snapshots the block's prompt and starts its output, and ends any in-band
// output still being collected. An empty block list is a fault.
void start_user_command_block(model::TerminalModel& model, model::blocks::BlockList& list,
                              const CommandExecutionSource& source);

}  // namespace kivo::terminal::writeable_pty
