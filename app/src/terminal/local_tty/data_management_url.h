// The link of the privacy page to the user's data on the server.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kivo::terminal::local_tty {

// `server_root_url` + "/data_management", and "?customToken=" with the auth manager's token when
// it gave one. The token is percent-encoded: it is a credential, and a "&" or "#" in it must not
// end the value or add parameters.
std::string data_management_url(std::string_view server_root_url, const std::optional<std::string>& custom_token);

}  // namespace kivo::terminal::local_tty
