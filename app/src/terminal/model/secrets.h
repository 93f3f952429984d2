// Secret detection: the built-in patterns plus the user's own, compiled once into a process-wide
// matcher, and the per-grid index of the secrets found.
//
// The matcher runs over one logical line of text at a time. An RE2::Set answers in one linear
// pass which patterns occur at all; only those patterns are then run to find where, and the
// matches are merged leftmost-first without overlaps. The matcher and the custom list each sit
// behind a read-write lock, always taken list first, then matcher; scans share the matcher.
#pragma once

#include <cstdint>
#include <cstring>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <re2/re2.h>
#include <re2/set.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "model/indexing.h"


namespace kivo::terminal::model::secrets {

using kivo_terminal::model::Point;

// The 17 built-in patterns, in their fixed order.
const std::vector<std::string>& default_patterns();

namespace detail {
#if defined(__SSE2__)
// The bytes of `v` that are needed ones, as a lane mask. Three byte ranges: '-' to ':' without
// '/', 'A' to 'Z', and '_'. A byte is in [lo, lo + n] when (byte - lo), wrapping, is at most n; a
// saturating subtraction of n tests that. A zero byte is not needed.
inline __m128i needed_bytes(__m128i v) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i marks = _mm_andnot_si128(
      _mm_cmpeq_epi8(v, _mm_set1_epi8('/')),
      _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(v, _mm_set1_epi8('-')), _mm_set1_epi8(':' - '-')), zero));
  const __m128i upper =
      _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(v, _mm_set1_epi8('A')), _mm_set1_epi8('Z' - 'A')), zero);
  return _mm_or_si128(_mm_or_si128(marks, upper), _mm_cmpeq_epi8(v, _mm_set1_epi8('_')));
}
inline bool holds_needed_byte(__m128i v) { return _mm_movemask_epi8(needed_bytes(v)) != 0; }
#endif
bool may_hold_built_in_secret_long(std::string_view text);
}  // namespace detail

// Whether `text` holds a byte that every built-in pattern needs at least one of: a digit, an
// upper-case letter, ':', '-', '_' or '.'. Text without any cannot hold a built-in secret.
// Inline for the short runs printing passes in, which take one step without a loop.
inline bool may_hold_built_in_secret(std::string_view text) {
#if defined(__SSE2__)
  const std::size_t n = text.size();
  const char* p = text.data();
  if (n > 16) {
    if (n > 32) return detail::may_hold_built_in_secret_long(text);
    // Two overlapping loads of sixteen.
    const auto at = [](const char* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
    return _mm_movemask_epi8(_mm_or_si128(detail::needed_bytes(at(p)), detail::needed_bytes(at(p + n - 16)))) != 0;
  }
  if (n >= 4) {
    // Four loads of four bytes at 0, s, m - s and m (m = n - 4) cover up to sixteen bytes.
    const std::size_t m = n - 4, s = (m + 2) / 3;
    std::uint32_t w[4];
    std::memcpy(&w[0], p, 4);
    std::memcpy(&w[1], p + s, 4);
    std::memcpy(&w[2], p + m - s, 4);
    std::memcpy(&w[3], p + m, 4);
    __m128i v;
    std::memcpy(&v, w, sizeof v);
    return detail::holds_needed_byte(v);
  }
  if (n == 0) return false;
  // The first, middle and last bytes cover one to three.
  const auto byte = [](char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)); };
  return detail::holds_needed_byte(
      _mm_cvtsi32_si128(static_cast<int>(byte(p[0]) | byte(p[n / 2]) << 8 | byte(p[n - 1]) << 16)));
#else
  return detail::may_hold_built_in_secret_long(text);
#endif
}

class SecretMatcher {
 public:
  // Fails with the first compile error.
  static std::expected<std::shared_ptr<const SecretMatcher>, std::string> build(
      const std::vector<std::string>& patterns);
  ~SecretMatcher();

  // Byte ranges [begin, end) of the secrets in `text`, ordered and disjoint.
  std::vector<std::pair<std::size_t, std::size_t>> find_all(std::string_view text) const;
  // Built from the built-in patterns alone: text without a byte may_hold_built_in_secret looks
  // for has no match.
  bool built_in_only() const { return built_in_only_; }

 private:
  SecretMatcher() = default;
  // Built from the built-in patterns alone, so the byte pre-check of find_all applies.
  bool built_in_only_ = false;
  std::unique_ptr<re2::RE2::Set> set_;
  std::vector<std::unique_ptr<re2::RE2>> patterns_;
};

std::shared_ptr<const SecretMatcher> default_matcher();
// Replaces the custom patterns and rebuilds the matcher; a pattern that does not compile keeps
// the previous matcher in force (logged).
void set_custom_secret_regexes(const std::vector<std::string>& patterns);

using SecretHandle = std::uint64_t;
SecretHandle next_handle();

struct Secret {
  Point start;  // first cell
  Point end;    // last cell (inclusive)
  bool is_revealed = false;
  std::string text;
};

struct SecretError {
  std::string_view message() const { return "No secret identified by provided SecretHandle"; }
};

// The secrets of one grid: by handle, by position and by text.
class SecretIndex {
 public:
  bool empty() const { return secrets_.empty(); }
  std::size_t size() const { return secrets_.size(); }
  void clear();
  void clear_ranges();

  void insert(SecretHandle handle, Secret secret);
  // Removes the secrets overlapping [start, end] and answers the range widened to cover them.
  std::pair<Point, Point> remove_overlapping(Point start, Point end);
  std::set<std::string> revealed_texts() const;

  std::optional<std::pair<SecretHandle, const Secret*>> at(Point p) const;
  std::expected<void, SecretError> reveal(SecretHandle handle);
  std::expected<void, SecretError> obfuscate(SecretHandle handle);
  const std::unordered_map<SecretHandle, Secret>& all() const { return secrets_; }

 private:
  std::unordered_map<SecretHandle, Secret> secrets_;
  std::map<Point, SecretHandle> by_start_;  // ranges are disjoint, so the start orders them
  std::unordered_map<std::string, std::set<SecretHandle>> by_text_;
};

}  // namespace kivo::terminal::model::secrets
