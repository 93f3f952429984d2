// Ligature rendering: the stored switch counts only while the feature is on.
#include "features/feature_flag.h"
#include "settings/ligature_settings.h"
#include "settings_fixture.h"

namespace kivo::settings::testing {
namespace {

using terminal::ligature_settings::LigatureSettings;
namespace features = kivo_core::features;

TEST_F(SettingsTest, LigaturesRenderOnlyWhenTheSwitchAndTheFeatureAreBothOn) {
  write_file({{"LigatureRenderingEnabled", "true"}});
  start();
  // Asks the group anew on each call, because the answer depends on the feature override as well
  // as the stored switch.
  const auto enabled = [&] { return read([&](const AppContext& app) { return group<LigatureSettings>(app).is_ligature_rendering_enabled(); }); };
  struct Case {
    features::Override flag;
    bool enabled;
  };
  // The stored switch stays true through both cases, so only the override can account for the
  // different answers.
  for (const Case c : {Case{features::Override::forced_on, true}, Case{features::Override::forced_off, false}}) {
    features::set_override(features::FeatureFlag::Ligatures, c.flag);
    EXPECT_EQ(enabled(), c.enabled) << static_cast<int>(c.flag);
  }
  // The loop leaves the feature forced off, which would give false whatever the switch says.
  // Forcing it on again makes the toggle from true to false the sole cause.
  features::set_override(features::FeatureFlag::Ligatures, features::Override::forced_on);
  update([](AppContext& app) {
    app.update_model(app.get_singleton_model<LigatureSettings>(),
                     [](LigatureSettings& g, auto& cx) { ASSERT_TRUE(g.toggle<terminal::ligature_settings::LigatureRenderingEnabled>(cx)); });
  });
  EXPECT_FALSE(enabled());
  settle();
  EXPECT_EQ(on_disk()["LigatureRenderingEnabled"], "false");
  features::set_override(features::FeatureFlag::Ligatures, features::Override::none);
}

}  // namespace
}  // namespace kivo::settings::testing
