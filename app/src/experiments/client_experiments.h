// Client experiments: the group of each named experiment for this installation, taken from this
// process's assignments, from the user's overrides ("ExperimentOverrides"), or derived from the
// anonymous experiment id by hashing it into the experiment's layer of 1000 buckets.
//
// The first resolution of an experiment decides for the whole process. The maps are guarded by
// one mutex, so any thread may resolve; the launch does it on the UI thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "channel/state.h"
#include "user_preferences/user_preferences.h"

namespace kivo::experiments {

struct Allocation {
  std::string experiment;
  std::string group;
  std::uint16_t start = 0;  // [start, end) of the layer's buckets
  std::uint16_t end = 0;
};

struct ExperimentLayer {
  std::string name;
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
  std::vector<Allocation> allocations;
};

struct Experiment {
  std::string_view name;
  std::vector<std::string_view> groups;
  // Overrides are honoured on every channel, or only on Dev, Integration and Local.
  bool overridable_everywhere = false;
};

const Experiment& lazy_scene_building();
const Experiment& flat_storage();
const Experiment& improved_palette_search();
const Experiment& auth_flow_instructions();
const Experiment& block_onboarding();

const std::vector<ExperimentLayer>& layers();

// SipHash-1-3 of the id's text with the layer's keys, modulo 1000.
std::uint32_t bucket(const ExperimentLayer& layer, std::string_view experiment_id);

// Reads "ExperimentOverrides" ("Name::Group" items separated by ","); a later item for the same
// name wins, items without "::" are skipped.
void load_overrides(kivo_core::user_preferences::UserPreferences& preferences);

// The anonymous experiment id, created and stored under "ExperimentId" when missing.
std::string experiment_id(kivo_core::user_preferences::UserPreferences& preferences);

std::optional<std::string> resolve_group(const Experiment& experiment, std::string_view experiment_id,
                                         kivo_core::channel::Channel channel);

// Forgets assignments and overrides; for tests.
void reset_for_tests();

}  // namespace kivo::experiments
