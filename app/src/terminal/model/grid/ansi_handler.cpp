// The grid's terminal operations: printing, cursor movement, tabs and scrolling.
#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "log.h"
#include "terminal/model/ansi/char_width.h"
#include "terminal/model/grid/grid_handler.h"
#include "terminal/model/grid/grid_log.h"

namespace kivo::terminal::model::grid {

namespace flags = kivo_terminal::model::grid::flags;
using kivo_terminal::model::grid::CellExtra;

namespace {

// The special graphics set for 0x60..0x7E.
constexpr std::array<char32_t, 31> line_drawing = {
    0x25C6, 0x2592, 0x0009, 0x000C, 0x000D, 0x000A, 0x00B0, 0x00B1, 0x2424, 0x000B, 0x2518,
    0x2510, 0x250C, 0x2514, 0x253C, 0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C, 0x2524,
    0x2534, 0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7};

using ansi::char_width;

// Width of a cluster: its base's width, or 2 when an emoji presentation selector follows an
// extended pictographic base.
int grapheme_width(const Row& row, std::uint64_t col) {
  const char32_t base = row[col].c;
  const int w = base < 160 ? 1 : std::max(char_width(base), 1);
  // The base is looked up before the cluster is searched: marks on letters are the usual case.
  if (w == 2 || !ansi::is_extended_pictographic(base)) return w;
  const CellExtra* extra = row.extra(col);
  return extra != nullptr && extra->grapheme.find("\xEF\xB8\x8F") != std::string::npos ? 2 : w;
}

}  // namespace

namespace {
// Writing over one half of a wide character blanks its other half, so no wide cell is left
// without its spacer (or a spacer without its wide cell).
void clear_partner(Row& row, std::uint64_t col, std::uint16_t structural, const Cell& tmpl) {
  const std::uint16_t old = row[col].flags;
  if ((old & flags::WIDE) && !(structural & flags::WIDE) && col + 1 < row.size() &&
      (row[col + 1].flags & flags::WIDE_SPACER)) {
    row.reset_cell(col + 1, tmpl);
  }
  if ((old & flags::WIDE_SPACER) && !(structural & flags::WIDE_SPACER) && col > 0 &&
      (row[col - 1].flags & flags::WIDE)) {
    row.reset_cell(col - 1, tmpl);
  }
}
}  // namespace

void GridHandler::write_cell(Row& row, std::uint64_t col, char32_t ch, std::uint16_t structural) {
  if (row[col].flags & (flags::WIDE | flags::WIDE_SPACER)) [[unlikely]] {
    clear_partner(row, col, structural, storage_.cursor.template_cell);
  }
  Cell& cell = row[col];
  bool keep_extra = false;
  if (cell.flags & flags::HAS_EXTRA) {
    row.clear_for_write(col);
    keep_extra = cell.flags & flags::HAS_EXTRA;
  }
  const Cell& tmpl = storage_.cursor.template_cell;
  cell = Cell{ch, static_cast<std::uint16_t>((tmpl.flags & ~flags::HAS_EXTRA) | structural), 0,
              tmpl.fg_bits, tmpl.bg_bits};
  if (keep_extra) cell.flags |= flags::HAS_EXTRA;
  row.raise_occ(col + 1);
}

void GridHandler::input(char32_t ch) {
  const int width = char_width(ch);
  if (width < 0) return;
  if (width == 0) {
    input_zero_width(ch);
    return;
  }
  input_slow(ch, width);
}

void GridHandler::input_ascii(std::string_view run) {
  Cursor& cursor = storage_.cursor;
  const std::uint64_t cols = columns();
  while (!run.empty()) {
    // A pending wrap is taken first, as input_slow would, so that a long line continues on the
    // fast path and each of its rows keeps a plain prefix. Without autowrap it stays pending.
    if (cursor.input_needs_wrap) wrap();
    if (cursor.input_needs_wrap || (mode_ & term_mode::INSERT) ||
        cursor.charsets[active_charset_] != 0 || cursor.point.col >= cols ||
        cursor.point.line >= visible_rows()) [[unlikely]] {
      input_slow(static_cast<unsigned char>(run.front()), 1);
      run.remove_prefix(1);
      continue;
    }
    const std::uint64_t col = cursor.point.col;
    const std::uint64_t n = std::min<std::uint64_t>(cols - col, run.size());
    bool fresh = false;
    Row& row = storage_.screen_for_overwrite(cursor.point.line, col, col + n, fresh);
    const Cell& tmpl = cursor.template_cell;
    const Cell base{0, static_cast<std::uint16_t>(tmpl.flags & ~flags::HAS_EXTRA), 0, tmpl.fg_bits,
                    tmpl.bg_bits};
    // Text over an inline image's anchor removes the image: one range for the whole run.
    if (!image_map_.empty()) [[unlikely]] {
      const std::uint64_t r = cursor_absolute_row();
      evict_inline_images_between(Point{r, col}, Point{r, col + n - 1});
    }
    const Row& cells = row;
    if (!fresh && (((cells[col].flags | cells[col + n - 1].flags) & (flags::WIDE | flags::WIDE_SPACER)) ||
                   row.has_extras_in(col, col + n))) [[unlikely]] {
      for (std::uint64_t i = 0; i < n; ++i) write_cell(row, col + i, static_cast<unsigned char>(run[i]), 0);
    } else {
      // The row stays quiet for the secret scan while what is printed into it cannot match.
      row.write_ascii(col, run.data(), n, base,
                      row.quiet() && !secrets::may_hold_built_in_secret(std::string_view(run.data(), n)));
    }
    run.remove_prefix(n);
    if (col + n < cols) {
      cursor.point.col = col + n;
    } else {
      cursor.point.col = cols - 1;
      cursor.input_needs_wrap = true;
    }
  }
}

namespace {
// Whether joining characters after `c`, printed `width` columns wide, leave its cell as wide as
// it is (see grapheme_width): only VS16 on a narrow emoji base widens one.
bool joins_keep_width(char32_t c, std::uint8_t width) {
  return width == 2 || !ansi::is_extended_pictographic(c);
}
// Which widths of a run are zero, as bits, for its first kMax characters (the parser's runs
// are shorter), so that stretches and groups of joining characters are found without a branch
// on each width.
class ZeroWidths {
 public:
  static constexpr std::size_t kMax = 512;
  explicit ZeroWidths(const std::uint8_t* widths) : widths_(widths) {}
  void set(std::size_t at, std::uint64_t bits) { bits_[at / 64] |= bits << (at % 64); }
  // The bits of [from, from + n) as the low bits of `out`, when they lie in one word of the map.
  bool window(std::size_t from, std::size_t n, std::uint64_t& out) const {
    const std::size_t w = from / 64, shift = from % 64;
    if (w >= bits_.size() || shift + n > 64) return false;
    out = (bits_[w] >> shift) & (n == 64 ? ~0ull : (1ull << n) - 1);
    return true;
  }
  // The first index of [from, to) whose width is zero, or with `nonzero` is not; `to` if none.
  // Inline: it runs twice per group of joining characters, and the group is mostly in the
  // word that holds `from`.
  [[gnu::always_inline]] std::size_t next(std::size_t from, std::size_t to, bool nonzero) const {
    const std::uint64_t flip = nonzero ? ~0ull : 0;
    std::size_t w = from / 64;
    if (w < bits_.size()) [[likely]] {
      const std::uint64_t x = (bits_[w] ^ flip) & (~0ull << (from % 64));
      if (x != 0) [[likely]] return std::min(to, w * 64 + static_cast<std::size_t>(__builtin_ctzll(x)));
    }
    return next_further(from, w + 1, to, flip);
  }

