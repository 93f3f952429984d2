#include "ai/terminal_agent_models.h"

namespace kivo::ai {

std::string agent_command_text(std::string_view command, bool powershell) {
  if (!powershell) return std::string(command);
  constexpr std::string_view blank = " \t\r\n\f\v";
  const std::size_t begin = command.find_first_not_of(blank);
  if (begin == std::string_view::npos) return {};
  const std::string_view trimmed = command.substr(begin, command.find_last_not_of(blank) - begin + 1);
  if (trimmed.find('\n') == std::string_view::npos) return std::string(trimmed);
  return ". { " + std::string(trimmed) + " }";
}

}  // namespace kivo::ai
