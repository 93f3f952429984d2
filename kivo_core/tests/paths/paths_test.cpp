/*
 * Checks how the application's folders are derived from HOME, the XDG variables and the channel's
 * application id. The fixture puts the environment and channel into a known state before each
 * test, and the path functions are then compared with exact paths. Asking for a path must not
 * create it.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "channel/state.h"
#include "paths/paths.h"

namespace kivo_core::paths {
namespace {

namespace fs = std::filesystem;

class PathsTest : public ::testing::Test {
 protected:
  // Clears the XDG variables so that the runner's own settings cannot leak into the expected
  // paths, and sets the channel again because a test may have switched it.
  void SetUp() override {
    for (const char* name : variables) ::unsetenv(name);
    ::setenv("HOME", "/home/me", 1);
    use_channel(channel::Channel::Stable, "Kivo");
  }
  static void use_channel(channel::Channel which, const char* application_name) {
    auto config = channel::build_config();
    config.channel = which;
    config.app_id = {"dev", "kivo", application_name};
    channel::ChannelState::init(config);
  }
  static constexpr const char* variables[] = {"XDG_CACHE_HOME", "XDG_CONFIG_HOME",
                                              "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"};
};

TEST_F(PathsTest, FoldersFollowXdgRolesAndTheChannel) {
  ::setenv("XDG_CONFIG_HOME", "/xdg/config", 1);
  ::setenv("XDG_STATE_HOME", "relative/is/ignored", 1);
  auto dirs = project_dirs();
  ASSERT_TRUE(dirs.has_value());
  EXPECT_EQ(dirs->config_dir, fs::path("/xdg/config/kivo/Kivo"));
  EXPECT_EQ(dirs->preference_dir, dirs->config_dir);
  EXPECT_EQ(dirs->cache_dir, fs::path("/home/me/.cache/kivo/Kivo"));
  EXPECT_EQ(dirs->data_dir, fs::path("/home/me/.local/share/kivo/Kivo"));
  // The free function data_dir() follows the state role, unlike the data_dir member above. The
  // relative XDG_STATE_HOME is skipped, so the default under HOME applies.
  EXPECT_EQ(data_dir(), fs::path("/home/me/.local/state/kivo/Kivo"));
  EXPECT_EQ(themes_dir(), fs::path("/home/me/.local/share/kivo/Kivo/themes"));
  EXPECT_EQ(config_local_dir(), fs::path("/xdg/config/kivo/Kivo"));
  // This is the bare config root, without the kivo/Kivo part.
  EXPECT_EQ(roaming_app_data_dir(), fs::path("/xdg/config"));
  // The runtime folder has no fallback: with XDG_RUNTIME_DIR unset it is absent.
  EXPECT_FALSE(dirs->runtime_dir.has_value());
  EXPECT_EQ(data_dir().string().find("dev"), std::string::npos);  // no qualifier

  // The new name shows up at once, so the folders are not kept from the first call.
  use_channel(channel::Channel::Dev, "KivoDev");
  EXPECT_EQ(cache_dir(), fs::path("/home/me/.cache/kivo/KivoDev"));
}

TEST_F(PathsTest, WithoutAnAbsoluteHomeTheFoldersLieInThePasswordDatabasesHome) {
  const passwd* user = ::getpwuid(::getuid());
  ASSERT_NE(user, nullptr);
  // Copied into a path of its own, since getpwuid returns static storage that a later call may
  // overwrite.
  const fs::path home = user->pw_dir;
  // The cast gives all three list elements the type const char*; a plain nullptr would stop the
  // loop's type from being deduced.
  for (const char* value : {static_cast<const char*>(nullptr), "", "relative/home"}) {
    SCOPED_TRACE(value ? value : "unset");
    if (value) {
      ::setenv("HOME", value, 1);
    } else {
      ::unsetenv("HOME");
    }
    ASSERT_TRUE(project_dirs().has_value());
    EXPECT_EQ(data_dir(), home / ".local/state/kivo/Kivo");
    EXPECT_EQ(config_local_dir(), home / ".config/kivo/Kivo");
    EXPECT_EQ(cache_dir(), home / ".cache/kivo/Kivo");
    EXPECT_EQ(themes_dir(), home / ".local/share/kivo/Kivo/themes");
    EXPECT_EQ(roaming_app_data_dir(), home / ".config");
  }
}

TEST_F(PathsTest, CreatesNothing) {
  auto root = fs::temp_directory_path() / ("kivo-paths-" + std::to_string(::getpid()));
  ::setenv("HOME", root.c_str(), 1);
  (void)project_dirs();
  (void)data_dir();
  (void)themes_dir();
  // Any folder made below HOME would have created this root too.
  EXPECT_FALSE(fs::exists(root));
}

}  // namespace
}  // namespace kivo_core::paths
