// Platform-standard commands (copy, close, ...) whose keystroke each platform chooses, and the
// table that names the kind each code stands for on this platform.
#pragma once

#include <cstdint>

namespace kivo::util::bindings {

// One of 92 codes, 0 to 91.
enum class CustomAction : std::uint64_t {
  Copy = 16,
  Close = 71,
};

inline constexpr std::uint64_t custom_action_count = 92;

// The kind the table holds for `action`; on this platform every code stands for itself. A code
// outside the table stops the program: no valid action gets there.
CustomAction custom_action_kind(CustomAction action);

}  // namespace kivo::util::bindings
