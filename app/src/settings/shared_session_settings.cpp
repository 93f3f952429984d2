/*
 * Turns three periods, each counted from the last activity, into waits that follow one another.
 */
#include "settings/shared_session_settings.h"

namespace kivo::terminal::shared_session::settings {

InactivityStages inactivity_stages(const SharedSessionSettings& settings) {
  const auto revoke = settings.get<InactivityPeriodBeforeRevokingRoles>().as_nanoseconds();
  const auto warning = settings.get<InactivityPeriodBeforeWarning>().as_nanoseconds();
  const auto ending = settings.get<InactivityPeriodBeforeEndingSession>().as_nanoseconds();
  // The defaults of 600, 1500 and 1800 seconds give stages of 600, 900 and 300; a warning at 300
  // would give a wait of 0.
  const auto after = [](std::chrono::nanoseconds later, std::chrono::nanoseconds earlier) {
    return later > earlier ? later - earlier : std::chrono::nanoseconds{0};
  };
  return {revoke, after(warning, revoke), after(ending, warning)};
}

}  // namespace kivo::terminal::shared_session::settings
