// Whether the command input guesses, as the user types, if the text is a shell command or a
// request for the agent.
#pragma once

namespace kivo::ai {

// On when the AgentMode feature is enabled, the settings turn AI and its autodetection on, and
// the user has not locked the input to one type.
bool is_autodetection_active(bool any_ai_enabled, bool autodetection_enabled, bool input_type_locked);

}  // namespace kivo::ai
