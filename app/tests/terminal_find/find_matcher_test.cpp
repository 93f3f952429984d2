/*
 * Checks how a query's text, regex flag and case flag turn into an RE2 matcher, by searching short
 * strings.
 */
#include <gtest/gtest.h>

#include "terminal/find/find_matcher.h"

namespace kivo::terminal::find {
namespace {

// A pattern that fails to compile fails the test here, so an expected false means no match; the
// invalid pattern below therefore calls compile_matcher directly.
bool finds(const FindQuery& query, std::string_view text) {
  auto matcher = compile_matcher(query);
  EXPECT_TRUE(matcher) << query.text;
  return matcher && re2::RE2::PartialMatch(text, **matcher);
}

TEST(FindMatcher, WordBoundariesLiteralsAndCase) {
  EXPECT_TRUE(finds({"\\bfoo\\b", true, false}, "a foo b"));
  EXPECT_FALSE(finds({"\\bfoo\\b", true, false}, "afoob"));
  EXPECT_TRUE(finds({"foo\\b", true, false}, "foo\xC3\xA9"))
      << "the boundary is ASCII: a non-ASCII letter is not a word character";
  EXPECT_TRUE(finds({"a.b", false, false}, "x a.b y"));
  EXPECT_FALSE(finds({"a.b", false, false}, "axb"));
  EXPECT_TRUE(finds({"ERROR", false, false}, "error: x"));
  EXPECT_FALSE(finds({"ERROR", false, true}, "error: x"));
  EXPECT_TRUE(finds({"(", false, false}, "f(x)"));
  EXPECT_FALSE(compile_matcher({"(", true, false}));
}

}  // namespace
}  // namespace kivo::terminal::find
