/*
 * Works on the leading words of a command line, cut at Unicode white space without regard to
 * quoting, and shortens directories for display. Both word functions go through split_first_word,
 * whose results are views into the caller's text.
 */
#include "terminal/shell/command_words.h"

#include <array>

#include "path/home.h"

namespace kivo::terminal {

namespace {

// Length of the White_Space character at the start of `s`, 0 when there is none.
std::size_t white_space_length(std::string_view s) {
  if (s.empty()) return 0;
  unsigned char c = static_cast<unsigned char>(s[0]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  static constexpr std::array<std::string_view, 19> multi = {
      "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
      "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
      "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  // Returns the length in bytes, so that callers can step over the whole character.
  for (auto w : multi) {
    if (s.starts_with(w)) return w.size();
  }
  return 0;
}

// The first word of `text` and what follows it; leading white space skipped.
std::pair<std::string_view, std::string_view> split_first_word(std::string_view text) {
  while (auto n = white_space_length(text)) text.remove_prefix(n);
  // Advancing by single bytes is enough: the entries begin with UTF-8 lead bytes, so none can
  // match in the middle of a valid character.
  std::size_t end = 0;
  while (end < text.size() && white_space_length(text.substr(end)) == 0) ++end;
  return {text.substr(0, end), text.substr(end)};
}

}  // namespace

bool first_word_differs(std::string_view word, std::string_view text) {
  auto first = split_first_word(text).first;
  return !first.empty() && first != word;
}

std::optional<ShellType> shell_started_by(std::string_view command) {
  auto [first, rest] = split_first_word(command);
  // One leading "command" is skipped, not several. With nothing after it the word is empty, which
  // gives nullopt below.
  if (first == "command") first = split_first_word(rest).first;
  if (first.empty()) return std::nullopt;
  return shell_type_from_program_name(first);
}

std::string strip_home_for_display(const std::optional<std::string>& directory, const std::optional<std::string>& home) {
  if (!directory) return ">";
  return kivo::path::strip_home(*directory, home ? std::optional<std::string_view>(*home) : std::nullopt);
}

}  // namespace kivo::terminal
