/*
 * Converts hook text into trimmed strings, word sets and numbers. Trimming and splitting step
 * through UTF-8 one code point at a time, using decode_at() and is_space(), so that multi-byte
 * white space is recognised whole. The number readers accept a value only if the parse consumes
 * the entire text, and otherwise return nullopt.
 */
#include "terminal/model/ansi/dcs_hooks_text.h"

#include <charconv>
#include <limits>

namespace kivo::terminal::model::ansi::hook_text {
namespace {

bool is_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Decodes the code point starting at `i`; `length` gets its byte count (1 for a stray byte).
char32_t decode_at(std::string_view text, std::size_t i, std::size_t& length) {
  const auto byte = static_cast<unsigned char>(text[i]);
  // The lead byte's high bits give the length: 0xE3 >> 4 is 0xE, so three bytes.
  std::size_t n = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 1;
  // A sequence cut off by the end of the text counts as a single byte, which keeps the reads below
  // in bounds.
  if (i + n > text.size()) n = 1;
  length = n;
  if (n == 1) return byte;
  // The mask keeps the lead byte's payload. For E3 80 80, 0x7F >> 3 is 0x0F, leaving 3, and two
  // six-bit shifts make 0x3000.
  char32_t c = byte & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  return c;
}

// Start of the code point that ends just before `end`.
std::size_t start_before(std::string_view text, std::size_t end) {
  std::size_t i = end - 1;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80 && end - i < 4) --i;
  return i;
}

}  // namespace

std::string trimmed(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t length = 0;
    if (!is_space(decode_at(text, begin, length))) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = start_before(text, end);
    std::size_t length = 0;
    const char32_t c = decode_at(text, start, length);
    // The length check stops trimming when the bytes found do not form one code point ending
    // exactly at `end`.
    if (start < begin || start + length != end || !is_space(c)) break;
    end = start;
  }
  while (end > begin && text[end - 1] == '\0') --end;
  return std::string(text.substr(begin, end - begin));
}

WordSet words(std::string_view text) {
  WordSet out;
  std::size_t i = 0;
  std::size_t word_start = 0;
  while (i < text.size()) {
    std::size_t length = 0;
    if (is_space(decode_at(text, i, length))) {
      // Consecutive spaces leave i equal to word_start, so no empty word is added.
      if (i > word_start) out.emplace(text.substr(word_start, i - word_start));
      word_start = i + length;
    }
    i += length;
  }
  if (text.size() > word_start) out.emplace(text.substr(word_start));
  return out;
}

std::optional<double> number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // std::from_chars rejects a leading plus, so it is removed first.
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::int32_t> int32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text == "-") return std::nullopt;
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "12ms" parses as 12 but stops before the "m", so it is refused.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> uint64(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // A negative number is refused, never wrapped to a large unsigned one.
  if (text.empty() || text.front() == '-') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace kivo::terminal::model::ansi::hook_text
