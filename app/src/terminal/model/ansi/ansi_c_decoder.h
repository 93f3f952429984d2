// Decoding of bash's ANSI-C quoted strings ($'...'), as shells print values that hold control
// characters. Never fails: text not in the quoted form comes back unchanged, and escapes that
// cannot be decoded are logged and skipped.
#pragma once

#include <string>
#include <string_view>

namespace kivo::terminal::model::ansi::ansi_c_decoder {

std::string decode(std::string_view text);

}  // namespace kivo::terminal::model::ansi::ansi_c_decoder
