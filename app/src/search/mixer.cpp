/*
 * Turns a filter kind into the fixed text shown for it; the views point at string literals, so
 * they stay valid for the whole run.
 */
#include "search/mixer.h"

namespace kivo::search {

std::string_view filter_name(FilterKind kind) {
  switch (kind) {
    case FilterKind::History: return "history";
    case FilterKind::Workflows: return "workflows";
    case FilterKind::Prompts: return "prompts";
    case FilterKind::Notebooks: return "notebooks";
    case FilterKind::AiCommandSuggestions: return "AI command suggestions";
    case FilterKind::Actions: return "actions";
    case FilterKind::Sessions: return "sessions";
    case FilterKind::LaunchConfigurations: return "launch configurations";
    case FilterKind::KivoDrive: return "Kivo Drive";
    case FilterKind::EnvironmentVariables: return "environment variables";
    case FilterKind::AgentModeHistory: return "Agent Mode history";
  }
  // Reached only by a value outside the enumerators, such as an integer above 10 cast to the type.
  return "";
}

}  // namespace kivo::search