 private:
  [[gnu::noinline]] std::size_t next_further(std::size_t from, std::size_t w, std::size_t to, std::uint64_t flip) const {
    for (; w * 64 < to && w < bits_.size(); ++w) {
      const std::uint64_t x = bits_[w] ^ flip;
      if (x != 0) return std::min(to, w * 64 + static_cast<std::size_t>(__builtin_ctzll(x)));
    }
    // Past the map, which no run from the parser reaches, a width at a time.
    std::size_t i = std::max(from, kMax);
    while (i < to && (widths_[i] == 0) == (flip != 0)) ++i;
    return std::min(i, to);
  }

  const std::uint8_t* widths_;
  std::array<std::uint64_t, kMax / 64> bits_{};
};

// What a run holds, so that it can be written whole without looking at each width first.
struct RunSummary {
  explicit RunSummary(const std::uint8_t* widths) : zeros(widths) {}
  std::uint64_t columns = 0;  // the sum of the widths
  std::size_t joining = 0;    // zero-width characters
  // VS16 is among the joining characters: it widens a narrow emoji base before it, and no other
  // joining character changes a cell's width. widen_bases finds which bases it widens.
  bool may_widen = false;
  ZeroWidths zeros;
};

// The widths eight at a time, the run's slack read with them and dropped: widths are 0, 1 or
// 2, so eight of them sum within a byte, and a zero width is a byte with neither low bit set.
// No branch on the widths, which words of marks and emoji mix at random.
void summarize(const char32_t* chars, const std::uint8_t* widths, std::size_t n, RunSummary& sum) {
  constexpr std::uint64_t k01 = 0x0101010101010101;
#if defined(__SSE2__)
  const __m128i vs16 = _mm_set1_epi32(0xFE0F);
#endif
  for (std::size_t i = 0; i < n; i += 8) {
    const std::size_t valid = std::min<std::size_t>(n - i, 8);
    std::uint64_t x;
    std::memcpy(&x, widths + i, sizeof x);
    x &= ~0ull >> (64 - 8 * valid);
    sum.columns += (x * k01) >> 56;
    const std::uint64_t z = (((x | x >> 1) & k01) ^ k01) & (~0ull >> (64 - 8 * valid));
    sum.joining += (z * k01) >> 56;
    // Bit 0 of each byte gathered into the top byte, byte k as bit k.
    const auto mask = static_cast<unsigned>((z * 0x0102040810204080) >> 56);
    if (i < ZeroWidths::kMax) sum.zeros.set(i, mask);
#if defined(__SSE2__)
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + i));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + i + 4));
    const auto selectors =
        static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(low, vs16)))) |
        static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(high, vs16)))) << 4;
