/*
 * Builds the addresses used to reach the session-sharing server and judges whether an address may
 * be opened. The one-argument session_sharing_url picks the server and the version setting, then
 * leaves the joining to the four-argument overload. Values from the test driver's environment take
 * precedence over the channel, but only while KIVO_INTEGRATION is set.
 */
#include "terminal/shared_session/server_urls.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "channel/state.h"
#include "features/feature_flag.h"

#ifndef KIVO_VERSION
// Used only when the build does not define the version; the tag is then "v0.0.0".
#define KIVO_VERSION "0.0.0"
#endif

namespace kivo::terminal::shared_session {

std::string resume_path(std::string_view session_id) { return "/sessions/" + std::string(session_id) + "/resume"; }
std::string join_path(std::string_view session_id) { return "/sessions/join/" + std::string(session_id); }

std::string client_version_tag() { return std::string("v") + KIVO_VERSION; }

std::string session_sharing_url(std::string_view server, std::string_view path, bool with_version,
                                std::string_view version_tag) {
  std::string url(server);
  url += path;
  if (with_version) {
    // A path that already has a query gets "&", otherwise "?" starts one: "/sessions/create" with
    // tag "v1" ends in "/sessions/create?version=v1".
    url += path.find('?') != std::string_view::npos ? "&version=" : "?version=";
    url += version_tag;
  }
  return url;
}

namespace {

// Only the test driver's mode reads these: it points the app at a local server.
const char* integration_value(const char* name) {
  if (std::getenv("KIVO_INTEGRATION") == nullptr) return nullptr;
  const char* value = std::getenv(name);
  // A variable set to an empty string counts as unset, so callers see either null or at least one
  // character.
  return value && *value ? value : nullptr;
}

}  // namespace

std::optional<std::uint64_t> integration_size_limit() {
  const char* text = integration_value("KIVO_SESSION_SHARING_MAX_BYTES");
  if (!text) return std::nullopt;
  std::uint64_t value = 0;
  const auto* end = text + std::strlen(text);
  const auto [at, error] = std::from_chars(text, end, value);
  // The whole text must be a number: "12x" stops early and "-1" or a value beyond 64 bits fails,
  // and each gives no limit.
  if (error != std::errc{} || at != end) return std::nullopt;
  return value;
}

std::optional<std::string> session_sharing_url(std::string path) {
  std::optional<std::string> server;
  if (const char* local = integration_value("KIVO_SESSION_SHARING_SERVER_URL")) {
    server = local;
  } else {
    server = kivo_core::channel::ChannelState::session_sharing_server_url();
  }
  if (!server) return std::nullopt;
  const bool acls = kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::SessionSharingAcls);
  return session_sharing_url(*server, path, acls, client_version_tag());
}

bool is_allowed_server_url(std::string_view url) {
  if (url.starts_with("wss://")) return true;
  if (!url.starts_with("ws://")) return false;
  std::string_view rest = url.substr(5);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) return false;
  std::string_view host = rest;
  if (host.starts_with('[')) {
    // An IPv6 host contains colons itself, so it is cut after the bracket: "[::1]:8080" becomes
    // "[::1]". With no closing bracket the whole text stays and matches nothing.
    host = host.substr(0, host.find(']') == std::string_view::npos ? host.size() : host.find(']') + 1);
  } else if (const auto colon = host.find(':'); colon != std::string_view::npos) {
    host = host.substr(0, colon);
  }
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

}  // namespace kivo::terminal::shared_session
