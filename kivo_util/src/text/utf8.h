// UTF-8 validation for text that arrives as bytes (files, secrets, shell output).
#pragma once

#include <string_view>

namespace kivo::text {

// True when the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing past
// U+10FFFF, no truncated sequence at the end.
bool is_valid_utf8(std::string_view bytes);

}  // namespace kivo::text
