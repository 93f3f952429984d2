/*
 * Converts between 16-byte UUIDs and their text. Parsing strips a URN prefix or braces, checks the
 * remaining length, then packs two hex digits into each byte; formatting walks the bytes in the
 * same order and puts the hyphens back.
 */
#include "terminal/shared_session/platform/uuid.h"

#include <fmt/format.h>

namespace kivo::terminal::shared_session::platform {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::expected<Uuid, std::string> parse_uuid(std::string_view text) {
  const std::string_view original = text;
  if (text.starts_with("urn:uuid:")) text.remove_prefix(9);
  else if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  bool hyphenated = false;
  if (text.size() == 36) hyphenated = true;
  else if (text.size() != 32) return std::unexpected(fmt::format("invalid length: expected 32 or 36 characters, found {}", original.size()));
  Uuid out{};
  std::size_t digit = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The separators sit at fixed positions, so of 36 characters exactly 32 remain as digits and
    // digit / 2 stays within 0 to 15.
    if (hyphenated && (i == 8 || i == 13 || i == 18 || i == 23)) {
      if (text[i] != '-') return std::unexpected(fmt::format("invalid group separator at {}", i));
      continue;
    }
    const int value = hex_value(text[i]);
    if (value < 0) return std::unexpected(fmt::format("invalid character `{}` at {}", text[i], i));
    // The high half comes first: for "3f", the even digit stores 3 << 4 = 0x30 and the odd one ORs
    // in 15, giving 0x3f.
    out[digit / 2] = static_cast<std::uint8_t>(out[digit / 2] | (digit % 2 == 0 ? value << 4 : value));
    ++digit;
  }
  return out;
}

std::string format_uuid(const Uuid& uuid) {
  std::string out;
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out += fmt::format("{:02x}", uuid[i]);
  }
  return out;
}

}  // namespace kivo::terminal::shared_session::platform
