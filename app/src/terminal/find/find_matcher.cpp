/*
 * Compiles the query into an RE2 matcher, or returns RE2's message when the pattern is invalid.
 */
#include "terminal/find/find_matcher.h"

namespace kivo::terminal::find {

std::expected<std::unique_ptr<re2::RE2>, std::string> compile_matcher(const FindQuery& query) {
  re2::RE2::Options options;
  options.set_case_sensitive(query.case_sensitive);
  options.set_log_errors(false);
  // Quoting makes literal text match itself: "a.b" becomes "a\.b".
  const std::string pattern = query.regex ? query.text : re2::RE2::QuoteMeta(query.text);
  auto matcher = std::make_unique<re2::RE2>(pattern, options);
  if (!matcher->ok()) return std::unexpected(matcher->error());
  return matcher;
}

}  // namespace kivo::terminal::find
