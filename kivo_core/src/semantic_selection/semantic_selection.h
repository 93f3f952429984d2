// How far a double-click selection reaches.
//
// With smart selection on, the token under the pointer is recognised by an ordered list of
// patterns (URL, e-mail address, number in scientific notation, file path, identifier) and the
// whole match is selected; an earlier pattern wins over a later one. With it off, the selection
// grows over word characters and stops at word-boundary characters, minus the characters the
// user allows in words.
//
// `SemanticSelection` is used on the UI thread; the model wrapper that owns it notifies its
// observers after `toggle_smart_select` and `reset_word_char_allowlist`. `smart_select_range`
// and `word_boundary_chars` may run on any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "user_preferences/user_preferences.h"

namespace kivo_core::semantic_selection {

inline constexpr std::string_view smart_select_key = "SmartSelect";
inline constexpr std::string_view word_char_allowlist_key = "WordCharAllowlist";
inline constexpr std::string_view default_word_char_allowlist = "-.~/\\";

using CharSet = std::set<char32_t>;

class SemanticSelection {
 public:
  // Reads both settings; absent, unreadable or invalid values give the defaults.
  explicit SemanticSelection(user_preferences::UserPreferences& preferences);

  // Flips the mode and stores it ("true" / "false"); a store failure is ignored.
  void toggle_smart_select(user_preferences::UserPreferences& preferences);
  // Back to "-.~/\" and stores it; a store failure is ignored.
  void reset_word_char_allowlist(user_preferences::UserPreferences& preferences);

  // Nothing while smart selection is on; else the default boundary characters that the
  // allowlist does not name.
  std::optional<CharSet> word_boundary_chars() const;

  bool smart_select_enabled() const { return smart_select_enabled_; }
  const std::string& word_char_allowlist() const { return word_char_allowlist_; }
  const CharSet& word_chars() const { return word_chars_; }

 private:
  void set_allowlist(std::string allowlist);

  std::string word_char_allowlist_;
  CharSet word_chars_;
  bool smart_select_enabled_ = true;
};

// The 33 characters that end a word by default (space is not one of them).
const CharSet& default_word_boundary_chars();

// The byte range of the recognised token containing byte `position` of `text`, or nothing.
std::optional<std::pair<std::size_t, std::size_t>> smart_select_range(std::string_view text,
                                                                     std::size_t position);

}  // namespace kivo_core::semantic_selection
