/*
 * Checks how an installation gets its experiment groups and how server-sent names change feature
 * flags. A group is either derived from the bucket that an id falls into within a layer, or taken
 * from an override string in the preferences, and the first decision then holds until
 * reset_for_tests. So load_overrides has to run before the first resolve_group of an experiment to
 * have an effect on it. The server part applies sets of names to a ServerExperiments model and
 * reads the result back from the process-wide flags.
 */
#include <gtest/gtest.h>

#include <map>

#include "app_services/crash_reporting.h"
#include "experiments/client_experiments.h"

namespace kivo::experiments {
namespace {

using kivo_core::channel::Channel;

struct MemoryPreferences final : kivo_core::user_preferences::UserPreferences {
  // The transparent comparator lets read_value look up a string_view without building a
  // std::string.
  std::map<std::string, std::string, std::less<>> values;
  std::expected<void, std::error_code> write_value(std::string_view key, std::string_view value) override {
    values[std::string(key)] = std::string(value);
    return {};
  }
  std::expected<std::optional<std::string>, std::error_code> read_value(std::string_view key) override {
    auto found = values.find(key);
    // A missing key is a successful read without a value, not an error, so callers can tell "not
    // set" from "could not read".
    if (found == values.end()) return std::optional<std::string>{};
    return found->second;
  }
  std::expected<void, std::error_code> remove_value(std::string_view key) override {
    values.erase(std::string(key));
    return {};
  }
};

const ExperimentLayer& layer_named(std::string_view name) {
  for (const auto& layer : layers()) {
    if (layer.name == name) return layer;
  }
  // A misspelled layer name ends the test here instead of giving a bucket of the wrong layer.
  throw std::runtime_error("no layer");
}

// Decided groups and loaded overrides outlive a test within the process, so they are cleared on
// both sides: before, against what ran earlier, and after, for whatever runs next.
struct ExperimentsTest : testing::Test {
  void SetUp() override { reset_for_tests(); }
  void TearDown() override { reset_for_tests(); }
  MemoryPreferences preferences;
};

TEST_F(ExperimentsTest, DerivationFollowsTheBucketAndIsStableWithinTheProcess) {
  const std::string id = "0b0d6a3c-4c5e-4a8f-9d2b-1f3e5a7c9b11";
  // Every installation lands in the whole-layer allocation of lazy scene building.
  EXPECT_EQ(resolve_group(lazy_scene_building(), id, Channel::Stable), "Experiment");
  auto flat = resolve_group(flat_storage(), id, Channel::Stable);
  std::uint32_t b = bucket(layer_named("FlatStorageLaunchLayer"), id);
  // The middle half of the buckets is one group and the two outer quarters are the other: 249
  // gives LongerBlocksExperiment, 250 and 749 give Experiment, 750 gives LongerBlocksExperiment
  // again.
  EXPECT_EQ(flat, (b < 250 || b >= 750) ? "LongerBlocksExperiment" : "Experiment") << b;
  // The login layer leaves half its buckets to no group.
  std::uint32_t login = bucket(layer_named("LoginLayer"), id);
  auto auth = resolve_group(auth_flow_instructions(), id, Channel::Stable);
  // Bucket 499 still gets a group, bucket 500 gets an empty optional.
  EXPECT_EQ(auth.has_value(), login < 500) << login;
  // Later overrides do not change what was decided.
  preferences.values["ExperimentOverrides"] = "FlatStorage::Control";
  load_overrides(preferences);
  EXPECT_EQ(resolve_group(flat_storage(), id, Channel::Stable), flat);
}

TEST_F(ExperimentsTest, OverridesApplyOnTheirChannelsAndInvalidOnesAreDerivedAgain) {
  // FlatStorage is listed twice and the later entry wins. The entry without "::" is passed over
  // and does not stop the ones behind it from being read.
  preferences.values["ExperimentOverrides"] =
      "LazySceneBuilding::Control,FlatStorage::Experiment,nonsense,FlatStorage::OneVisibleRowExperiment,"
      "ImprovedPaletteSearch::ImprovedPaletteSearchExperiment";
  load_overrides(preferences);
  const std::string id = "6f1c1e0a-2b3d-4e5f-8a9b-0c1d2e3f4a5b";
  EXPECT_EQ(resolve_group(lazy_scene_building(), id, Channel::Stable), "Control");
  EXPECT_EQ(resolve_group(flat_storage(), id, Channel::Stable), "OneVisibleRowExperiment");
  // Crash reports carry the groups taken.
  auto tags = crash_reporting::before_send({}).tags;
  EXPECT_EQ(tags["kivo.experiments.LazySceneBuilding"], "Control");
  EXPECT_EQ(tags["kivo.experiments.FlatStorage"], "OneVisibleRowExperiment");
  // Not honoured on a release channel: derived instead (95 of 100 buckets are Control).
  std::uint32_t b = bucket(layer_named("ImprovedPaletteSearchLayer"), id);
  // Bucket 949 is the last Control, 950 the first of the experiment group.
  EXPECT_EQ(resolve_group(improved_palette_search(), id, Channel::Stable),
            b < 950 ? "Control" : "ImprovedPaletteSearchExperiment");

  // Needed because LazySceneBuilding was already decided as Control above; without the reset the
  // new override would change nothing.
  reset_for_tests();
  preferences.values["ExperimentOverrides"] = "LazySceneBuilding::Sometimes";
  load_overrides(preferences);
  // "Sometimes" is no group of this experiment, so the group is derived, and the whole layer
  // belongs to Experiment.
  EXPECT_EQ(resolve_group(lazy_scene_building(), id, Channel::Dev), "Experiment");
}

TEST_F(ExperimentsTest, TheExperimentIdIsCreatedOnceAndKept) {
  std::string first = experiment_id(preferences);
  // The text form of a UUID: 32 hex digits and 4 hyphens.
  EXPECT_EQ(first.size(), 36u);
  EXPECT_EQ(experiment_id(preferences), first);
}

}  // namespace
}  // namespace kivo::experiments

