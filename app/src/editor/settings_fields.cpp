/*
 * Parses the text of one-line settings fields and decides what to store and what the field should
 * then show. Two strict parsers, one for whole numbers and one for decimals, feed the other
 * checks, so text with stray characters fails everywhere alike. The clamped commits differ from
 * the rest: they pull an out-of-range number to the nearest bound instead of refusing it.
 */
#include "editor/settings_fields.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace kivo::editor::settings_fields {

std::optional<std::uint64_t> parse_unsigned(std::string_view text, unsigned bits) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // Shifting a 64-bit value by 64 is undefined, hence the separate case. For 8 bits the maximum is
  // 256 - 1 = 255.
  const std::uint64_t max = bits >= 64 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t{1} << bits) - 1;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so value never wraps. With a maximum of 255 and 25 read so far, a
    // 5 passes (250 / 10 = 25) but a 6 does not (249 / 10 = 24).
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<float> parse_decimal(std::string_view text) {
  // from_chars takes no "+", so one is skipped unless another sign follows.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('+') || text.starts_with('-')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  // Only the decimal spellings; from_chars would also read "inf" and "nan".
  for (const char c : text) {
    const bool allowed = (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
    if (!allowed) return std::nullopt;
  }
  float value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // The end check refuses text that is only partly a number: "1.5.2" passes the character filter
  // but parsing stops after "1.5".
  if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  // "-0" is stored and shown as 0.
  return value == 0 ? 0.0f : value;
}

std::string format_decimal(float value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text = error == std::errc{} ? std::string(buffer, end) : std::string("0");
  if (text.ends_with(".0")) text.resize(text.size() - 2);
  return text;
}

std::optional<float> font_size_to_commit(std::string_view text) {
  const std::optional<std::uint64_t> value = parse_unsigned(text);
  if (!value || *value == 0 || *value > 120) return std::nullopt;
  return static_cast<float>(*value);
}

std::optional<float> alt_screen_padding_to_store(std::string_view text) {
  const std::optional<float> value = parse_decimal(text);
  // "-0" is accepted, since parse_decimal returns it as plain 0.
  if (!value || *value < 0) return std::nullopt;
  return *value;
}

std::optional<std::uint8_t> percentage_to_commit(std::string_view text) {
  const std::optional<std::uint64_t> value = parse_unsigned(text, 8);
  if (!value) return std::nullopt;
  return static_cast<std::uint8_t>(*value);
}

bool is_valid_grid_size(std::string_view text) {
  const std::optional<std::uint64_t> value = parse_unsigned(text);
  return value && *value >= kMinGridSize && *value <= kMaxGridSize;
}

bool is_valid_scroll_multiplier(std::string_view text) {
  const std::optional<float> value = parse_decimal(text);
  return value && *value >= kMinScrollMultiplier && *value <= kMaxScrollMultiplier;
}

ClampedCommit<std::uint64_t> commit_grid_size(std::string_view text, std::uint64_t stored) {
  const std::optional<std::uint64_t> value = parse_unsigned(text);
  // Unreadable text is replaced by the stored value, and nothing is stored.
  if (!value) return {std::to_string(stored), std::nullopt};
  const std::uint64_t clamped = std::clamp(*value, kMinGridSize, kMaxGridSize);
  ClampedCommit<std::uint64_t> commit;
  // The two results are independent: typing 50 while 100 is stored rewrites the field to "100" but
  // stores nothing, and typing 500 stores 500 but leaves the field alone.
  if (clamped != *value) commit.field_text = std::to_string(clamped);
  if (clamped != stored) commit.store = clamped;
  return commit;
}

ClampedCommit<float> commit_scroll_multiplier(std::string_view text, float stored) {
  const std::optional<float> value = parse_decimal(text);
  if (!value) return {format_decimal(stored), std::nullopt};
  // The value is finite here because parse_decimal refuses NaN, which clamp would let through.
  const float clamped = std::clamp(*value, kMinScrollMultiplier, kMaxScrollMultiplier);
  ClampedCommit<float> commit;
  if (clamped != *value) commit.field_text = format_decimal(clamped);
  if (clamped != stored) commit.store = clamped;
  return commit;
}

}  // namespace kivo::editor::settings_fields
