// UTF-8 helpers for text the program receives inside sequences.
#pragma once

#include <string>
#include <string_view>

namespace kivo::terminal::model::ansi {

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// Dev, Integration and Local: where payloads that may hold user data are logged in full.
bool is_development_channel();

}  // namespace kivo::terminal::model::ansi
