// Text conversions shared by the JSON and key-value readers of hook messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/model/ansi/dcs_hooks.h"

namespace kivo::terminal::model::ansi::hook_text {

// Unicode white space removed at both ends, then NUL characters removed from the end.
std::string trimmed(std::string_view text);
// The text split at Unicode white space into distinct words; empty words dropped.
WordSet words(std::string_view text);
// A decimal floating-point number taking the whole text.
std::optional<double> number(std::string_view text);
// Decimal digits with an optional sign, within range; nothing otherwise.
std::optional<std::int32_t> int32(std::string_view text);
std::optional<std::uint64_t> uint64(std::string_view text);

}  // namespace kivo::terminal::model::ansi::hook_text
