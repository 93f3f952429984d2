// A text in its printed debug form, as error and debug texts show it.
#pragma once

#include <string>
#include <string_view>

namespace kivo::text {

// Double quotes around it; quotes, backslashes and control characters escaped ("\n", "\0", "\u{1b}").
std::string debug_quoted(std::string_view text);

}  // namespace kivo::text
