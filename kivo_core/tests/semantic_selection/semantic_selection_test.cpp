/*
 * Covers the selection settings and the pattern matching behind smart selection. SemanticSelection
 * reads its two values as JSON text from a preference store when it is built, and its changing
 * methods write back to the store passed to them. With smart selection on there are no word
 * boundary characters to offer, so those tests switch it off first. smart_select_range works apart
 * from the store, on a text and a byte position.
 */
#include <map>

#include <gtest/gtest.h>

#include "semantic_selection/semantic_selection.h"

namespace kivo_core::semantic_selection {
namespace {

// A preference store in memory, standing in for the file store.
class MemoryPreferences final : public user_preferences::UserPreferences {
 public:
  std::expected<void, std::error_code> write_value(std::string_view key, std::string_view value) override {
    values[std::string(key)] = std::string(value);
    return {};
  }
  std::expected<std::optional<std::string>, std::error_code> read_value(std::string_view key) override {
    auto found = values.find(std::string(key));
    if (found == values.end()) return std::nullopt;
    return found->second;
  }
  std::expected<void, std::error_code> remove_value(std::string_view key) override {
    values.erase(std::string(key));
    return {};
  }
  std::map<std::string, std::string> values;
};

// A value that is not JSON, has trailing text or is of the wrong kind falls back to the default:
// "yes" leaves smart selection on, and 17 leaves the standard allowlist. White space around a
// valid value is accepted.
TEST(SemanticSelection, DefaultsAndStoredValues) {
  struct Case {
    std::map<std::string, std::string> stored;
    bool smart;
    std::string allowlist;
  } cases[] = {
      {{}, true, "-.~/\\"},
      {{{"SmartSelect", "false"}}, false, "-.~/\\"},
      {{{"SmartSelect", "yes"}}, true, "-.~/\\"},
      {{{"WordCharAllowlist", " \":\" "}}, true, ":"},
      {{{"WordCharAllowlist", "\":\" trailing"}}, true, "-.~/\\"},
      {{{"WordCharAllowlist", "17"}}, true, "-.~/\\"},
  };
  for (const auto& c : cases) {
    MemoryPreferences preferences;
    preferences.values = c.stored;
    SemanticSelection selection(preferences);
    EXPECT_EQ(selection.smart_select_enabled(), c.smart);
    EXPECT_EQ(selection.word_char_allowlist(), c.allowlist);
  }
}

TEST(SemanticSelection, WordBoundariesLeaveOutAllowedCharacters) {
  MemoryPreferences preferences;
  preferences.values["SmartSelect"] = "false";
  SemanticSelection selection(preferences);
  auto boundaries = selection.word_boundary_chars();
  ASSERT_TRUE(boundaries.has_value());
  EXPECT_EQ(default_word_boundary_chars().size(), 33u);
  // The five characters of the default allowlist are taken out of the 33 defaults: 33 - 5 = 28.
  EXPECT_EQ(boundaries->size(), 28u);
  for (char32_t kept : {U'-', U'.', U'~', U'/', U'\\'}) EXPECT_FALSE(boundaries->contains(kept));
  EXPECT_TRUE(boundaries->contains(U':'));
  EXPECT_TRUE(boundaries->contains(U'\u00BB'));
  EXPECT_FALSE(boundaries->contains(U' '));

  // The stored JSON string holds a colon, a space, an escaped tab and «, of which the colon and «
  // remain as word characters.
  preferences.values["WordCharAllowlist"] = "\": \\t\u00AB\"";
  SemanticSelection with_colon(preferences);
  EXPECT_EQ(with_colon.word_chars(), (CharSet{U':', U'\u00AB'}));  // white space skipped
  EXPECT_FALSE(with_colon.word_boundary_chars()->contains(U':'));

  // Without a stored value smart selection is on again, so the boundaries are absent.
  preferences.values.erase("SmartSelect");
  EXPECT_FALSE(SemanticSelection(preferences).word_boundary_chars().has_value());
}

TEST(SemanticSelection, ToggleAndResetAreStored) {
  MemoryPreferences preferences;
  preferences.values["WordCharAllowlist"] = "\"#\"";
  SemanticSelection selection(preferences);
  selection.toggle_smart_select(preferences);
  EXPECT_FALSE(selection.smart_select_enabled());
  EXPECT_EQ(preferences.values["SmartSelect"], "false");
  selection.toggle_smart_select(preferences);
  EXPECT_EQ(preferences.values["SmartSelect"], "true");

  selection.reset_word_char_allowlist(preferences);
  EXPECT_EQ(selection.word_char_allowlist(), "-.~/\\");
  // The reset stores the default explicitly instead of removing the key. JSON doubles the single
  // backslash.
  EXPECT_EQ(preferences.values["WordCharAllowlist"], "\"-.~/\\\\\"");
  EXPECT_EQ(SemanticSelection(preferences).word_char_allowlist(), "-.~/\\");
}

// In the first case "example" starts at byte 12, inside the URL, and the range is 4 to 31, the end
// being exclusive. The path cases give the same range from two starting points and leave out
// ":12".
TEST(SmartSelectRange, EarlierPatternsWin) {
  struct Case {
    std::string text;
    std::string at;  // the position is the start of the first occurrence of this text
    std::optional<std::string> selected;
  } cases[] = {
      {"see https://example.com/a/b?q=1 now", "example", "https://example.com/a/b?q=1"},
      {"mail me@example.org today", "example", "me@example.org"},
      {"value 6.02e23 here", "02", "6.02e23"},
      {"open ~/src/kivo-app/main.cpp:12", "kivo", "~/src/kivo-app/main.cpp"},
      {"open ~/src/kivo-app/main.cpp:12", "main", "~/src/kivo-app/main.cpp"},
      {"call foo.bar-baz(1)", "bar", "foo.bar-baz"},
      {"caf\u00e9_na\u00efve x", "na", "caf\u00e9_na\u00efve"},  // word characters are Unicode
      {"one  two", " two", std::nullopt},
  };
  for (const auto& c : cases) {
    auto position = c.text.find(c.at);
    // Guards the table itself: a misspelled search text would otherwise pass npos as the position.
    ASSERT_NE(position, std::string::npos);
    auto range = smart_select_range(c.text, position);
    if (!c.selected) {
      EXPECT_FALSE(range.has_value()) << c.text;
      continue;
    }
    ASSERT_TRUE(range.has_value()) << c.text;
    EXPECT_EQ(c.text.substr(range->first, range->second - range->first), *c.selected) << c.text;
  }
  // A position equal to the text's length lies on no character and selects nothing.
  EXPECT_FALSE(smart_select_range("ab", 2).has_value());
  // Byte 7 lies in "utf8"; the invalid byte before it must not prevent a match.
  EXPECT_TRUE(smart_select_range("bad \xff utf8 word", 7).has_value());
}

}  // namespace
}  // namespace kivo_core::semantic_selection
