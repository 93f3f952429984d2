// The byte pre-check that lets the matcher skip lines: it must never hide a built-in secret.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include <re2/re2.h>

#include "terminal/model/secrets.h"

namespace kivo::terminal::model::secrets {
namespace {

bool needed(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == ':' || c == '-' || c == '_' || c == '.';
}

// Lines made only of bytes the pre-check lets pass are matched by no built-in pattern, whatever
// their shape: every byte value but the needed ones, weighted towards the letters and marks the
// patterns are built from.
TEST(SecretPrecheck, TextWithoutTheNeededBytesMatchesNoBuiltInPattern) {
  std::string alphabet = "abcdefxyzghpkstrlive   ()+=/\\,;!?@#$%&*'\"\t\n";
  for (int b = 1; b < 256; ++b) {
    if (!needed(static_cast<unsigned char>(b))) alphabet += static_cast<char>(b);
  }
  std::vector<std::unique_ptr<RE2>> patterns;
  for (const std::string& p : default_patterns()) patterns.push_back(std::make_unique<RE2>(p));
  std::mt19937 rng(7);
  for (int i = 0; i < 3000; ++i) {
    std::string text(1 + rng() % 120, ' ');
    for (char& c : text) c = alphabet[rng() % alphabet.size()];
    ASSERT_FALSE(may_hold_built_in_secret(text)) << text;
    for (std::size_t k = 0; k < patterns.size(); ++k) {
      ASSERT_FALSE(RE2::PartialMatch(text, *patterns[k])) << "pattern " << k << " in \"" << text << '"';
    }
  }
}

TEST(SecretPrecheck, AnyNeededByteAnywhereCounts) {
  for (const char c : std::string("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ:-_.")) {
    for (const std::size_t length : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 24u, 32u, 33u, 64u}) {
      for (std::size_t at = 0; at < length; ++at) {
        std::string text(length, 'q');
        text[at] = c;
        EXPECT_TRUE(may_hold_built_in_secret(text)) << text;
      }
    }
  }
  EXPECT_FALSE(may_hold_built_in_secret(""));
  EXPECT_FALSE(may_hold_built_in_secret(std::string(100, ' ')));
  EXPECT_FALSE(may_hold_built_in_secret("caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 lower case words only"));
}

// The matcher still finds secrets in lines that pass, and custom patterns are never skipped.
TEST(SecretPrecheck, MatcherResultsAreUnchanged) {
  const auto matcher = default_matcher();
  EXPECT_EQ(matcher->find_all("ip 10.0.0.1 here"), (std::vector<std::pair<std::size_t, std::size_t>>{{3, 11}}));
  EXPECT_TRUE(matcher->find_all("no secrets in lower case text at all").empty());
  const auto custom = SecretMatcher::build({default_patterns().front(), "hunter"});
  ASSERT_TRUE(custom.has_value());
  EXPECT_EQ((*custom)->find_all("my hunter"), (std::vector<std::pair<std::size_t, std::size_t>>{{3, 9}}));
}

}  // namespace
}  // namespace kivo::terminal::model::secrets
