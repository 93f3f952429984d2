// GCC 12 wrongly takes the other alternatives of the notification effect for uninitialized
// where it is built.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "search/search_model.h"

#include "editor/view/model/buffer/word_boundaries.h"

namespace kivo::search {
namespace {

// The top two bits of a UTF-8 continuation byte are 10, so 0x80 to 0xBF pass and ASCII or lead
// bytes do not.
bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The character that starts at `at`, or nothing for a byte that starts no valid sequence.
std::optional<char32_t> char_at(std::string_view text, std::size_t at, std::size_t& length) {
  // Unsigned, because a plain char may be negative from 0x80 up and would then pass the ASCII test
  // below.
  const auto lead = static_cast<unsigned char>(text[at]);
  length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (at + length > text.size()) {
    // A sequence cut off by the end of the text counts as one byte, so a scanning caller still
    // moves forward.
    length = 1;
    return std::nullopt;
  }
  // The mask drops the length bits of the lead: for E3 80 80 it is 0x0F, giving 3, and two six-bit
  // steps make 0x3000.
  char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
  for (std::size_t i = 1; i < length; ++i) {
    if (!is_continuation(text[at + i])) {
      length = 1;
      return std::nullopt;
    }
    c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  }
  return c;
}

bool is_space_at(std::string_view text, std::size_t at, std::size_t& length) {
  const std::optional<char32_t> c = char_at(text, at, length);
  // A byte that does not decode is not white space, so trimming keeps it.
  return c && editor::buffer::is_white_space(*c);
}

}  // namespace

std::string trim_query(std::string_view text) {
  std::size_t start = 0;
  std::size_t length = 0;
  while (start < text.size() && is_space_at(text, start, length)) start += length;
  // Text of nothing but white space leaves `end` at `start`, which gives an empty string.
  std::size_t end = start;
  for (std::size_t at = start; at < text.size(); at += length) {
    // `end` moves past each character that is not white space, so inner gaps stay and only the
    // trailing run is cut: "a b " ends at 3.
    if (!is_space_at(text, at, length)) end = at + length;
  }
  return std::string(text.substr(start, end - start));
}

FilterSet active_filter_set(std::uint8_t active_filter) {
  // The range test comes before the cast, so a larger value gives an empty set and is never turned
  // into a FilterKind.
  if (active_filter > static_cast<std::uint8_t>(FilterKind::AgentModeHistory)) return {};
  return {static_cast<FilterKind>(active_filter)};
}

void notify_search_model(kivoui::core::AppContext& app, kivoui::EntityId model) {
  app.queue_effect(kivoui::core::Effect{kivoui::core::Effect::EntityNotification{model}});
}

MixerQuery mixer_query(std::string_view typed, std::uint8_t active_filter) {
  return {trim_query(typed), active_filter_set(active_filter)};
}

}  // namespace kivo::search
