/*
 * Reduces the optional name and breadcrumb matches of one result to a single number for ranking.
 */
#include "search/notebook_embedding/embedded_fuzzy_match.h"

#include <limits>

#include "log.h"

namespace kivo::search::embedded_fuzzy_match {

double score(const FuzzyMatchEmbeddedObjectResult& result) {
  const auto& name = result.name_match_result;
  const auto& breadcrumb = result.breadcrumb_match_result;
  if (!breadcrumb) {
    if (!name) {
      kivo::log::get("kivo::search::notebook_embedding::embedded_fuzzy_match")
          ->error("Embedded object has neither a name nor breadcrumb match result.");
      return std::numeric_limits<double>::lowest();
    }
    return static_cast<double>(name->score);
  }
  // With breadcrumb 7 and name 4, 11 / 2 gives 5, not 5.5; with breadcrumb 7 alone, 7 / 1 keeps 7.
  std::int64_t sum = breadcrumb->score + (name ? name->score : 0);
  std::int64_t count = name ? 2 : 1;
  return static_cast<double>(sum / count);
}

}  // namespace kivo::search::embedded_fuzzy_match
