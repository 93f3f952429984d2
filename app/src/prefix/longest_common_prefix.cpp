#include "prefix/longest_common_prefix.h"

namespace kivo::prefix {
namespace {

// The byte length of the UTF-8 sequence that starts with `lead`; 1 for a stray byte.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xe0) == 0xc0) return 2;
  if ((lead & 0xf0) == 0xe0) return 3;
  if ((lead & 0xf8) == 0xf0) return 4;
  return 1;
}

// Bytes of whole code points that `a` and `b` share from the start.
std::size_t shared_bytes(std::string_view a, std::string_view b) {
  std::size_t at = 0;
  while (at < a.size() && at < b.size()) {
    std::size_t length = sequence_length(static_cast<unsigned char>(a[at]));
    if (at + length > a.size() || at + length > b.size() || a.substr(at, length) != b.substr(at, length)) break;
    at += length;
  }
  return at;
}

}  // namespace

std::optional<std::string_view> longest_common_prefix(std::span<const Candidate> candidates) {
  auto first = std::ranges::find_if(candidates, &Candidate::eligible);
  if (first == candidates.end()) return std::nullopt;
  std::string_view reference = first->text;
  std::size_t length = reference.size();
  for (auto it = std::next(first); it != candidates.end() && length > 0; ++it) {
    if (it->eligible) length = std::min(length, shared_bytes(it->text, reference));
  }
  if (length == 0) return std::nullopt;
  return reference.substr(0, length);
}

}  // namespace kivo::prefix