#else
    unsigned selectors = 0;
    for (std::size_t k = 0; k < valid; ++k) selectors |= static_cast<unsigned>(chars[i + k] == U'\uFE0F') << k;
#endif
    sum.may_widen |= (selectors & mask) != 0;
  }
}

// Whether VS16 is among the `n` characters at `marks`, which start inside a run: the first eight
// are compared at once, as the run's slack covers those past its end. Groups of joining
// characters are mostly one or two long, and a loop over them mispredicted its end.
bool has_vs16(const char32_t* marks, std::size_t n) {
#if defined(__SSE2__)
  const __m128i vs16 = _mm_set1_epi32(0xFE0F);
  const auto at = [&](std::size_t k) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(marks + k));
    return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(four, vs16))));
  };
  if (((at(0) | at(4) << 4) & ((1u << std::min<std::size_t>(n, 8)) - 1)) != 0) return true;
  return n > 8 && std::find(marks + 8, marks + n, U'\uFE0F') != marks + n;
#else
  return std::find(marks, marks + n, U'\uFE0F') != marks + n;
#endif
}

// The widths of the characters [from, to) of the run into `out`, with every narrow emoji base
// that VS16 among the joining characters after it widens (as the row's width loop in input_text
// has it) given two columns; answers how many bases widened. The first character joins nothing.
std::uint64_t widen_bases(const RunSummary& sum, const char32_t* chars, const std::uint8_t* widths, std::size_t from,
                          std::size_t to, std::uint8_t* out) {
  std::memcpy(out, widths + from, to - from);
  std::uint64_t widened = 0;
  for (std::size_t k = sum.zeros.next(from + 1, to, false); k < to;) {
    const std::size_t m = sum.zeros.next(k, to, true);
    if (widths[k - 1] != 0 && !joins_keep_width(chars[k - 1], widths[k - 1]) &&
        has_vs16(chars + k, std::min<std::size_t>(m - k, kivo_terminal::model::grid::max_zerowidth_per_cell))) {
      out[k - 1 - from] = 2;
      ++widened;
    }
    k = m < to ? sum.zeros.next(m, to, false) : to;
  }
  return widened;
}
}  // namespace

namespace {
// The widths of a run of at most 64 characters, sixteen at a time.
struct ShortRun {
  std::uint64_t columns = 0;
  std::uint64_t joining = 0;  // bit k: width k is zero
  std::uint64_t narrow = 0;   // bit k: width k is one
};
#if defined(__SSE2__)
// Sixteen bytes kept, then sixteen dropped: the mask of a run's first k of sixteen widths starts
// at 16 - k.
alignas(16) constexpr std::uint8_t kKeepFirst[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
#endif
ShortRun summarize_short(const std::uint8_t* widths, std::size_t n) {
  ShortRun sum;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  __m128i total = zero;
  for (std::size_t i = 0; i < n; i += 16) {
    const std::size_t valid = std::min<std::size_t>(n - i, 16);
    // The second eight are read only where the run has some: its slack is eight widths.
    const std::uint8_t* second = valid > 8 ? widths + i + 8 : widths + i;
    const __m128i x = _mm_and_si128(
        _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(widths + i)),
                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(second))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeepFirst + 16 - valid)));
    total = _mm_add_epi64(total, _mm_sad_epu8(x, zero));
    const std::uint32_t in_run = (1u << valid) - 1;
    const auto z = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, zero))) & in_run;
    const auto one = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(1)))) & in_run;
    sum.joining |= std::uint64_t{z} << i;
    sum.narrow |= std::uint64_t{one} << i;
  }
  sum.columns = static_cast<std::uint64_t>(_mm_cvtsi128_si64(total)) +
                static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(total, total)));
#else
  constexpr std::uint64_t k01 = 0x0101010101010101;
  for (std::size_t i = 0; i < n; i += 8) {
    const std::size_t valid = std::min<std::size_t>(n - i, 8);
    std::uint64_t x;
    std::memcpy(&x, widths + i, sizeof x);
    const std::uint64_t in_run = ~0ull >> (64 - 8 * valid);
    x &= in_run;
    sum.columns += (x * k01) >> 56;
    const std::uint64_t z = (((x | x >> 1) & k01) ^ k01) & in_run;
    sum.joining |= ((z * 0x0102040810204080) >> 56) << i;
    const std::uint64_t one = (x & ~(x >> 1)) & k01 & in_run;
    sum.narrow |= ((one * 0x0102040810204080) >> 56) << i;
  }
#endif
  return sum;
}
}  // namespace

