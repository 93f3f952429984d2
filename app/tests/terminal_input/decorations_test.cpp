#include <gtest/gtest.h>

#include <set>

#include "terminal/input/decorations.h"

namespace kivo::terminal::input::decorations {
namespace {

TEST(Decorations, EachCommandHasItsCommandWordAndDescribedTokens) {
  const std::set<std::string, std::less<>> known{"git", "grep"};
  const auto tokens = compute_decorations("FOO=1 git commit -m \"fix it\" | grep $X 2>/dev/null && nosuch 'a b'",
                                          [&](std::string_view w) { return known.contains(w); });
  struct Expected {
    std::string_view text;
    std::optional<TokenKind> kind;
    std::uint64_t position;
  };
  const std::vector<Expected> expected{
      {"FOO=1", TokenKind::Variable, 0},  {"git", TokenKind::Command, 0},    {"commit", TokenKind::Argument, 1},
      {"-m", TokenKind::Option, 2},        {"\"fix it\"", TokenKind::Argument, 3}, {"grep", TokenKind::Command, 0},
      {"$X", TokenKind::Variable, 1},      {"nosuch", std::nullopt, 0},     {"'a b'", TokenKind::Argument, 1},
  };
  ASSERT_EQ(tokens.size(), expected.size());
  const std::string_view text = "FOO=1 git commit -m \"fix it\" | grep $X 2>/dev/null && nosuch 'a b'";
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    EXPECT_EQ(tokens[i].text, expected[i].text);
    EXPECT_EQ(tokens[i].kind, expected[i].kind) << tokens[i].text;
    EXPECT_EQ(tokens[i].position_in_command, expected[i].position) << tokens[i].text;
    EXPECT_EQ(text.substr(tokens[i].start, tokens[i].end - tokens[i].start), tokens[i].text);
  }
}

TEST(Decorations, OnlyPlainWordsCanBeUnderlined) {
  for (std::string_view plain : {"", "ls", "my-tool", "a.b_c/d", "x=y"}) EXPECT_TRUE(is_plain_word(plain)) << plain;
  for (std::string_view syntax : {"$x", "a*", "'q'", "(sub)", "a|b", "~/bin", "x\\y", "{a}", "`c`", "a?"}) {
    EXPECT_FALSE(is_plain_word(syntax)) << syntax;
  }
}

}  // namespace
}  // namespace kivo::terminal::input::decorations
