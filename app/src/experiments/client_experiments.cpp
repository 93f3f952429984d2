/*
 * Resolves which group of an experiment applies and keeps the answer for the life of the process.
 * resolve_group asks resolve_locked, which tries the recorded assignment, then a permitted
 * override, then the bucket computed from the experiment id; convert checks the candidate group of
 * each source against the experiment's own list. Overrides and assignments sit in one
 * mutex-guarded singleton. load_overrides has to run before the first resolution of an experiment,
 * since a valid recorded assignment is looked at first and hides overrides loaded later.
 */
#include "experiments/client_experiments.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "app_services/crash_reporting.h"
#include "app_services/ipc/protocol.h"
#include "assets/sip_hash.h"
#include "log.h"

namespace kivo::experiments {
namespace {

auto logger() { return kivo::log::get("kivo::experiments"); }

// Both maps are keyed by experiment name, and `mutex` must be held for any access to either. The
// transparent comparator std::less<> lets find() take the string_view name of an Experiment
// without building a string.
struct Maps {
  std::mutex mutex;
  std::map<std::string, std::string, std::less<>> overrides;
  std::map<std::string, std::string, std::less<>> assignments;
};

Maps& maps() {
  static Maps instance;
  return instance;
}

// The conversion of a stored (experiment, group) pair into a group of `experiment`.
std::optional<std::string> convert(const Experiment& experiment, std::string_view stored_experiment,
                                   std::string_view group, std::string* error) {
  // `error` may be null when the caller has no use for the reason; a mismatch then gives just
  // nullopt.
  if (stored_experiment != experiment.name) {
    if (error) {
      *error = "Cannot parse a GroupId of experiment " + std::string(stored_experiment) + " into experiment " +
               std::string(experiment.name);
    }
    return std::nullopt;
  }
  if (std::ranges::find(experiment.groups, group) == experiment.groups.end()) {
    if (error) {
      *error = "Failed to parse GroupId: Variant " + std::string(group) + " is not a valid group in " +
               std::string(experiment.name);
    }
    return std::nullopt;
  }
  // An owned copy, because `group` may view a map entry that is protected only while the lock is
  // held.
  return std::string(group);
}

}  // namespace

const Experiment& auth_flow_instructions() {
  // The group names must be spelled as in layers(): convert refuses an allocation whose group is
  // not listed here, and the experiment then has no group for those buckets.
  static const Experiment e{"AuthFlowInstructions", {"Control", "AuthFlowInstructionsExperiment"}, false};
  return e;
}
const Experiment& block_onboarding() {
  static const Experiment e{"BlockOnboarding", {"VariantOne", "VariantTwo"}, false};
  return e;
}
const Experiment& flat_storage() {
  static const Experiment e{"FlatStorage", {"Control", "Experiment", "LongerBlocksExperiment", "OneVisibleRowExperiment"}, true};
  return e;
}
const Experiment& improved_palette_search() {
  static const Experiment e{"ImprovedPaletteSearch", {"Control", "ImprovedPaletteSearchExperiment"}, false};
  return e;
}
const Experiment& lazy_scene_building() {
  static const Experiment e{"LazySceneBuilding", {"Control", "Experiment"}, true};
  return e;
}

// Ranges are half-open, so neighbours share a boundary: bucket 250 of "LoginLayer" belongs to the
// second range, not the first. Buckets without a range give no group, as 500 to 999 do there. The
// 0 to 0 range in "RenderingLayer" is empty, which puts all 1000 buckets into "Experiment".
// Changing a layer's keys or ranges can move existing installations to other groups.
const std::vector<ExperimentLayer>& layers() {
  static const std::vector<ExperimentLayer> all = {
      {"LoginLayer", 100, 9000,
       {{"AuthFlowInstructions", "Control", 0, 250}, {"AuthFlowInstructions", "AuthFlowInstructionsExperiment", 250, 500}}},
      {"BlockOnboardingLayer", 2222, 9999,
       {{"BlockOnboarding", "VariantTwo", 0, 333}, {"BlockOnboarding", "VariantOne", 333, 633},
        {"BlockOnboarding", "VariantTwo", 633, 1000}}},
      {"FlatStorageLaunchLayer", 20250114, 124500,
       {{"FlatStorage", "LongerBlocksExperiment", 0, 250}, {"FlatStorage", "Experiment", 250, 500},
        {"FlatStorage", "Experiment", 500, 750}, {"FlatStorage", "LongerBlocksExperiment", 750, 1000}}},
      {"ImprovedPaletteSearchLayer", 20250401, 1917,
       {{"ImprovedPaletteSearch", "Control", 0, 950}, {"ImprovedPaletteSearch", "ImprovedPaletteSearchExperiment", 950, 1000}}},
      {"RenderingLayer", 20241104, 132105,
       {{"LazySceneBuilding", "Control", 0, 0}, {"LazySceneBuilding", "Experiment", 0, 1000}}},
  };
  return all;
}

// The result lies in 0 to 999, and the same id and keys give the same bucket on each run, so a
// derived group needs no storage.
std::uint32_t bucket(const ExperimentLayer& layer, std::string_view experiment_id) {
  kivoui::assets::SipHasher13 hasher(layer.k0, layer.k1);
  hasher.write(experiment_id);
  return static_cast<std::uint32_t>(hasher.finish() % 1000);
}

void load_overrides(kivo_core::user_preferences::UserPreferences& preferences) {
  auto stored = preferences.read_value("ExperimentOverrides");
  // Neither a failed read nor a missing value touches the overrides already held.
  if (!stored || !*stored) return;
  std::string_view text = **stored;
  auto& m = maps();
  std::lock_guard lock(m.mutex);
  // For "A::x,junk,B::y" the passes store A=x, skip "junk" and store B=y. The last item has no
  // comma: substr(0, npos) takes the whole rest and the loop ends. Blanks are not trimmed, so they
  // become part of the name or group.
  while (true) {
    auto comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    if (auto separator = item.find("::"); separator != std::string_view::npos) {
      m.overrides.insert_or_assign(std::string(item.substr(0, separator)), std::string(item.substr(separator + 2)));
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
}

std::string experiment_id(kivo_core::user_preferences::UserPreferences& preferences) {
  // 38 characters are the 36 of a hyphenated UUID plus the two JSON quotes, hence substr(1, 36). A
  // value of another length is replaced by a new id; its content is not checked.
  if (auto stored = preferences.read_value("ExperimentId"); stored && *stored && (*stored)->size() == 38) {
    return (*stored)->substr(1, 36);  // stored as a JSON string
  }
  // The new id is returned whether or not the write succeeds; if it was not stored, the next call
  // creates a different one.
  std::string id = app_services::ipc::Uuid::random_v4().hyphenated();
  (void)preferences.write_value("ExperimentId", "\"" + id + "\"");
  return id;
}

namespace {

struct Resolution {
  std::optional<std::string> group;
  bool recorded = false;  // newly taken into the assignments
};

// The lock is held from the first lookup to the insertion, so two threads resolving the same
// experiment cannot record different groups.
Resolution resolve_locked(const Experiment& experiment, std::string_view experiment_id, kivo_core::channel::Channel channel) {
  using kivo_core::channel::Channel;
  auto& m = maps();
  std::lock_guard lock(m.mutex);
  std::string error;
  if (auto found = m.assignments.find(experiment.name); found != m.assignments.end()) {
    if (auto group = convert(experiment, experiment.name, found->second, &error)) return {group, false};
    // Not fatal: control goes on to the other sources, and a group found there overwrites the bad
    // assignment.
    logger()->error("Invalid group assignment, deriving group from experiment id instead: {}", error);
  }
  bool internal = channel == Channel::Dev || channel == Channel::Integration || channel == Channel::Local;
  if (experiment.overridable_everywhere || internal) {
    if (auto found = m.overrides.find(experiment.name); found != m.overrides.end()) {
      if (auto group = convert(experiment, experiment.name, found->second, &error)) {
        m.assignments.insert_or_assign(std::string(experiment.name), *group);
        return {group, true};
      }
      logger()->error("Invalid user override, deriving group from experiment id instead: {}", error);
    }
  }
  // The pointer refers into the static vector of layers(), so it stays valid after the loops. If
  // several layers named the experiment, the last one would be used.
  const ExperimentLayer* layer = nullptr;
  for (const auto& candidate : layers()) {
    for (const auto& allocation : candidate.allocations) {
      if (allocation.experiment == experiment.name) layer = &candidate;
    }
  }
  if (layer == nullptr) {
    logger()->error("No layer found for the experiment: {}", experiment.name);
    return {};
  }
  std::uint32_t b = bucket(*layer, experiment_id);
  for (const auto& allocation : layer->allocations) {
    // With bucket 400 in "FlatStorageLaunchLayer", 0 to 250 is passed over and 250 to 500 matches,
    // giving "Experiment".
    if (b < allocation.start || b >= allocation.end) continue;
    // A range may belong to another experiment of the layer; convert then answers nullopt, meaning
    // this installation is not in `experiment`. That is a normal outcome, so no error text is
    // requested and nothing is recorded.
    auto group = convert(experiment, allocation.experiment, allocation.group, nullptr);
    if (group) m.assignments.insert_or_assign(std::string(experiment.name), *group);
    return {group, group.has_value()};
  }
  return {};
}

}  // namespace

std::optional<std::string> resolve_group(const Experiment& experiment, std::string_view experiment_id,
                                         kivo_core::channel::Channel channel) {
  // `recorded` is true just when this call stored the group, so calls answered from the
  // assignments do not set the tag again.
  Resolution resolved = resolve_locked(experiment, experiment_id, channel);
  // Crash reports name the groups this process runs in; tagged outside the maps' lock.
  if (resolved.recorded) crash_reporting::set_tag("kivo.experiments." + std::string(experiment.name), *resolved.group);
  return resolved.group;
}

void reset_for_tests() {
  auto& m = maps();
  std::lock_guard lock(m.mutex);
  m.overrides.clear();
  m.assignments.clear();
}

}  // namespace kivo::experiments