bool GridHandler::input_short_text(const ansi::TextRun& run) {
  const std::size_t n = run.chars.size();
  const char32_t* chars = run.chars.data();
  const std::uint8_t* widths = run.widths;
  if (n == 0 || n > 64 || widths[0] == 0 || !image_map_.empty()) return false;
  const ShortRun sum = summarize_short(widths, n);
  // The narrow emoji bases that VS16 among the first marks of their cluster widens, as
  // widen_bases finds them. Only groups after a narrow base are looked at: emoji mix wide and
  // narrow bases at random, and a branch on the base's width mispredicted.
  std::uint64_t widen = 0;
  for (std::uint64_t starts = sum.joining & ~(sum.joining << 1) & sum.narrow << 1; starts != 0;
       starts &= starts - 1) {
    const auto j = static_cast<std::size_t>(__builtin_ctzll(starts));
    if (!ansi::is_extended_pictographic(chars[j - 1])) continue;
    const std::uint64_t rest = ~sum.joining >> j;
    const std::size_t k = rest == 0 ? n : std::min<std::size_t>(n, j + static_cast<std::size_t>(__builtin_ctzll(rest)));
    if (has_vs16(chars + j, std::min<std::size_t>(k - j, kivo_terminal::model::grid::max_zerowidth_per_cell))) {
      widen |= 1ull << (j - 1);
    }
  }
  Cursor& cursor = storage_.cursor;
  const std::uint64_t cols = columns();
  if (cursor.input_needs_wrap) wrap();
  if (cursor.input_needs_wrap || (mode_ & term_mode::INSERT) || cursor.charsets[active_charset_] != 0 ||
      cursor.point.col >= cols || cursor.point.line >= visible_rows() || cols < 2) {
    return false;
  }
  const std::uint64_t col = cursor.point.col;
  const std::uint64_t room = cols - col;
  // Widened bases are few: counted a bit at a time, as the build has no popcount instruction.
  std::uint64_t used = sum.columns;
  for (std::uint64_t w = widen; w != 0; w &= w - 1) ++used;
  if (used > room) return false;
  // Without a reset (not fresh) the row is only looked at, so the run can still be left to
  // input_text.
  bool fresh = false;
  Row& row = storage_.screen_for_overwrite(cursor.point.line, col, col + used, fresh);
  const Row& cells = row;
  if (!fresh && ((((cells[col].flags | cells[col + used - 1].flags) & (flags::WIDE | flags::WIDE_SPACER)) ||
                  row.has_extras_in(col, col + used)) ||
                 (sum.joining != 0 && row.has_extras() && row.extras().back().first >= col))) {
    return false;
  }
  const Cell& tmpl = cursor.template_cell;
  const Cell base{0, static_cast<std::uint16_t>(tmpl.flags & ~flags::HAS_EXTRA), 0, tmpl.fg_bits, tmpl.bg_bits};
  if (sum.joining == 0) {
    row.write_text(col, chars, widths, n, base);
  } else {
    std::array<std::uint32_t, 64> joined_columns;
    if (widen == 0) {
      row.write_joined(col, chars, widths, n, base, joined_columns.data());
    } else {
      std::array<std::uint8_t, 64> widened;
      // Eight at a time: the run's slack covers the last word, and a copy of any length was a call.
      for (std::size_t i = 0; i < n; i += 8) std::memcpy(widened.data() + i, widths + i, 8);
      for (std::uint64_t w = widen; w != 0; w &= w - 1) widened[static_cast<std::size_t>(__builtin_ctzll(w))] = 2;
      row.write_joined(col, chars, widened.data(), n, base, joined_columns.data());
    }
    row.push_joined_appended(chars, n, sum.joining, joined_columns.data());
  }
  if (used < room) {
    cursor.point.col = col + used;
  } else {
    cursor.point.col = cols - 1;
    cursor.input_needs_wrap = true;
  }
  return true;
}

