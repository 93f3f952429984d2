/*
 * Keeps the text of the latest AgentText event; one that carries none clears it.
 */
#include "ai/blocklist_action_model.h"

namespace kivo::ai {

void BlocklistAIActionModel::on_terminal_event(const terminal::model::TerminalEvent& event) {
  if (const auto* text = std::get_if<terminal::model::terminal_event::AgentText>(&event)) agent_text_ = text->text;
}

}  // namespace kivo::ai
