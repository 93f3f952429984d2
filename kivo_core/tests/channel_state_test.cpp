/*
 * Checks the process-wide channel record: what it gives before it is set, what the build's own
 * record holds, and how it prints. `init` replaces the shared record and nothing here puts the old
 * one back, so tests that depend on particular values set them first. The first test depends on
 * the opposite, that no `init` has run in its process, and so must stay first in its suite.
 */
#include <gtest/gtest.h>

#include "channel/state.h"

namespace kivo_core::channel {
namespace {

// Runs before any other test sets the global (ctest also runs each test alone).
TEST(ChannelState, ReadBeforeInitGivesTheDevRecord) {
  // Reading before `init` yields a usable record instead of failing, so early callers need no
  // check of their own.
  EXPECT_EQ(ChannelState::channel(), Channel::Dev);
  EXPECT_EQ(ChannelState::app_id().to_string(), "dev.kivo.KivoDev");
  EXPECT_TRUE(ChannelState::additional_features().empty());
  EXPECT_EQ(ChannelState::server_root_url(), "");
  EXPECT_EQ(ChannelState::logfile_name(), "");
  EXPECT_FALSE(ChannelState::session_sharing_server_url().has_value());
  EXPECT_FALSE(ChannelState::show_autoupdate_menu_items());
}

TEST(ChannelState, BuildRecordIsTheStableChannel) {
  // From here on the process no longer holds the record seen by the test above.
  ChannelState::init(build_config());
  EXPECT_EQ(ChannelState::channel(), Channel::Stable);
  EXPECT_EQ(ChannelState::app_id().to_string(), "dev.kivo.Kivo");
  EXPECT_EQ(ChannelState::logfile_name(), "kivo.log");
  EXPECT_TRUE(ChannelState::show_autoupdate_menu_items());
  EXPECT_TRUE(ChannelState::session_sharing_server_url().has_value());
  EXPECT_EQ(ChannelState::server_root_url_parsed().scheme, "https");
}

TEST(ChannelState, CopiesAreIndependentOfTheGlobal) {
  auto config = build_config();
  config.additional_features = {features::FeatureFlag::DebugMode};
  ChannelState::init(config);
  auto copy = ChannelState::additional_features();
  // Adding a flag to the returned set must not reach the shared record, which would then hold two
  // flags instead of one.
  copy.insert(features::FeatureFlag::AgentMode);
  EXPECT_EQ(ChannelState::additional_features(), features::FeatureSet{features::FeatureFlag::DebugMode});
}

TEST(ChannelState, DebugTextNamesEveryFieldAndMasksTheSecrets) {
  auto config = build_config();
  // These values are set here so that the last loop can search for pieces of them. Whoever changes
  // a value must change its piece below as well, or the search for the old piece would pass
  // without testing anything.
  config.firebase_api_key = "AIzaSyD-secret-firebase-key-000000000000";
  config.rudderstack_write_key = "2secretRudderstackWriteKey0";
  // Only the key part of this address may be masked: the first loop expects the host and path to
  // remain readable.
  config.sentry_url = "https://0123456789abcdef0123456789abcdef@crash.kivo.dev/42";
  config.additional_features = {features::FeatureFlag::DebugMode};
  ChannelState::init(config);
  auto text = ChannelState::debug_description();
  // Each entry is searched for on its own, so the order of fields is free, but the punctuation
  // around the quoted values is part of the match.
  for (const char* field : {"channel: Stable", "app_id: AppId { qualifier: \"dev\"", "additional_features: {DebugMode}",
                            "firebase_api_key", "server_root_url", "ws_server_url", "session_sharing_server_url: Some(",
                            "rudderstack_write_key", "rudderstack_root_url", "releases_base_url",
                            "@crash.kivo.dev/42", "logfile_name: \"kivo.log\"", "show_autoupdate_menu_items: true"}) {
    EXPECT_NE(text.find(field), std::string::npos) << field << " in " << text;
  }
  for (const char* secret : {"secret-firebase", "secretRudderstack", "0123456789abcdef"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  }
}

TEST(ChannelState, DisplayTextsOfTheChannels) {
  // The texts are not plain lower-case enumerator names, so they cannot be derived from them.
  EXPECT_EQ(display_text(Channel::Stable), "stable_release");
  EXPECT_EQ(display_text(Channel::Integration), "integration_test");
  EXPECT_EQ(display_text(Channel::Local), "local");
  // Being a release channel does not mean being the stable one: the development channel counts,
  // the integration channel does not.
  EXPECT_TRUE(is_release_channel(Channel::Dev));
  EXPECT_FALSE(is_release_channel(Channel::Integration));
}

TEST(ChannelStateDeathTest, InvalidServerRootUrlStops) {
  auto config = build_config();
  // The bad text sits in a local copy until the child process installs it. The death check needs
  // the child to stop and its error output to contain the given message; the parsed result is
  // discarded because it is never reached.
  config.server_root_url = "not a url";
  // Set inside the child only: death tests run first, and the record must stay untouched here.
  EXPECT_DEATH(
      {
        ChannelState::init(config);
        (void)ChannelState::server_root_url_parsed();
      },
      "Server root URL should be valid");
}

}  // namespace
}  // namespace kivo_core::channel
