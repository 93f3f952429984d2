// How the text of a settings page's one-line fields becomes a setting value: the parses, the
// bounds and what the field shows after a commit. The pages call these with the field's whole
// text and store what comes back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kivo::editor::settings_fields {

// Digits only, after at most one leading "+"; leading zeros allowed; nothing on overflow of
// `bits` (8 or 64). Not trimmed.
std::optional<std::uint64_t> parse_unsigned(std::string_view text, unsigned bits = 64);
// An optional sign, digits with an optional point (5, 5. and .5), an optional exponent. Not
// trimmed. Infinity and not-a-number are refused, as are values beyond a float's range: no
// setting here has a use for them and a NaN would pass every clamp.
std::optional<float> parse_decimal(std::string_view text);
// The shortest decimal that reads back as the value, without a trailing ".0" (8 shows as 8).
std::string format_decimal(float value);

// Font sizes: a whole number from 1 to 120; anything else stores nothing and the field keeps
// the typed text.
std::optional<float> font_size_to_commit(std::string_view text);
// Alt-screen padding, stored on every edit: a number not less than 0.
std::optional<float> alt_screen_padding_to_store(std::string_view text);
// Hotkey window width and height percentages: a whole number that fits a byte; no other check
// and the field is not rewritten.
std::optional<std::uint8_t> percentage_to_commit(std::string_view text);

inline constexpr std::uint64_t kMinGridSize = 100;
inline constexpr std::uint64_t kMaxGridSize = 10'000'000;
inline constexpr float kMinScrollMultiplier = 1;
inline constexpr float kMaxScrollMultiplier = 20;
inline constexpr std::string_view kScrollMultiplierHint = "Allowed Values: 1-20";

// While typing: whether the text is a valid value inside the bounds (the field's frame and hint).
bool is_valid_grid_size(std::string_view text);
bool is_valid_scroll_multiplier(std::string_view text);

// A clamped field's commit (focus lost or enter): the text to put in the field when it changes,
// and the value to store when it differs from the stored one.
template <class T>
struct ClampedCommit {
  std::optional<std::string> field_text;
  std::optional<T> store;
};
ClampedCommit<std::uint64_t> commit_grid_size(std::string_view text, std::uint64_t stored);
ClampedCommit<float> commit_scroll_multiplier(std::string_view text, float stored);

}  // namespace kivo::editor::settings_fields
