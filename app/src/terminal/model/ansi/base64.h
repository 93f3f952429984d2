// Base64 with the standard alphabet: decoding accepts canonical padding or none at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kivo::terminal::model::ansi {

std::string base64_encode(std::string_view bytes);
// nullopt for a character outside the alphabet, misplaced padding or a dangling 6-bit group.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace kivo::terminal::model::ansi