void GridHandler::input_text(const ansi::TextRun& run) {
  if (input_short_text(run)) return;
  Cursor& cursor = storage_.cursor;
  const std::uint64_t cols = columns();
  const char32_t* chars = run.chars.data();
  const std::uint8_t* widths = run.widths;
  std::size_t left = run.chars.size();
  RunSummary summary(run.widths);
  summarize(chars, widths, left, summary);
  // The columns and joining characters of what is left of the run.
  std::uint64_t columns_left = summary.columns;
  std::size_t joining_left = summary.joining;
  // Widths of a segment in which emoji bases widen; the parser hands over shorter runs.
  std::array<std::uint8_t, 512> widened;
  // The column of each character of a segment with joining characters, as written.
  std::array<std::uint32_t, 512> joined_columns;
  while (left != 0) {
    // A joining character goes to the cell before the cursor, a pending wrap or not; those that
    // follow one another join the same cell together.
    if (*widths == 0) {
      std::size_t marks = 1;
      while (marks < left && widths[marks] == 0) ++marks;
      input_zero_widths(chars, marks);
      chars += marks;
      widths += marks;
      left -= marks;
      joining_left -= marks;
      continue;
    }
    // As in input_ascii; a one-column grid shows wide characters narrow, which input_slow does.
    if (cursor.input_needs_wrap) wrap();
    if (cursor.input_needs_wrap || (mode_ & term_mode::INSERT) || cursor.charsets[active_charset_] != 0 ||
        cursor.point.col >= cols || cursor.point.line >= visible_rows() || cols < 2) [[unlikely]] {
      columns_left -= *widths;
      input_slow(*chars++, *widths++);
      --left;
      continue;
    }
    const std::uint64_t col = cursor.point.col;
    const std::uint64_t room = cols - col;
    // The characters that fit in the row; a wide one with one column left goes to input_slow,
    // which wraps it whole. Joining characters are taken along where they join the character
    // before them in the run without widening it: they go to that cell, as input_zero_width
    // would put them.
    std::size_t n = 0;
    std::uint64_t used = 0;
    // Columns that widened emoji bases add to `used`; columns_left counts the run's own widths.
    std::uint64_t added = 0;
    bool marks = false;
    // The widths the segment is written with: the run's, or a copy where emoji bases widen.
    const std::uint8_t* segment_widths = widths;
    bool whole = false;
    if (!summary.may_widen) [[likely]] {
      // The rest fits, and every joining character in it keeps the cell before it as wide.
      whole = columns_left <= room;
    } else if (columns_left <= room && image_map_.empty() && left <= widened.size()) {
      // The rest may fit with its emoji bases widened: written whole with the widened widths.
      const auto from = static_cast<std::size_t>(chars - run.chars.data());
      const std::uint64_t widen = widen_bases(summary, run.chars.data(), run.widths, from, from + left, widened.data());
      whole = columns_left + widen <= room;
      if (whole) {
        segment_widths = widened.data();
        added = widen;
      }
    }
    if (whole) {
      n = left;
      used = columns_left + added;
      marks = joining_left != 0;
    } else {
      for (;;) {
        while (n < left && widths[n] != 0 && used + widths[n] <= room) used += widths[n++];
        if (n == 0 || n == left || widths[n] != 0) break;
        std::size_t m = n;
        while (m < left && widths[m] == 0) ++m;
        // VS16 among the marks the cell keeps widens a narrow emoji base as input_zero_width
        // does: the base becomes wide in place when its spacer fits in the row.
        if (!joins_keep_width(chars[n - 1], widths[n - 1]) &&
            has_vs16(chars + n, std::min<std::size_t>(m - n, kivo_terminal::model::grid::max_zerowidth_per_cell))) {
          if (used + 1 > room || !image_map_.empty() || left > widened.size()) break;
          if (segment_widths == widths) {
            std::copy(widths, widths + left, widened.begin());
            segment_widths = widened.data();
          }
          widened[n - 1] = 2;
          used += 1;
          added += 1;
        }
        marks = true;
        n = m;
      }
    }
    if (n == 0) {
      columns_left -= *widths;
      input_slow(*chars++, *widths++);
      --left;
      continue;
    }
    bool fresh = false;
    Row& row = storage_.screen_for_overwrite(cursor.point.line, col, col + used, fresh);
    const Cell& tmpl = cursor.template_cell;
    const Cell base{0, static_cast<std::uint16_t>(tmpl.flags & ~flags::HAS_EXTRA), 0, tmpl.fg_bits, tmpl.bg_bits};
    if (!image_map_.empty()) [[unlikely]] {
      const std::uint64_t r = cursor_absolute_row();
      evict_inline_images_between(Point{r, col}, Point{r, col + used - 1});
    }
    const Row& cells = row;
    if (!fresh && (((cells[col].flags | cells[col + used - 1].flags) & (flags::WIDE | flags::WIDE_SPACER)) ||
                   row.has_extras_in(col, col + used))) [[unlikely]] {
      std::uint64_t at = col, last = col;
      std::size_t last_index = 0;
      for (std::size_t i = 0; i < n; ++i) {
        if (widths[i] == 0) {
          row.push_zerowidths(last, chars + i, 1);
          // A widened base takes its spacer after its marks, in the order input_zero_width has.
          if (segment_widths[last_index] == 2 && widths[last_index] == 1 && (i + 1 == n || widths[i + 1] != 0)) {
            row[last].flags |= flags::WIDE;
            write_cell(row, last + 1, 0, flags::WIDE_SPACER);
          }
          continue;
        }
        last = at;
        last_index = i;
        if (segment_widths[i] == 2 && widths[i] == 1) {
          write_cell(row, at, chars[i], 0);
        } else if (widths[i] == 2) {
          write_cell(row, at, chars[i], flags::WIDE);
          write_cell(row, at + 1, 0, flags::WIDE_SPACER);
        } else {
          write_cell(row, at, chars[i], 0);
        }
        at += segment_widths[i];
      }
    } else if (!marks) [[likely]] {
      row.write_text(col, chars, widths, n, base);
    } else if (n <= joined_columns.size()) [[likely]] {
      // The cells in one pass, the joining characters taking none; then each group of them
      // added to the cell before it, found from the bit map of the joining characters.
      // Where no extra lies at or after the segment, the clusters' extras are appended in order.
      const bool append = !row.has_extras() || row.extras().back().first < col;
      row.write_joined(col, chars, segment_widths, n, base, joined_columns.data());
      const ZeroWidths& zeros = summary.zeros;
      const auto off = static_cast<std::size_t>(chars - run.chars.data());
      const auto push = [&](std::size_t j, std::size_t k) {
        if (append) [[likely]] {
          row.push_zerowidths_appended(joined_columns[j - 1], chars + j, k - j);
        } else {
          row.push_zerowidths(joined_columns[j - 1], chars + j, k - j);
        }
      };
      if (std::uint64_t z; append && zeros.window(off, n, z)) [[likely]] {
        // The segment's joining characters in one word, their clusters appended in one call.
        row.push_joined_appended(chars, n, z, joined_columns.data());
      } else {
        for (std::size_t j = zeros.next(off + 1, off + n, false) - off; j < n;) {
          const std::size_t k = zeros.next(off + j, off + n, true) - off;
          push(j, k);
          j = k < n ? zeros.next(off + k, off + n, false) - off : n;
        }
      }
    } else {
      // Each stretch of characters written whole, then the joining ones after it added to its
      // last cell.
      // The stretches and groups are found from a bit map of the joining characters rather than
      // by a branch on each width.
      const ZeroWidths& zeros = summary.zeros;
      const auto off = static_cast<std::size_t>(chars - run.chars.data());
      std::uint64_t at = col;
      for (std::size_t i = 0; i < n;) {
        const std::size_t j = zeros.next(off + i, off + n, false) - off;
        // The stretch's columns come from the writer, which walks its widths anyway.
        at += row.write_text(at, chars + i, segment_widths + i, j - i, base);
        const std::size_t k = j < n ? zeros.next(off + j, off + n, true) - off : n;
        if (k != j) row.push_zerowidths(at - segment_widths[j - 1], chars + j, k - j);
        i = k;
      }
    }
    if (marks) {
      if (n == left) {
        joining_left = 0;
      } else {
        for (std::size_t i = 0; i < n; ++i) joining_left -= widths[i] == 0;
      }
    }
    chars += n;
    widths += n;
    left -= n;
    columns_left -= used - added;
    if (used < room) {
      cursor.point.col = col + used;
    } else {
      cursor.point.col = cols - 1;
      cursor.input_needs_wrap = true;
    }
  }
}

