// The per-channel configuration record, stored once by the program's main and read everywhere.
//
// A read before `ChannelState::init` gives the built-in record of the Dev channel. Every accessor
// takes the global's lock for one copy and calls out to nothing while holding it, so it may be
// used from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "features/feature_flag.h"
#include "url.h"

namespace kivo_core::channel {

enum class Channel : std::uint8_t {
  Stable = 0,
  Beta = 1,
  Canary = 2,
  Preview = 3,
  Dev = 4,
  Integration = 5,
  Local = 6,
};

// True for the five release channels (Stable to Dev).
constexpr bool is_release_channel(Channel channel) { return static_cast<std::uint8_t>(channel) <= 4; }

std::string_view debug_name(Channel channel);    // "Stable"
std::string_view display_text(Channel channel);  // "stable_release"

struct AppId {
  std::string qualifier;
  std::string organization;
  std::string application_name;

  // The three fields joined by ".", as in "dev.kivo.Kivo".
  std::string to_string() const;
  std::string debug_text() const;
  bool operator==(const AppId&) const = default;
};

struct ChannelConfig {
  Channel channel = Channel::Dev;
  AppId app_id{"dev", "kivo", "KivoDev"};
  features::FeatureSet additional_features;
  std::string firebase_api_key;
  std::string server_root_url;
  std::string ws_server_url;
  std::optional<std::string> session_sharing_server_url;
  std::string rudderstack_write_key;
  std::string rudderstack_root_url;
  std::string releases_base_url;
  std::string sentry_url;
  std::string logfile_name;
  bool show_autoupdate_menu_items = false;

  // The standard structure form of every field, the three secrets masked.
  std::string debug_text() const;
};

// The record of this build, with the secrets the build configuration supplied.
ChannelConfig build_config();

struct ChannelState {
  static void init(ChannelConfig config);

  static Channel channel();
  static AppId app_id();
  static features::FeatureSet additional_features();
  static std::string firebase_api_key();
  static std::string server_root_url();
  // Stops the program with "Server root URL should be valid" when the text is not a URL.
  static kivo::Url server_root_url_parsed();
  static std::string ws_server_url();
  static std::optional<std::string> session_sharing_server_url();
  static std::string rudderstack_write_key();
  static std::string rudderstack_root_url();
  static std::string releases_base_url();
  static std::string sentry_url();
  static std::string logfile_name();
  static bool show_autoupdate_menu_items();
  static std::string debug_description();
};

}  // namespace kivo_core::channel
