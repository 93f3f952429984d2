// UUIDs as text: read from the hyphenated, plain 32-digit, braced and URN forms, written
// hyphenated in lower case.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace kivo::terminal::shared_session::platform {

using Uuid = std::array<std::uint8_t, 16>;

std::expected<Uuid, std::string> parse_uuid(std::string_view text);
std::string format_uuid(const Uuid& uuid);

}  // namespace kivo::terminal::shared_session::platform