void GridHandler::input_slow(char32_t ch, int width) {
  Cursor& cursor = storage_.cursor;
  if (cursor.input_needs_wrap) wrap();
  const std::uint64_t cols = columns();
  if (cursor.charsets[active_charset_] == 1 && ch >= 0x60 && ch <= 0x7E) ch = line_drawing[ch - 0x60];
  // A one-column grid cannot hold a wide character; it is shown in its one cell.
  if (width == 2 && cols < 2) width = 1;

  if ((mode_ & term_mode::INSERT) && cursor.point.col + width < cols) {
    Row& row = storage_.cursor_row();
    row.shift_right(cursor.point.col, static_cast<std::size_t>(width));
    row.set_occ(row.size());
  }
  auto advance = [&] {
    if (cursor.point.col + 1 < cols) {
      ++cursor.point.col;
    } else {
      cursor.input_needs_wrap = true;
    }
  };
  if (width == 1) {
    storage_.cursor_cell();
    evict_inline_images_at_cursor();
    write_cell(storage_.cursor_row(), storage_.cursor_col_clamped(), ch, 0);
    advance();
    return;
  }
  if (cursor.point.col + 1 >= cols) {
    if (!(mode_ & term_mode::LINE_WRAP)) {
      cursor.input_needs_wrap = true;
      return;
    }
    storage_.cursor_cell();
    evict_inline_images_at_cursor();
    write_cell(storage_.cursor_row(), storage_.cursor_col_clamped(), 0, flags::LEADING_WIDE_SPACER);
    wrap();
  }
  storage_.cursor_cell();
  evict_inline_images_at_cursor();
  write_cell(storage_.cursor_row(), storage_.cursor_col_clamped(), ch, flags::WIDE);
  cursor.point.col += 1;
  storage_.cursor_cell();
  evict_inline_images_at_cursor();
  write_cell(storage_.cursor_row(), storage_.cursor_col_clamped(), 0, flags::WIDE_SPACER);
  advance();
}

namespace {
// Whether no joining character can widen the cell: it is wide already, or its base is neither
// wide nor an emoji base that VS16 widens (see grapheme_width).
bool cluster_keeps_width(const Row& row, std::uint64_t col) {
  const Cell& cell = row[col];
  // An empty cell takes a space as its base.
  const char32_t base = cell.c == 0 ? U' ' : cell.c;
  return (cell.flags & flags::WIDE) || base < 160 ||
         (char_width(base) <= 1 && !ansi::is_extended_pictographic(base));
}
}  // namespace

void GridHandler::input_zero_widths(const char32_t* marks, std::size_t n) {
  Cursor& cursor = storage_.cursor;
  Row& row = storage_.cursor_row();
  const std::uint64_t cols = columns();
  // The cell input_zero_width picks; while the cluster keeps its width the cursor stays, so every
  // mark picks it.
  std::uint64_t target = std::min(cursor.point.col, cols - 1);
  if (!cursor.input_needs_wrap && target > 0) --target;
  if ((row[target].flags & flags::WIDE_SPACER) && target > 0) --target;
  if (!cluster_keeps_width(row, target)) [[unlikely]] {
    for (std::size_t k = 0; k < n; ++k) input_zero_width(marks[k]);
    return;
  }
  row.raise_occ(target + 1);
  row.push_zerowidths(target, marks, n);
}

