// The longest common prefix of the completion candidates that can extend the typed word.
//
// Compared code point by code point, case-sensitively, without normalisation; the result borrows
// the first bytes of the first eligible candidate's text and always ends on a character boundary.
#pragma once

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>

namespace kivo::prefix {

// A candidate as the completion engine hands it over: its display text, and whether its kind is
// one of the two that carry the flag and that flag is set.
struct Candidate {
  std::string_view text;
  bool eligible = false;
};

std::optional<std::string_view> longest_common_prefix(std::span<const Candidate> candidates);

}  // namespace kivo::prefix
