// Whether the referral theme was looked up, and what the lookup said: kept in the preference
// "ReceivedReferralTheme" as the JSON string of the status's name.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kivo::themes {

enum class FetchStatus : std::uint8_t { NotFetched = 0, Inactive = 1, Active = 2 };

constexpr std::array<std::string_view, 3> variant_names(FetchStatus) { return {"NotFetched", "Inactive", "Active"}; }

inline constexpr std::string_view kReferralThemeStatusKey = "ReceivedReferralTheme";

// The stored text read as one status; a missing preference, or a text that is not exactly one
// status (names are case-sensitive), is `NotFetched`.
FetchStatus read_fetch_status(const std::optional<std::string_view>& stored);

}  // namespace kivo::themes
