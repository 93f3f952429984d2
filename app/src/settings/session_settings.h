// How terminal sessions start and behave: the working directory and shell of new sessions, the
// shell's own prompt or a saved chip prompt, the git dirty indicator, the confirmations before
// closing a session or granting edit access, and the session's notifications.
#pragma once

#include <optional>

#include "settings/declare.h"
#include "settings/notifications.h"
#include "settings/saved_prompt.h"
#include "settings/shell_choice.h"
#include "settings/working_directory.h"
#include "terminal/available_shells.h"

namespace kivo::settings {

// The three settings that say how sessions start on this machine stay local.
struct WorkingDirectoryConfigSetting : Setting<WorkingDirectoryConfig> {
  static constexpr std::string_view type_name = "WorkingDirectoryConfig", storage_key = "WorkingDirectoryConfig";
  static constexpr SyncToCloud sync = SyncToCloud::never();
  static WorkingDirectoryConfig default_value() { return {}; }
};
struct StartupShellOverride : Setting<StartupShell> {
  static constexpr std::string_view type_name = "StartupShellOverride", storage_key = "StartupShellOverride";
  static constexpr SyncToCloud sync = SyncToCloud::never();
  static StartupShell default_value() { return {}; }
};
struct NewSessionShellOverride : Setting<std::optional<NewSessionShell>> {
  static constexpr std::string_view type_name = "NewSessionShellOverride", storage_key = "NewSessionShellOverride";
  static constexpr SyncToCloud sync = SyncToCloud::never();
  static std::optional<NewSessionShell> default_value() { return std::nullopt; }
};
struct HonorPS1 : Setting<bool> {
  static constexpr std::string_view type_name = "HonorPS1", storage_key = "HonorPS1";
  static bool default_value() { return false; }
};
struct SavedPrompt : Setting<PromptChipSelection> {
  static constexpr std::string_view type_name = "SavedPrompt", storage_key = "SavedPrompt";
  static PromptChipSelection default_value() { return {}; }
};
struct ShouldAddAgentModeChip : Setting<bool> {
  static constexpr std::string_view type_name = "ShouldAddAgentModeChip", storage_key = "ShouldAddAgentModeChip";
  static bool default_value() { return true; }
};
struct ShouldConfirmCloseSession : Setting<bool> {
  static constexpr std::string_view type_name = "ShouldConfirmCloseSession", storage_key = "ShouldConfirmCloseSession";
  static bool default_value() { return true; }
};
struct ShouldConfirmSharedSessionEditAccess : Setting<bool> {
  static constexpr std::string_view type_name = "ShouldConfirmSharedSessionEditAccess",
                                    storage_key = "ShouldConfirmSharedSessionEditAccess";
  static bool default_value() { return true; }
};
struct Notifications : Setting<NotificationsSettings> {
  static constexpr std::string_view type_name = "Notifications", storage_key = "Notifications";
  static NotificationsSettings default_value() { return {}; }
};
struct LegacyGitPromptDirtyIndicator : Setting<bool> {
  static constexpr std::string_view type_name = "LegacyGitPromptDirtyIndicator", storage_key = "GitPromptDirtyIndicator";
  static bool default_value() { return true; }
};

struct SessionSettings
    : SettingsGroup<SessionSettings, WorkingDirectoryConfigSetting, StartupShellOverride, NewSessionShellOverride,
                    HonorPS1, SavedPrompt, ShouldAddAgentModeChip, ShouldConfirmCloseSession,
                    ShouldConfirmSharedSessionEditAccess, Notifications, LegacyGitPromptDirtyIndicator> {
  static constexpr std::string_view log_target = "kivo::terminal::session_settings";
  using SettingsGroup::SettingsGroup;
};
using SessionSettingsChangedEvent = SessionSettings::Event;

// Run by the launch sequence once per start, after `register_all`: while `ShouldAddAgentModeChip`
// holds, a saved chip prompt on its own line gets the agent-mode hint chip appended, and the switch
// goes off. Failures go to `report_error`.
void add_agent_mode_chip_to_saved_prompt(kivoui::core::AppContext& app);

// The user's choice between the shell's own prompt (true) and the built-in one, as it stands now;
// `otherwise` where the group is not registered.
bool chosen_honor_ps1(const kivoui::core::AppContext& app, bool otherwise = false);

// The global action "app:toggle_user_ps1": flips `HonorPS1`; a failure goes to `report_error`.
void toggle_user_ps1(kivoui::core::AppContext& app);

// A shell picked on the features page, as each of the two settings holds it.
NewSessionShell new_session_shell_for(const terminal::available_shells::AvailableShell& picked);
StartupShell startup_shell_for(const terminal::available_shells::AvailableShell& picked);

}  // namespace kivo::settings
