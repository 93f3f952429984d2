// The process's application identity, under which the desktop groups its windows and attributes
// its notifications. Set early in start-up; failing to set it is logged and start-up goes on.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace kivoui::platform {

// The identifier as UTF-16 code units with a terminating NUL, as the desktop API takes it.
std::vector<char16_t> app_user_model_id_units(std::string_view identifier);
// Records the identifier for this process; an identifier that is not valid UTF-8 is an error.
std::expected<void, std::string> set_app_user_model_id(std::string identifier);
// Sets it and logs a failure as "Unable to set Windows AppUserModel ID: <error>".
void init_app_user_model_id(std::string identifier);
// The identifier set last, empty before.
const std::string& app_user_model_id();

}  // namespace kivoui::platform