void GridHandler::input_zero_width(char32_t ch) {
  Cursor& cursor = storage_.cursor;
  Row& row = storage_.cursor_row();
  const std::uint64_t cols = columns();
  std::uint64_t target = std::min(cursor.point.col, cols - 1);
  if (!cursor.input_needs_wrap && target > 0) --target;
  if ((row[target].flags & flags::WIDE_SPACER) && target > 0) --target;
  row.raise_occ(target + 1);
  row.push_zerowidth(target, ch);
  if (row[target].flags & flags::WIDE) return;
  if (grapheme_width(row, target) != 2 || cols < 2) return;

  if (target + 1 >= cols) {
    // The widened character no longer fits on this row: it moves whole to the next one, and
    // this cell becomes the leading spacer, as for a wide character printed here.
    if (!(mode_ & term_mode::LINE_WRAP)) return;
    Cell moved = row[target];
    const CellExtra* extra = row.extra(target);
    CellExtra moved_extra = extra ? *extra : CellExtra{};
    cursor.point.col = target;
    evict_inline_images_at_cursor();
    write_cell(row, target, 0, flags::LEADING_WIDE_SPACER);
    row.drop_extra(target);
    cursor.input_needs_wrap = false;
    wrap();
    Row& next = storage_.cursor_row();
    moved.flags = static_cast<std::uint16_t>((moved.flags & ~flags::HAS_EXTRA) | flags::WIDE);
    next.put(0, moved, &moved_extra);
    next.raise_occ(1);
    target = 0;
  } else {
    row[target].flags |= flags::WIDE;
  }
  // The spacer goes right after the widened cell, never over it.
  cursor.point.col = target + 1;
  cursor.input_needs_wrap = false;
  evict_inline_images_at_cursor();
  write_cell(storage_.cursor_row(), target + 1, 0, flags::WIDE_SPACER);
  if (cursor.point.col + 1 < cols) {
    ++cursor.point.col;
  } else {
    cursor.input_needs_wrap = true;
  }
}

void GridHandler::wrap() {
  if (!(mode_ & term_mode::LINE_WRAP)) return;
  grid_trace("Wrapping input");
  Cursor& cursor = storage_.cursor;
  storage_.cursor_cell().flags |= flags::WRAPPED;
  const std::uint64_t next = cursor.point.line + 1;
  if (next < scroll_region_.end) {
    cursor.point.line = next;
  } else {
    grid_trace("Linefeed");
    if (next == scroll_region_.end) {
      scroll_up(1);
    } else if (next < visible_rows()) {
      cursor.point.line = next;
    }
  }
  cursor.point.col = 0;
  cursor.input_needs_wrap = false;
}

void GridHandler::carriage_return() {
  grid_trace("Carriage return");
  remember_furthest();
  const std::uint64_t history = history_size();
  track_cursor_at(history);
  storage_.cursor.point.col = 0;
  storage_.cursor.input_needs_wrap = false;
  track_cursor_at(history);
}

void GridHandler::linefeed() {
  grid_trace("Linefeed");
  Cursor& cursor = storage_.cursor;
  const std::uint64_t next = cursor.point.line + 1;
  if (next == scroll_region_.end) {
    scroll_up(1);
  } else if (next < visible_rows()) {
    cursor.point.line = next;
  }
  if (mode_ & term_mode::LINE_FEED_NEW_LINE) carriage_return();
}

void GridHandler::reverse_index() {
  grid_trace("Reversing index");
  Cursor& cursor = storage_.cursor;
  if (cursor.point.line == scroll_region_.start) {
    grid_trace("Scrolling down relative: origin={}, lines={}", scroll_region_.start, 1);
    storage_.scroll_down_relative(scroll_region_.start, scroll_region_.end,
                                  scroll_region_.end - scroll_region_.start, 1);
    return;
  }
  remember_furthest();
  track_cursor();
  if (cursor.point.line > 0) --cursor.point.line;
  track_cursor();
}

void GridHandler::scroll_up(std::size_t n) {
  grid_trace("Scrolling up relative: origin={}, lines={}", scroll_region_.start, n);
  scroll_up_relative(scroll_region_.start, scroll_region_.end,
                     std::min<std::uint64_t>(n, scroll_region_.end - scroll_region_.start));
}

void GridHandler::scroll_down(std::size_t n) {
  grid_trace("Scrolling down relative: origin={}, lines={}", scroll_region_.start, n);
  storage_.scroll_down_relative(scroll_region_.start, scroll_region_.end,
                                scroll_region_.end - scroll_region_.start, n);
}

void GridHandler::push_to_flat(const Row& row) {
  flat_storage_.push_row(row);
  flat_storage_.apply_row_limit();
}

