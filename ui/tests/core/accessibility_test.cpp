/*
 * Checks two conversions of strings for the platform: text into what is spoken for it, and an
 * application id into UTF-16 units. Text made of whitespace alone, a single capital or a left
 * brace is spelled out in words, while the longer texts with other characters pass unchanged.
 */
#include "accessibility/content.h"

#include <gtest/gtest.h>

#include "platform/app_user_model_id.h"

namespace kivoui::accessibility {
namespace {

TEST(AccessibilityContent, SpokenText) {
  const std::pair<const char*, const char*> cases[] = {
      {" ", "space"},     {"  ", "space space"}, {"\t", "tab"},     {"\n", "newline"},
      {" \t\n", "space tab newline"},            {"", ""},          {"\r", ""},
      {"\r\n", "newline"}, {"A", "capital A"},   {"a", "a"},        {"{", "left brace"},
      {"#", "#"},          {" a ", " a "},       {"Command Input.", "Command Input."},
  };
  for (auto [text, spoken] : cases) EXPECT_EQ(spoken_text(text), spoken) << "'" << text << "'";
  AccessibilityContent content("A", std::string(), 11);
  EXPECT_EQ(content.text, "capital A");
  EXPECT_EQ(content.help, std::string());  // present and empty stays present
  EXPECT_EQ(content.role, 11);
  EXPECT_FALSE(AccessibilityContent("x", std::nullopt, 2).help);
}

TEST(AppUserModelId, Utf16WithSurrogatesAndNul) {
  auto units = platform::app_user_model_id_units("a\xF0\x9F\x98\x80");  // U+1F600
  // 0x1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give 0xD83D and its lower ten,
  // 0x200, give 0xDE00. The zero ends the string.
  EXPECT_EQ(units, (std::vector<char16_t>{u'a', 0xD83D, 0xDE00, 0}));
  EXPECT_EQ(platform::app_user_model_id_units(""), (std::vector<char16_t>{0}));
  EXPECT_TRUE(platform::set_app_user_model_id("dev.kivo.Kivo"));
  EXPECT_EQ(platform::app_user_model_id(), "dev.kivo.Kivo");
  platform::init_app_user_model_id("\xff");  // logged, start-up goes on
  EXPECT_EQ(platform::app_user_model_id(), "dev.kivo.Kivo");
}

}  // namespace
}  // namespace kivoui::accessibility
