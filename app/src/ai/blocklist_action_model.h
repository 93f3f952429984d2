// The agent action model's view of a session's terminal events: it keeps a copy of the optional
// text that one event kind carries and ignores every other event.
#pragma once

#include <optional>
#include <string>

#include "core/app_context.h"
#include "terminal/model/terminal_model_events.h"

namespace kivo::ai {

class BlocklistAIActionModel {
 public:
  // `terminal_events` is the model that emits the session's `TerminalEvent`s.
  template <class Emitter>
  static BlocklistAIActionModel create(const kivoui::core::ModelHandle<Emitter>& terminal_events,
                                       kivoui::core::ModelContext<BlocklistAIActionModel>& cx) {
    cx.template subscribe<terminal::model::TerminalEvent>(
        terminal_events, [](BlocklistAIActionModel& model, const terminal::model::TerminalEvent& event,
                            kivoui::core::ModelContext<BlocklistAIActionModel>&) { model.on_terminal_event(event); });
    return BlocklistAIActionModel{};
  }

  const std::optional<std::string>& agent_text() const { return agent_text_; }

 private:
  void on_terminal_event(const terminal::model::TerminalEvent& event);

  std::optional<std::string> agent_text_;
};

}  // namespace kivo::ai
