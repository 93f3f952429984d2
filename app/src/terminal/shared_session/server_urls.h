// The websocket addresses of the session-sharing server for creating, resuming and joining a
// session.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kivo::terminal::shared_session {

inline constexpr std::string_view kCreatePath = "/sessions/create";
std::string resume_path(std::string_view session_id);
std::string join_path(std::string_view session_id);

// The channel's server followed by `path`, with the client's version tag when the access-list
// flag is on; none when the channel has no session-sharing server.
std::optional<std::string> session_sharing_url(std::string path);

// The same from explicit parts (what the function above reads from the channel and the flag).
std::string session_sharing_url(std::string_view server, std::string_view path, bool with_version,
                                std::string_view version_tag);

// The build's version tag: "v" and the version.
std::string client_version_tag();

// The size limit the test driver's environment gives shares, if any.
std::optional<std::uint64_t> integration_size_limit();

// Whether a client may open this address: wss anywhere, ws only to a loopback host.
bool is_allowed_server_url(std::string_view url);

}  // namespace kivo::terminal::shared_session
