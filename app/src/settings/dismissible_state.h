// The state of a banner the user can dismiss, stored as a setting value.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kivo::settings {

enum class DismissibleState : std::uint8_t { NotDismissed = 0, Open = 1, Dismissed = 2 };
constexpr std::array<std::string_view, 3> variant_names(DismissibleState) { return {"NotDismissed", "Open", "Dismissed"}; }

}  // namespace kivo::settings
