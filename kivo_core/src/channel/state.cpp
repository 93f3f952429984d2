/*
 * Keeps one process-wide ChannelConfig behind a mutex and hands out copies of its fields. The
 * accessors pass a small lambda to read(), which locks, copies and unlocks. build_config() only
 * makes a record; it takes effect once it is given to ChannelState::init, which replaces the
 * stored one whole. The debug helpers turn a record into one line of text with its secrets masked,
 * while the plain accessors return the real values.
 */
#include "state.h"

#include <mutex>

#include <fmt/format.h>

#include "channel/build_secrets.h"
#include "fatal.h"

namespace kivo_core::channel {
namespace {

constexpr std::string_view secret_mask = "<redacted>";

struct Global {
  std::mutex mutex;
  ChannelConfig config;
};

// Initialising a local static is thread-safe, so racing first callers still get one instance.
Global& global() {
  static Global* instance = new Global();  // read by threads that may outlive static teardown
  return *instance;
}

// The plain auto return type drops references, so the caller gets a copy made before the lock is
// released. The lambda runs with the mutex held, and the mutex isn't recursive, so it must not
// call another accessor.
template <typename F>
auto read(F&& field) {
  auto& g = global();
  std::lock_guard lock(g.mutex);
  return field(g.config);
}

// Escapes quotes and backslashes only, so a"b becomes "a\"b"; other characters, line breaks
// included, go through as they are.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The crash-report address carries its public key as the URL's user part; mask just that.
std::string masked_sentry_url(std::string_view url) {
  auto scheme_end = url.find("://");
  auto at = url.find('@');
  if (scheme_end == std::string_view::npos || at == std::string_view::npos || at < scheme_end) {
    return std::string(url);
  }
  return fmt::format("{}{}{}", url.substr(0, scheme_end + 3), secret_mask, url.substr(at));
}

// An empty secret shows as empty quotes, so the debug text tells an unset key from a set one
// without giving its length.
std::string secret_debug(std::string_view secret) {
  return secret.empty() ? "\"\"" : fmt::format("\"{}\"", secret_mask);
}

}  // namespace

std::string_view debug_name(Channel channel) {
  switch (channel) {
    case Channel::Stable: return "Stable";
    case Channel::Beta: return "Beta";
    case Channel::Canary: return "Canary";
    case Channel::Preview: return "Preview";
    case Channel::Dev: return "Dev";
    case Channel::Integration: return "Integration";
    case Channel::Local: return "Local";
  }
  // Reached only by a value cast from outside the enumerators. With no default case in the switch,
  // compilers can warn when a new channel is left out.
  return "Unknown";
}

// The names don't follow one pattern: release channels end in _release, Integration in _test, and
// Local has no suffix.
std::string_view display_text(Channel channel) {
  switch (channel) {
    case Channel::Stable: return "stable_release";
    case Channel::Beta: return "beta_release";
    case Channel::Canary: return "canary_release";
    case Channel::Preview: return "preview_release";
    case Channel::Dev: return "dev_release";
    case Channel::Integration: return "integration_test";
    case Channel::Local: return "local";
  }
  return "unknown";
}

std::string AppId::to_string() const {
  return fmt::format("{}.{}.{}", qualifier, organization, application_name);
}

std::string AppId::debug_text() const {
  // Doubled braces are how fmt writes a literal brace.
  return fmt::format("AppId {{ qualifier: {}, organization: {}, application_name: {} }}", quoted(qualifier),
                     quoted(organization), quoted(application_name));
}

std::string ChannelConfig::debug_text() const {
  std::string features = "{";
  for (auto flag : additional_features) {
    // A size above 1 means a name already follows the opening brace, so commas fall between names
    // only and an empty set prints as {}.
    if (features.size() > 1) features += ", ";
    features += features::debug_name(flag);
  }
  features += "}";
  auto sharing = session_sharing_server_url ? fmt::format("Some({})", quoted(*session_sharing_server_url))
                                            : std::string("None");
  // The arguments match the placeholders by position alone, so swapping two strings would mislabel
  // them without an error. A new secret field has to go through secret_debug here to stay masked.
  return fmt::format(
      "ChannelState {{ channel: {}, app_id: {}, additional_features: {}, firebase_api_key: {}, "
      "server_root_url: {}, ws_server_url: {}, session_sharing_server_url: {}, rudderstack_write_key: {}, "
      "rudderstack_root_url: {}, releases_base_url: {}, sentry_url: {}, logfile_name: {}, "
      "show_autoupdate_menu_items: {} }}",
      debug_name(channel), app_id.debug_text(), features, secret_debug(firebase_api_key), quoted(server_root_url),
      quoted(ws_server_url), sharing, secret_debug(rudderstack_write_key), quoted(rudderstack_root_url),
      quoted(releases_base_url), quoted(masked_sentry_url(sentry_url)), quoted(logfile_name),
      show_autoupdate_menu_items);
}

// Fields not set here, such as additional_features, keep the defaults of ChannelConfig.
ChannelConfig build_config() {
  ChannelConfig config;
  config.channel = Channel::Stable;
  config.app_id = AppId{"dev", "kivo", "Kivo"};
  config.firebase_api_key = build_secrets::firebase_api_key;
  config.server_root_url = "https://app.kivo.dev";
  config.ws_server_url = "wss://rtc.kivo.dev/graphql/v2";
  config.session_sharing_server_url = "wss://sessions.kivo.dev";
  config.rudderstack_write_key = build_secrets::rudderstack_write_key;
  config.rudderstack_root_url = "https://dataplane.kivo.dev";
  config.releases_base_url = "https://releases.kivo.dev";
  // Without a public key there is no address to send crash reports to.
  std::string_view sentry_key = build_secrets::sentry_public_key;
  config.sentry_url = sentry_key.empty() ? "" : fmt::format("https://{}@crash.kivo.dev/1", sentry_key);
  config.logfile_name = "kivo.log";
  config.show_autoupdate_menu_items = true;
  return config;
}

void ChannelState::init(ChannelConfig config) {
  auto& g = global();
  std::lock_guard lock(g.mutex);
  // The swap happens under the lock, so no reader sees a half-replaced record. Two separate
  // accessor calls can still fall on either side of it.
  g.config = std::move(config);
}

Channel ChannelState::channel() { return read([](auto& c) { return c.channel; }); }
AppId ChannelState::app_id() { return read([](auto& c) { return c.app_id; }); }
features::FeatureSet ChannelState::additional_features() {
  return read([](auto& c) { return c.additional_features; });
}
std::string ChannelState::firebase_api_key() { return read([](auto& c) { return c.firebase_api_key; }); }
std::string ChannelState::server_root_url() { return read([](auto& c) { return c.server_root_url; }); }
kivo::Url ChannelState::server_root_url_parsed() {
  // server_root_url() has released the lock by the time its copy is parsed, so neither the parsing
  // nor the fatal exit holds it. The text is parsed afresh on each call.
  auto parsed = kivo::Url::parse(server_root_url());
  if (!parsed) kivo::fatal("Server root URL should be valid");
  return *parsed;
}
std::string ChannelState::ws_server_url() { return read([](auto& c) { return c.ws_server_url; }); }
std::optional<std::string> ChannelState::session_sharing_server_url() {
  return read([](auto& c) { return c.session_sharing_server_url; });
}
std::string ChannelState::rudderstack_write_key() { return read([](auto& c) { return c.rudderstack_write_key; }); }
std::string ChannelState::rudderstack_root_url() { return read([](auto& c) { return c.rudderstack_root_url; }); }
std::string ChannelState::releases_base_url() { return read([](auto& c) { return c.releases_base_url; }); }
std::string ChannelState::sentry_url() { return read([](auto& c) { return c.sentry_url; }); }
std::string ChannelState::logfile_name() { return read([](auto& c) { return c.logfile_name; }); }
bool ChannelState::show_autoupdate_menu_items() { return read([](auto& c) { return c.show_autoupdate_menu_items; }); }
// The whole text is built under one lock, so its fields belong to the same record. That works
// because debug_text reads the record it is given and uses no ChannelState accessor.
std::string ChannelState::debug_description() { return read([](auto& c) { return c.debug_text(); }); }

}  // namespace kivo_core::channel
