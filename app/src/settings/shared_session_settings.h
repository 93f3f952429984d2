// Live session sharing: whether its onboarding block was shown, and the three inactivity periods
// of a session the user shares (viewers lose editing rights, the sharer is asked whether they are
// still there, the sharing ends), each counted from the last activity.
#pragma once

#include <algorithm>

#include "settings/declare.h"
#include "settings/duration.h"

namespace kivo::terminal::shared_session::settings {

using kivo::settings::Duration;
using kivo::settings::Setting;
using kivo::settings::SettingsGroup;

// A period from the cloud or a hand-edited file is held to at most a day: one too long to be a
// deadline would switch revocation (or the end of an idle share) off altogether.
inline constexpr Duration max_inactivity_period = Duration::seconds(24 * 60 * 60);
inline Duration bounded_period(Duration period) { return std::min(period, max_inactivity_period); }

struct SessionSharingOnboardingBlockShown : Setting<bool> {
  static constexpr std::string_view type_name = "SessionSharingOnboardingBlockShown",
                                    storage_key = "SessionSharingOnboardingBlockShown";
  static bool default_value() { return false; }
};
struct InactivityPeriodBeforeEndingSession : Setting<Duration> {
  static constexpr std::string_view type_name = "InactivityPeriodBeforeEndingSession",
                                    storage_key = "InactivityPeriodBeforeEndingSession";
  static Duration default_value() { return Duration::seconds(1800); }
  static Duration bounded(Duration d) { return bounded_period(d); }
};
struct InactivityPeriodBeforeWarning : Setting<Duration> {
  static constexpr std::string_view type_name = "InactivityPeriodBeforeWarning", storage_key = "InactivityPeriodBeforeWarning";
  static Duration default_value() { return Duration::seconds(1500); }
  static Duration bounded(Duration d) { return bounded_period(d); }
};
struct InactivityPeriodBeforeRevokingRoles : Setting<Duration> {
  static constexpr std::string_view type_name = "InactivityPeriodBeforeRevokingRoles",
                                    storage_key = "InactivityPeriodBeforeRevokingRoles";
  static Duration default_value() { return Duration::seconds(600); }
  static Duration bounded(Duration d) { return bounded_period(d); }
};

struct SharedSessionSettings
    : SettingsGroup<SharedSessionSettings, SessionSharingOnboardingBlockShown, InactivityPeriodBeforeEndingSession,
                    InactivityPeriodBeforeWarning, InactivityPeriodBeforeRevokingRoles> {
  static constexpr std::string_view log_target = "kivo::terminal::shared_session::settings";
  using SettingsGroup::SettingsGroup;
};

// The sharer's inactivity stages: revoke editing rights after `revoke`, open the warning `warn`
// after that, and end the sharing `countdown` after the warning opens.
struct InactivityStages {
  std::chrono::nanoseconds revoke{0}, warn{0}, countdown{0};
};
// Periods that are not ordered (a warning before the revocation, an end before the warning) give
// stages of zero rather than negative waits.
InactivityStages inactivity_stages(const SharedSessionSettings& settings);

}  // namespace kivo::terminal::shared_session::settings
