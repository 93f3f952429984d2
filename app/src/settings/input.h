// The command input's switches (hints, completions, underlining, highlighting, corrections, the
// workflows box) and how many autosuggestions the user has accepted.
#pragma once

#include <cstdint>

#include "settings/declare.h"

namespace kivo::settings::input {

struct ShowHintText : Setting<bool> {
  static constexpr std::string_view type_name = "ShowHintText", storage_key = "ShowHintText";
  static bool default_value() { return true; }
};
// Starts off, as does CompletionsOpenWhileTyping; the other switches in this group start on.
struct ClassicCompletionsMode : Setting<bool> {
  static constexpr std::string_view type_name = "ClassicCompletionsMode", storage_key = "ClassicCompletionsMode";
  static bool default_value() { return false; }
};
struct CompletionsOpenWhileTyping : Setting<bool> {
  static constexpr std::string_view type_name = "CompletionsOpenWhileTyping", storage_key = "CompletionsOpenWhileTyping";
  static bool default_value() { return false; }
};
struct ErrorUnderliningEnabled : Setting<bool> {
  static constexpr std::string_view type_name = "ErrorUnderliningEnabled", storage_key = "ErrorUnderliningEnabled";
  // Named for desktop only, like SyntaxHighlighting below; the other settings in this group
  // declare no platforms of their own.
  static constexpr SupportedPlatforms platforms = SupportedPlatforms::desktop();
  static bool default_value() { return true; }
};
struct SyntaxHighlighting : Setting<bool> {
  static constexpr std::string_view type_name = "SyntaxHighlighting", storage_key = "SyntaxHighlighting";
  static constexpr SupportedPlatforms platforms = SupportedPlatforms::desktop();
  static bool default_value() { return true; }
};
struct CommandCorrections : Setting<bool> {
  static constexpr std::string_view type_name = "CommandCorrections", storage_key = "CommandCorrections";
  static bool default_value() { return true; }
};
struct WorkflowsBoxExpanded : Setting<bool> {
  // The storage key differs from the type name. Making them agree would leave a value already
  // stored under "WorkflowsBoxOpen" unread.
  static constexpr std::string_view type_name = "WorkflowsBoxExpanded", storage_key = "WorkflowsBoxOpen";
  static bool default_value() { return true; }
};
// The count lives in a signed byte, so 127 is the highest value it can hold; code that adds to it
// has to mind that range.
struct AutosuggestionAcceptedCount : Setting<std::int8_t> {
  static constexpr std::string_view type_name = "AutosuggestionAcceptedCount", storage_key = "AutosuggestionAcceptedCount";
  static std::int8_t default_value() { return 0; }
};

// A setting belongs to the group by standing in this type list; declaring its struct above is not
// enough. The group passes itself as the first argument, and the inherited constructors are the
// only ones it offers beyond the implicit ones.
struct InputSettings
    : SettingsGroup<InputSettings, ShowHintText, ClassicCompletionsMode, CompletionsOpenWhileTyping,
                    ErrorUnderliningEnabled, SyntaxHighlighting, CommandCorrections, WorkflowsBoxExpanded,
                    AutosuggestionAcceptedCount> {
  static constexpr std::string_view log_target = "kivo::settings::input";
  using SettingsGroup::SettingsGroup;
};

}  // namespace kivo::settings::input