#include "experiments/server_experiments.h"
#include "features/feature_flag.h"

namespace kivo::experiments {
namespace {

using kivo_core::features::FeatureFlag;
using kivo_core::features::is_enabled;

TEST(ServerExperiments, NamesSwitchDefaultsWhenTheyEnterAndOnlyTheAgentOptOutUndoes) {
  EXPECT_EQ(parse_server_experiment("NOT_ONE").error(), "String doesn't match any server experiment variant NOT_ONE");
  // Both flags are switched on first, so that finding them off below can only come from the
  // applied names.
  kivo_core::features::set_enabled(FeatureFlag::AgentMode, true);
  kivo_core::features::set_enabled(FeatureFlag::InlineAI, true);
  ServerExperiments model;
  model.apply_from_server({"DISABLE_AGENT_MODE_EXPERIMENT", "ENV_VARS_EARLY_ACCESS_EXPERIMENT"});
  EXPECT_FALSE(is_enabled(FeatureFlag::AgentMode));
  EXPECT_FALSE(is_enabled(FeatureFlag::InlineAI));
  EXPECT_TRUE(is_enabled(FeatureFlag::EnvVars));
  // The same set again changes nothing.
  kivo_core::features::set_enabled(FeatureFlag::EnvVars, false);
  model.apply_from_server({"DISABLE_AGENT_MODE_EXPERIMENT", "ENV_VARS_EARLY_ACCESS_EXPERIMENT"});
  EXPECT_FALSE(is_enabled(FeatureFlag::EnvVars));
  // Leaving the opt-out brings AgentMode back, but InlineAI, which the same name switched off,
  // stays off.
  model.apply_from_server({});
  EXPECT_TRUE(is_enabled(FeatureFlag::AgentMode));
  EXPECT_FALSE(is_enabled(FeatureFlag::InlineAI));
}

}  // namespace
}  // namespace kivo::experiments
