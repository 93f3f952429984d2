// The input's prompt line as the session's current prompt draws it: the prompt model is made
// with the input, takes each new prompt's context from the active block, hears of the typed
// text, and redraws the input when its chips change. UI thread only.
#pragma once

#include <optional>

#include "context_chips/current_prompt.h"
#include "context_chips/prompt_line.h"
#include "context_chips/prompt_snapshot.h"
#include "core/app_context.h"
#include "terminal/input/input.h"
#include "terminal/model/block/block.h"
#include "terminal/model/session/session_info.h"

namespace kivo::terminal::model {
class TerminalModel;
}
namespace kivo::terminal::model::blocks {
class BlockList;
}

namespace kivo::terminal::input {

using ChipPrompt = kivoui::core::ModelHandle<context_chips::CurrentPrompt>;

// Makes the session's current prompt and hands the input its line; the prompt follows the
// environment changes `sessions` announces.
ChipPrompt attach_chip_prompt(Input& input, kivoui::core::ViewContext& cx,
                              std::optional<kivoui::core::ModelHandle<model::session::Sessions>> sessions);

// The context of the prompt a block shows: its directory, what the shell reported, and its
// session from the bootstrapped session's record (or, without one, what the block knows).
context_chips::PromptContext prompt_context_of(const model::block::Block& block,
                                               const model::session::Session* record);

// A new prompt of the session: its context goes to the current prompt. Holds the model's lock
// only while it reads the active block.
void on_new_prompt(kivoui::core::AppContext& app, const ChipPrompt& prompt, model::TerminalModel& model,
                   const model::blocks::BlockList& list, const model::session::Session* record);

// The prompt as the block that runs a command keeps it.
std::optional<model::block::PromptSnapshot> chip_prompt_snapshot(const kivoui::core::AppContext& app,
                                                                 const ChipPrompt& prompt);

}  // namespace kivo::terminal::input