void GridHandler::scroll_up_relative(std::uint64_t origin, std::uint64_t end, std::uint64_t n) {
  // One read of the flag for both uses: this runs once per line feed at the bottom.
  const bool flat = flat_on();
  if (flat && !is_alt_screen_) {
    for (std::uint64_t i = origin; i < std::min(end, origin + n); ++i) push_to_flat(storage_.screen(i));
  }
  storage_.scroll_up(origin, end, n);
  track_cursor_at(flat ? flat_storage_.row_count() : storage_.history_size());
}

void GridHandler::put_tab(std::size_t count) {
  Cursor& cursor = storage_.cursor;
  if (cursor.input_needs_wrap) {
    wrap();
    return;
  }
  const std::uint64_t cols = columns();
  if (cursor.point.col >= cols || count == 0) return;
  for (std::size_t k = 0; k < count; ++k) {
    Cell& cell = storage_.cursor_cell();
    if (cell.c == 0 || cell.c == U' ') cell.c = U'\t';
    while (cursor.point.col + 1 < cols) {
      ++cursor.point.col;
      if (tabs_[cursor.point.col]) break;
    }
  }
}

// CBT: with no stop to the left the cursor goes to the first column.
void GridHandler::move_backward_tabs(std::size_t count) {
  grid_trace("Moving backward {} tabs", count);
  remember_furthest();
  track_cursor();
  Cursor& cursor = storage_.cursor;
  std::uint64_t col = cursor.point.col;
  for (std::size_t k = 0; k < count && col > 0; ++k) {
    do --col;
    while (col > 0 && !tabs_[col]);
  }
  cursor.point.col = col;
  cursor.input_needs_wrap = false;
  track_cursor();
}

// CHT: with no stop to the right the cursor stops at the last column.
void GridHandler::move_forward_tabs(std::size_t count) {
  grid_trace("Moving forward {} tabs", count);
  Cursor& cursor = storage_.cursor;
  const std::uint64_t last = columns() - 1;
  std::uint64_t col = std::min(cursor.point.col, last);
  for (std::size_t k = 0; k < count && col < last; ++k) {
    do ++col;
    while (col < last && !tabs_[col]);
  }
  cursor.point.col = col;
  cursor.input_needs_wrap = false;
}

void GridHandler::set_horizontal_tabstop() {
  grid_trace("Setting horizontal tabstop");
  tabs_[std::min(storage_.cursor.point.col, columns() - 1)] = true;
}

void GridHandler::clear_tabs(ansi::TabulationClearMode mode) {
  const bool all = mode == ansi::TabulationClearMode::All;
  grid_trace("Clearing tabs: {}", all ? "All" : "Current");
  if (all) {
    std::fill(tabs_.begin(), tabs_.end(), false);
  } else {
    tabs_[std::min(storage_.cursor.point.col, columns() - 1)] = false;
  }
}

void GridHandler::set_active_charset(ansi::CharsetIndex index) {
  active_charset_ = static_cast<std::uint8_t>(index);
}

void GridHandler::configure_charset(ansi::CharsetIndex index, ansi::StandardCharset charset) {
  storage_.cursor.charsets[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(charset);
}

void GridHandler::set_cursor_style(std::optional<ansi::CursorStyle> style) {
  cursor_style_ = style.value_or(ansi::CursorStyle{});
}

void GridHandler::append_grid(const GridHandler& source, std::uint64_t first_col) {
  const std::uint64_t total = source.total_rows();
  std::uint64_t last_row = 0;
  std::uint64_t last_col = 0;
  for (std::uint64_t r = 0; r < total; ++r) {
    RowRef ref = source.row(r);
    for (std::uint64_t c = 0; c < ref->size(); ++c) {
      if (!ref->is_empty(c) || (*ref)[c].c != 0) last_row = r;
    }
    if (const std::uint64_t end = ref->text_end(ref->size()); end > 0) last_col = std::max(last_col, end - 1);
  }
  last_row = std::min(last_row, source.max_cursor_point().line + source.history_size());
  last_col = std::min(last_col, source.columns() - 1);
  Cursor& cursor = storage_.cursor;
  for (std::uint64_t r = 0; r <= last_row && r < total; ++r) {
    RowRef ref = source.row(r);
    for (std::uint64_t c = r == 0 ? first_col : 0; c <= last_col && c < ref->size(); ++c) {
      if (cursor.input_needs_wrap && (mode_ & term_mode::LINE_WRAP)) wrap();
      storage_.cursor_cell();
      Row& target = storage_.cursor_row();
      Cell cell = (*ref)[c];
      cell.flags |= flags::BOLD;
      target.put(storage_.cursor_col_clamped(), cell, ref->extra(c));
      remember_furthest();
      track_cursor();
      if (cursor.point.col + 1 < columns()) {
        ++cursor.point.col;
      } else {
        cursor.input_needs_wrap = true;
      }
      track_cursor();
      remember_furthest();
    }
    // Each copied row starts at column 0, as it did in the source; a bare line feed would start
    // the next row where this one ended.
    if (r < last_row && !source.row_wraps(r)) {
      carriage_return();
      linefeed();
    }
  }
}

}  // namespace kivo::terminal::model::grid
