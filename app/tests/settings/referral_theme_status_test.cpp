/*
 * Runs a table of stored texts through read_fetch_status and compares each result with the
 * expected status. A JSON string holding an exact name is accepted, with whitespace around it, and
 * so is an object that pairs one name with null. The refused texts and the missing value come back
 * as NotFetched, not as an error.
 */
#include "themes/referral_theme_status.h"

#include <gtest/gtest.h>

#include <string>

namespace kivo::themes {
namespace {

TEST(ReferralThemeStatus, ReadsOneExactNameAndTakesNotFetchedForAnythingElse) {
  struct Case {
    std::optional<std::string> stored = {};
    FetchStatus status = FetchStatus::NotFetched;
  };
  const Case cases[] = {
      {"\"Active\"", FetchStatus::Active},
      {" \"Inactive\"\n", FetchStatus::Inactive},
      {"{\"Inactive\":null}", FetchStatus::Inactive},
      {"\"NotFetched\"", FetchStatus::NotFetched},
      // Refused, so not fetched: wrong case, a value other than null, more than one value.
      {"\"active\"", FetchStatus::NotFetched},
      {"{\"Active\":1}", FetchStatus::NotFetched},
      {"{\"Active\":null,\"Inactive\":null}", FetchStatus::NotFetched},
      {"\"Active\" x", FetchStatus::NotFetched},
      {"2", FetchStatus::NotFetched},
      {"", FetchStatus::NotFetched},
      {std::nullopt, FetchStatus::NotFetched},
  };
  for (const Case& c : cases) {
    // The view points into the string owned by the case, which outlives the call.
    const std::optional<std::string_view> stored =
        c.stored ? std::optional<std::string_view>(*c.stored) : std::nullopt;
    EXPECT_EQ(read_fetch_status(stored), c.status) << c.stored.value_or("(missing)");
  }
}

}  // namespace
}  // namespace kivo::themes
