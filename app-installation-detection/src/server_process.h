// Starting the installation-detection server as a second process of this executable, tied to the
// application so that it answers exactly while the application runs.
#pragma once

#include <expected>
#include <string>
#include <system_error>
#include <vector>

#include "blocking/command.h"

namespace app_installation_detection {

// Starts this executable again with this process's own arguments (program path left out) and
// the server switch, in the application's job. A failure is dropped without a message; the
// application never waits for, talks to or stops the server.
void spawn_server_process();

// The spawn itself, for a given executable and argument list (program path left out).
std::expected<command::blocking::Child, std::error_code> spawn_server(const std::string& executable,
                                                                      std::vector<std::string> arguments);

}  // namespace app_installation_detection
