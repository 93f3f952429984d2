/*
 * Switches feature flags according to the experiment names received from the service. The effects
 * table is both the list of names parse_server_experiment accepts and the flag values
 * apply_from_server sets. Each application compares the new set with `current_`, acts on the names
 * that entered, handles the one departure that matters, and then replaces `current_`.
 */
#include "experiments/server_experiments.h"

#include <map>
#include <vector>

#include "features/feature_flag.h"

namespace kivo::experiments {
namespace {

using kivo_core::features::FeatureFlag;

// Each name with the defaults it sets when it enters the set.
const std::map<std::string, std::vector<std::pair<FeatureFlag, bool>>, std::less<>>& effects() {
  // Names with an empty list still have to be here, or parse_server_experiment would reject them.
  static const std::map<std::string, std::vector<std::pair<FeatureFlag, bool>>, std::less<>> table = {
      {"SESSION_SHARING_EXPERIMENT", {{FeatureFlag::CreatingSharedSessions, true}}},
      {"SESSION_SHARING_CONTROL", {{FeatureFlag::CreatingSharedSessions, false}}},
      {"CLOUD_PREFERENCES_CONTROL", {{FeatureFlag::KivoDrivePreferencesExperiment, false}}},
      {"CLOUD_PREFERENCES_GRADUAL_ROLLOUT_EXPERIMENT", {{FeatureFlag::KivoDrivePreferencesExperiment, true}}},
      {"DISABLE_AGENT_MODE_EXPERIMENT",
       {{FeatureFlag::AgentMode, false}, {FeatureFlag::InlineAI, false}, {FeatureFlag::AIBlockSummaries, false}}},
      {"ENV_VARS_EARLY_ACCESS_EXPERIMENT", {{FeatureFlag::EnvVars, true}}},
      {"AGENT_MODE_ANALYTICS_EXPERIMENT",
       {{FeatureFlag::AgentModeAnalytics, true}, {FeatureFlag::InlineAI, true}, {FeatureFlag::VoiceInput, true},
        {FeatureFlag::AIBlockSummaries, true}, {FeatureFlag::AIRules, true}, {FeatureFlag::SuggestedRules, true}}},
      // The reverse-trial flags are not among this build's feature flags: nothing to switch.
      {"REVERSE_TRIAL_CONTROL", {}},
      {"REVERSE_TRIAL_EXPERIMENT", {}},
      {"REVERSE_PRO_TRIAL_CONTROL", {}},
      {"REVERSE_PRO_TRIAL_EXPERIMENT", {}},
      {"WINDOWS_LAUNCH_EXPERIMENT", {}},
      {"TMUX_SSH_KIVOIFICATION_CONTROL", {{FeatureFlag::SSHTmuxWrapper, false}}},
      {"TMUX_SSH_KIVOIFICATION_EXPERIMENT", {}},
  };
  return table;
}

}  // namespace

std::expected<std::string, std::string> parse_server_experiment(std::string_view text) {
  if (effects().contains(text)) return std::string(text);
  return std::unexpected("String doesn't match any server experiment variant " + std::string(text));
}

void ServerExperiments::apply_from_server(std::set<std::string> experiments) {
  // A std::set iterates in sorted order, so when two entering names set the same flag, the later
  // name decides: AGENT_MODE_ANALYTICS_EXPERIMENT turns InlineAI on, then
  // DISABLE_AGENT_MODE_EXPERIMENT turns it off.
  for (const auto& name : experiments) {
    if (current_.contains(name)) continue;
    // A name missing from the table switches nothing but is still kept in `current_`.
    if (auto found = effects().find(name); found != effects().end()) {
      for (auto [flag, on] : found->second) kivo_core::features::set_enabled(flag, on);
    }
  }
  // Needs the previous set, so it must come before `current_` is replaced. AgentMode alone is
  // turned back on; InlineAI and AIBlockSummaries keep their values.
  if (current_.contains("DISABLE_AGENT_MODE_EXPERIMENT") && !experiments.contains("DISABLE_AGENT_MODE_EXPERIMENT")) {
    kivo_core::features::set_enabled(FeatureFlag::AgentMode, true);
  }
  current_ = std::move(experiments);
}

}  // namespace kivo::experiments
