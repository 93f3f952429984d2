// UTF-8 helpers for text the program receives inside sequences.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kivo::terminal::model::ansi {

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);
// At most `max_bytes` of valid UTF-8 `text`, cut before a character, never inside one.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// Dev, Integration and Local: where payloads that may hold user data are logged in full.
bool is_development_channel();

}  // namespace kivo::terminal::model::ansi
