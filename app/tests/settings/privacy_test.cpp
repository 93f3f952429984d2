// The user's own secret patterns: stored with the privacy settings, followed by secret redaction.
#include <algorithm>

#include "settings/privacy.h"
#include "settings_fixture.h"
#include "terminal/model/secrets.h"

namespace kivo::settings::testing {
namespace {

using namespace kivo::settings::privacy;
namespace secrets = kivo::terminal::model::secrets;

bool redacted(std::string_view text) { return !secrets::default_matcher()->find_all(text).empty(); }

TEST_F(SettingsTest, RedactionFollowsTheUsersSecretPatternsFromStartToSignOut) {
  write_file({{"CustomSecretRegexList", "[\"tok-[0-9]{6}\"]"}});
  start();
  auto log = record<PrivacySettings>("privacy");
  EXPECT_TRUE(redacted("export T=tok-123456")) << "patterns of the file are in force from the start";
  EXPECT_FALSE(redacted("export T=pin-654321"));

  ASSERT_TRUE(update([](AppContext& app) {
    return set_setting<PrivacySettings, CustomSecretRegexList>(app, std::vector<std::string>{"pin-[0-9]{6}"});
  }));
  EXPECT_TRUE(redacted("export T=pin-654321"));
  EXPECT_FALSE(redacted("export T=tok-123456")) << "a replaced pattern no longer redacts";
  EXPECT_EQ(lines(log), (std::vector<std::string>{"privacy:2:1", "manager:CustomSecretRegexList"}))
      << "only the list is filed with the registry; the switches stay with their own group";

  // Sign-out clears the synced list; the switches' keys belong to the other group and stay.
  update([](AppContext& app) { clear_synced_settings(app); });
  EXPECT_FALSE(redacted("export T=pin-654321"));
  EXPECT_EQ(current("CustomSecretRegexList"), "[]");
  const auto heard = lines(log);
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "privacy:2:2"), 1);
  settle();
  EXPECT_FALSE(on_disk().contains("CustomSecretRegexList"));
}

}  // namespace
}  // namespace kivo::settings::testing
