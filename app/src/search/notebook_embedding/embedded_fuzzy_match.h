// The score that an embedded notebook or workflow offers the embedding search: the match of its
// name, of its breadcrumb (the location shown with it), or their whole-number average.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kivo::search {

struct FuzzyMatchResult {
  std::int64_t score = 0;
  std::vector<std::size_t> matched_indices;
};

struct FuzzyMatchEmbeddedObjectResult {
  std::optional<FuzzyMatchResult> name_match_result;
  std::optional<FuzzyMatchResult> breadcrumb_match_result;
};

namespace embedded_fuzzy_match {

// The average is taken in integers (truncated toward zero) before the conversion, so the score is
// a whole number. Neither match gives the lowest finite double, with an error logged.
double score(const FuzzyMatchEmbeddedObjectResult& result);

}  // namespace embedded_fuzzy_match
}  // namespace kivo::search
