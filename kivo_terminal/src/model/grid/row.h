// Grid cells and rows.
//
// A `Cell` is 16 plain bytes (checked below) and all-zero is the default blank cell: colours are
// stored relative to the default foreground and background, so a memset row is a blank row.
// Rare data (a grapheme cluster of several code points, the prompt-end mark) lives in the row's
// side table of extras, keyed by column; a cell that has one carries the internal `HAS_EXTRA` bit.
//
// `Row::occ` counts the leading cells that may differ from a reset cell; every cell at an index
// >= occ is a reset cell. Writers raise it; reset and scans look only at that prefix.
//
// `Row::plain` counts the leading cells known to hold printable ASCII without extras, all in the
// style of cell 0: what printing leaves in the usual row. Flat storage copies such a prefix as
// bytes without testing each cell. Only `write_ascii` raises it; every mutable access to a cell
// lowers it to that cell, so it never claims a cell that was changed since.
//
// `Row::quiet` is a hint for the grid's secret scan: while it is set, every cell is a reset cell
// or holds a character written by `write_ascii` with `quiet` in a style without WRAPPED (the
// grid passes it for text no built-in secret can match), so a quiet row does not wrap either.
// Full resets set it; every other mutable access to a cell clears it.
//
// Not thread-safe: rows belong to one grid, guarded by the terminal model's lock.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "text/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kivo_terminal::model::grid {

enum class NamedColor : std::uint8_t {
  Black = 0, Red, Green, Yellow, Blue, Magenta, Cyan, White,
  BrightBlack, BrightRed, BrightGreen, BrightYellow, BrightBlue, BrightMagenta, BrightCyan,
  BrightWhite, Foreground, Background, Cursor, DimBlack, DimRed, DimGreen, DimYellow, DimBlue,
  DimMagenta, DimCyan, DimWhite, BrightForeground, DimForeground,
};

std::string_view name(NamedColor color);

// A cell colour: a named colour, an RGB(A) value or a palette index.
struct Color {
  enum class Tag : std::uint8_t { Named = 0, Rgb = 1, Indexed = 2 };
  Tag tag = Tag::Named;
  std::uint8_t b0 = static_cast<std::uint8_t>(NamedColor::Foreground);
  std::uint8_t b1 = 0, b2 = 0, b3 = 0;

  static constexpr Color named(NamedColor c) { return {Tag::Named, static_cast<std::uint8_t>(c)}; }
  static constexpr Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    return {Tag::Rgb, r, g, b, a};
  }
  static constexpr Color indexed(std::uint8_t i) { return {Tag::Indexed, i}; }

  constexpr NamedColor as_named() const { return static_cast<NamedColor>(b0); }

  // Named and indexed colours compare by their first payload byte only.
  friend constexpr bool operator==(const Color& a, const Color& b) {
    if (a.tag != b.tag) return false;
    if (a.tag == Tag::Rgb) return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.b3 == b.b3;
    return a.b0 == b.b0;
  }

  // Packs into 32 bits: tag in the top byte, payload below. Cells keep RGB alpha at 255 (every
  // colour parsed from output has it), so three payload bytes suffice.
  constexpr std::uint32_t pack() const {
    return (static_cast<std::uint32_t>(tag) << 24) | (std::uint32_t{b0} << 16) |
           (tag == Tag::Rgb ? (std::uint32_t{b1} << 8) | b2 : 0u);
  }
  static constexpr Color unpack(std::uint32_t v) {
    const auto tag = static_cast<Tag>(v >> 24);
    if (tag == Tag::Rgb) {
      return rgb(static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                 static_cast<std::uint8_t>(v));
    }
    return {tag, static_cast<std::uint8_t>(v >> 16)};
  }
};

inline constexpr Color default_fg = Color::named(NamedColor::Foreground);
inline constexpr Color default_bg = Color::named(NamedColor::Background);

namespace flags {
inline constexpr std::uint16_t REVERSE = 0x0001;
inline constexpr std::uint16_t BOLD = 0x0002;
inline constexpr std::uint16_t ITALIC = 0x0004;
inline constexpr std::uint16_t UNDERLINE = 0x0008;
inline constexpr std::uint16_t WRAPPED = 0x0010;
inline constexpr std::uint16_t WIDE = 0x0020;
inline constexpr std::uint16_t WIDE_SPACER = 0x0040;
inline constexpr std::uint16_t DIM = 0x0080;
inline constexpr std::uint16_t HIDDEN = 0x0100;
inline constexpr std::uint16_t STRIKE = 0x0200;
inline constexpr std::uint16_t LEADING_WIDE_SPACER = 0x0400;
inline constexpr std::uint16_t DOUBLE_UNDERLINE = 0x0800;
inline constexpr std::uint16_t CURSOR_MARK = 0x1000;
// Internal: the row's side table holds an extra for this cell. Never exposed as a style.
inline constexpr std::uint16_t HAS_EXTRA = 0x8000;

inline constexpr std::uint16_t STYLE_MASK = 0x0B8F;
// Flags that make a cell non-empty (bold, italic, dim, hidden and wide alone do not).
inline constexpr std::uint16_t NON_EMPTY_MASK = 0x1E59;
inline constexpr std::uint16_t STRUCTURAL = WIDE | WIDE_SPACER | LEADING_WIDE_SPACER;
}  // namespace flags

enum class CellType : std::uint8_t { Narrow = 0, Wide = 1, WideSpacer = 2, LeadingWideSpacer = 3 };

// Zero-width code points kept per cell. Output can add combining marks without end; beyond this
// cap they are dropped, which bounds a cell's text well below what flat storage can hold.
inline constexpr std::size_t max_zerowidth_per_cell = 16;

struct Cell {
  char32_t c = 0;
  std::uint16_t flags = 0;
  std::uint16_t reserved = 0;
  std::uint32_t fg_bits = 0;  // packed colour XOR packed default foreground
  std::uint32_t bg_bits = 0;  // packed colour XOR packed default background

  static constexpr std::uint32_t fg_key = default_fg.pack();
  static constexpr std::uint32_t bg_key = default_bg.pack();

  constexpr Color fg() const { return Color::unpack(fg_bits ^ fg_key); }
  constexpr Color bg() const { return Color::unpack(bg_bits ^ bg_key); }
  constexpr void set_fg(Color c) { fg_bits = c.pack() ^ fg_key; }
  constexpr void set_bg(Color c) { bg_bits = c.pack() ^ bg_key; }

  constexpr bool has_extra() const { return flags & flags::HAS_EXTRA; }
  constexpr std::uint16_t visible_flags() const { return flags & ~flags::HAS_EXTRA; }

  // Blank for the blank-row test: whitespace whatever its style, or an unwritten default cell.
  constexpr bool is_blank() const {
    switch (c) {
      case 9: case 10: case 12: case 13: case 32: return true;
      case 0: return fg_bits == 0 && bg_bits == 0 && (flags & flags::NON_EMPTY_MASK) == 0;
      default: return false;
    }
  }

  constexpr CellType cell_type() const {
    if (flags & flags::WIDE) return CellType::Wide;
    if (flags & flags::WIDE_SPACER) return CellType::WideSpacer;
    if (flags & flags::LEADING_WIDE_SPACER) return CellType::LeadingWideSpacer;
    return CellType::Narrow;
  }

  friend constexpr bool operator==(const Cell&, const Cell&) = default;
};

static_assert(sizeof(Cell) == 16, "cells are copied by the million; keep them at 16 bytes");
static_assert(std::is_trivially_copyable_v<Cell>);

inline constexpr std::uint8_t no_mark = 2;

// A cell's grapheme cluster as UTF-8, held inline: its base and at most max_zerowidth_per_cell
// joining code points take four bytes each at most, so no cluster allocates and rows drop their
// extras without a destructor per cluster.
class Grapheme {
 public:
  static constexpr std::size_t capacity = 4 * (max_zerowidth_per_cell + 1);

  // Provided, so that a new extra does not zero the buffer.
  Grapheme() {}
  explicit Grapheme(std::string_view text) { assign(text); }

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  const char* data() const { return reinterpret_cast<const char*>(bytes_); }
  std::string_view view() const { return {data(), size_}; }
  operator std::string_view() const { return view(); }
  std::size_t find(std::string_view what) const { return view().find(what); }

  void clear() { size_ = 0; }
  // Text past the capacity is cut at a character boundary (no cluster of ours is that long).
  void assign(std::string_view text) {
    std::size_t n = std::min(text.size(), capacity);
    if (n < text.size()) {
      while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    if (n != 0) std::memcpy(bytes_, text.data(), n);
    size_ = static_cast<std::uint8_t>(n);
  }
  // Room for what is appended next: `room()` bytes at `end()`, taken with `grow`.
  char* end() { return reinterpret_cast<char*>(bytes_) + size_; }
  std::size_t room() const { return capacity - size_; }
  void grow(std::size_t n) { size_ = static_cast<std::uint8_t>(size_ + std::min(n, room())); }

  friend bool operator==(const Grapheme& a, const Grapheme& b) { return a.view() == b.view(); }

 private:
  std::uint8_t size_ = 0;
  // Only the first size_ bytes are read: a new extra leaves the rest unwritten.
  unsigned char bytes_[capacity];
};

// Rare per-cell data: the full grapheme cluster once a zero-width code point joined the base
// character, and the prompt-end mark (0 or 1; `no_mark` when absent).
struct CellExtra {
  // Provided for the same reason as Grapheme's.
  CellExtra() {}
  Grapheme grapheme = {};
  std::uint8_t mark = no_mark;
  std::uint8_t zerowidth_count = 0;

  bool has_grapheme() const { return !grapheme.empty(); }
  bool has_mark() const { return mark != no_mark; }
  friend bool operator==(const CellExtra&, const CellExtra&) = default;
};
static_assert(std::is_trivially_copyable_v<CellExtra> && std::is_trivially_destructible_v<CellExtra>);

using kivo::text::append_utf8;

class Row {
 public:
  Row() = default;
  explicit Row(std::size_t columns) : inner_(columns) {}

  std::size_t size() const { return inner_.size(); }
  std::size_t occ() const { return occ_; }
  void set_occ(std::size_t occ) {
    occ_ = static_cast<std::uint32_t>(std::min(occ, inner_.size()));
    lower_plain(occ_);
  }
  void raise_occ(std::size_t at_least) {
    occ_ = static_cast<std::uint32_t>(std::max<std::size_t>(occ_, std::min(at_least, inner_.size())));
  }
  std::size_t plain() const { return plain_; }
  bool quiet() const { return quiet_; }
  // One past the last cell among the first `limit` that is not blank; 0 for a blank row.
  std::size_t text_end(std::size_t limit) const {
    std::size_t end = std::min(limit, inner_.size());
    while (end > 0 && inner_[end - 1].is_blank()) --end;
    return end;
  }

  const Cell& operator[](std::size_t i) const { return inner_[i]; }
  // Mutable access does not raise occ: writers call raise_occ themselves.
  Cell& operator[](std::size_t i) {
    lower_plain(i);
    quiet_ = false;
    return inner_[i];
  }
  Cell* data() {
    plain_ = 0;
    quiet_ = false;
    return inner_.data();
  }
  const Cell* data() const { return inner_.data(); }

  // Writes the printable ASCII `text` (bytes 0x20..0x7E) into cells [col, col + n) in the style
  // of `style` (its character is ignored; it must not carry HAS_EXTRA) and raises occ. The cells
  // must have no extras and no wide partner outside the range: the caller checks. Without
  // `quiet` the row's quiet hint goes.
  void write_ascii(std::size_t col, const char* text, std::size_t n, const Cell& style, bool quiet = false);
  // Writes `n` characters into the cells from `col` in the style of `style`, as write_ascii does:
  // chars[k] takes widths[k] cells (1, or 2 for a wide character and its spacer). Returns the
  // cells written, so that a caller need not sum the widths first. The caller checks the same as
  // for write_ascii, with the widths' sum. The plain prefix ends at `col` and the quiet hint goes.
  std::size_t write_text(std::size_t col, const char32_t* chars, const std::uint8_t* widths, std::size_t n,
                         const Cell& style);
  // write_text for characters among which joining ones (width 0) stand, in one pass: a joining
  // character takes no cell, and `columns[k]` gets the column of character k's cell, for k up to
  // the last character with a width. chars[0] must not be joining. The caller adds the joining
  // characters to the cell before them afterwards.
  std::size_t write_joined(std::size_t col, const char32_t* chars, const std::uint8_t* widths, std::size_t n,
                           const Cell& style, std::uint32_t* columns);

  // Cell queries that need the side table.
  bool is_empty(std::size_t i) const;
  std::string text(std::size_t i) const;
  void append_text(std::size_t i, std::string& out) const;
  const CellExtra* extra(std::size_t i) const;
  CellExtra& extra_mut(std::size_t i);
  void drop_extra(std::size_t i);
  // Drops the grapheme but keeps a mark, as a fresh write into the cell does.
  void clear_for_write(std::size_t i);
  void set_mark(std::size_t i, std::uint8_t value);
  void push_zerowidth(std::size_t i, char32_t ch);
  // push_zerowidth for each of the `n` characters at `marks`, with one lookup of the extra.
  void push_zerowidths(std::size_t i, const char32_t* marks, std::size_t n);
  // push_zerowidths for a cell just written by a caller that owns the row's right end: the cell
  // has no extra and every extra of the row lies before it, so its extra is appended at once.
  void push_zerowidths_appended(std::size_t i, const char32_t* marks, std::size_t n);
  // push_zerowidths_appended for every group of joining characters among the `n` characters at
  // `chars` that write_joined just wrote with `columns`, in one call: bit k of `joining` is set
  // for a joining character k (never for character 0).
  void push_joined_appended(const char32_t* chars, std::size_t n, std::uint64_t joining, const std::uint32_t* columns);

  // Overwrites cell `i` with `cell` and extra `extra` (none: no extra).
  void put(std::size_t i, const Cell& cell, const CellExtra* extra);

  // The cell becomes the default cell with the template's background; its extra goes.
  void reset_cell(std::size_t i, const Cell& tmpl);
  // reset_cell for every cell of [from, to), in one pass; occ still covers every cell that may
  // differ from a reset cell.
  // Inline for its usual case (erase in line with the default background, no extras).
  void reset_range(std::size_t from, std::size_t to, const Cell& tmpl) {
    to = std::min(to, inner_.size());
    if (from >= to) return;
    // The cells from occ on are reset cells already; with the same background they need no store.
    if (tmpl.bg_bits == 0 && extras_.empty() && (occ_ == inner_.size() || inner_.back().bg_bits == 0)) [[likely]] {
      lower_plain(from);
      const std::size_t end = std::min<std::size_t>(to, occ_);
      std::memset(static_cast<void*>(inner_.data() + from), 0, (std::max(end, from) - from) * sizeof(Cell));
      occ_ = to >= occ_ ? static_cast<std::uint32_t>(std::min<std::size_t>(occ_, from)) : occ_;
      return;
    }
    reset_range_slow(from, to, tmpl);
  }
  void reset(const Cell& tmpl);
  // reset, except that the cells [from, to) are left as they are: the caller overwrites them at
  // once (a row reset lazily and then printed into), so the quiet hint is set. occ becomes `to`.
  void reset_except(std::size_t from, std::size_t to, const Cell& tmpl);
  // Every cell blank with the template's background; occ = length.
  void blank_all(const Cell& tmpl);

  // Moves cells [from, size - n) right by n; the last n fall off. Extras move with their cells.
  void shift_right(std::size_t from, std::size_t n);
  // Moves cells [from + n, size) left by n; the vacated tail is left as it was (callers blank it).
  void shift_left(std::size_t from, std::size_t n);

  struct Cut {
    std::vector<Cell> cells;
    std::vector<std::pair<std::size_t, CellExtra>> extras;  // column within `cells`
  };
  // Cuts the row to `new_len` cells; answers the cut-off tail without its trailing empty cells,
  // or nothing when no cell is left.
  std::optional<Cut> shrink(std::size_t new_len);
  // Grows (default cells) or truncates the row to `columns` cells.
  void resize(std::size_t columns);

  bool wraps() const { return !inner_.empty() && (inner_.back().flags & flags::WRAPPED); }
  bool has_extras() const { return !extras_.empty(); }
  // Whether a cell of [from, to) has an extra. Printing runs left to right, so the extras of a
  // row are mostly all before the cells it writes next: one compare then.
  bool has_extras_in(std::size_t from, std::size_t to) const {
    if (extras_.empty() || extras_.back().first < from) return false;
    const auto it = std::lower_bound(extras_.begin(), extras_.end(), from,
                                     [](const auto& e, std::size_t c) { return e.first < c; });
    return it != extras_.end() && it->first < to;
  }
  const std::vector<std::pair<std::uint32_t, CellExtra>>& extras() const { return extras_; }

  // Stops the program (kivo::fatal) naming the first broken invariant of those stated at the top
  // of this file: the occupied prefix, the plain prefix, the quiet hint and the side table.
  void check_invariants() const;

  // plain and quiet are hints about the cells, not part of the row's value.
  friend bool operator==(const Row& a, const Row& b) {
    return a.occ_ == b.occ_ && a.inner_ == b.inner_ && a.extras_ == b.extras_;
  }

 private:
  // reset_range past its usual case, with from < to <= size.
  void reset_range_slow(std::size_t from, std::size_t to, const Cell& tmpl);
  // push_zerowidths_appended without the hints, which its callers have lowered.
  void append_cluster(std::size_t i, const char32_t* marks, std::size_t n);
  // Selects rather than branches: erase and print columns are as good as random.
  void lower_plain(std::size_t i) { plain_ = static_cast<std::uint32_t>(std::min<std::size_t>(plain_, i)); }
  void lower_occ(std::size_t i) {
    occ_ = static_cast<std::uint32_t>(std::min<std::size_t>(occ_, i));
    lower_plain(i);
  }

  std::vector<Cell> inner_;
  std::uint32_t occ_ = 0;
  std::uint32_t plain_ = 0;
  bool quiet_ = true;
  // Sorted by column. Rows with graphemes are rare and hold few, so a flat vector wins.
  std::vector<std::pair<std::uint32_t, CellExtra>> extras_;
};

namespace detail {
// The style words of a cell: everything but its character.
inline bool same_style(const Cell& a, const Cell& b) {
  return (a.flags == b.flags) & (a.reserved == b.reserved) & (a.fg_bits == b.fg_bits) & (a.bg_bits == b.bg_bits);
}
}  // namespace detail

// Inline: printing calls it once per run of text, and most runs are short.
[[gnu::always_inline]] inline void Row::write_ascii(std::size_t col, const char* text, std::size_t n, const Cell& style,
                                                    bool quiet) {
  if (n == 0) return;
  quiet_ = quiet_ && quiet && !(style.flags & flags::WRAPPED);
  // Whether the plain prefix keeps its style: cell 0 is read before it may be overwritten.
  const bool same = plain_ > 0 && detail::same_style(inner_[0], style);
  Cell* cells = inner_.data() + col;
  static_assert(sizeof(Cell) == 16 && offsetof(Cell, c) == 0);
#if defined(__SSE2__)
  // One 16-byte store per cell, interleaved from the characters and the style words (flags, fg,
  // bg) with unpacks; building cells field by field cost several partial stores each. The words
  // are read field by field: the style was just built (or set by SGR) with narrower stores, and
  // one 16-byte load of it would wait for them to drain.
  const int flag_bits = static_cast<int>(std::uint32_t{style.flags} | std::uint32_t{style.reserved} << 16);
  const int fg = static_cast<int>(style.fg_bits), bg = static_cast<int>(style.bg_bits);
  const __m128i flags_word = _mm_set1_epi32(flag_bits);
  const __m128i colours = _mm_set_epi32(bg, fg, bg, fg);
  auto put4 = [&](Cell* out, __m128i chars) {
    const __m128i c01 = _mm_unpacklo_epi32(chars, flags_word);  // c0 f c1 f
    const __m128i c23 = _mm_unpackhi_epi32(chars, flags_word);  // c2 f c3 f
    auto* o = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(o, _mm_unpacklo_epi64(c01, colours));
    _mm_storeu_si128(o + 1, _mm_unpackhi_epi64(c01, colours));
    _mm_storeu_si128(o + 2, _mm_unpacklo_epi64(c23, colours));
    _mm_storeu_si128(o + 3, _mm_unpackhi_epi64(c23, colours));
  };
  const __m128i zero = _mm_setzero_si128();
  // Four cells from the four characters at `at`.
  const auto put4_at = [&](std::size_t at) {
    std::uint32_t four;
    std::memcpy(&four, text + at, sizeof four);
    const __m128i lo = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero);
    put4(cells + at, _mm_unpacklo_epi16(lo, zero));
  };
  if (n >= 4) [[likely]] {
    std::size_t i = 0;
    for (; n - i > 16; i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      const __m128i lo = _mm_unpacklo_epi8(bytes, zero);
      const __m128i hi = _mm_unpackhi_epi8(bytes, zero);
      put4(cells + i, _mm_unpacklo_epi16(lo, zero));
      put4(cells + i + 4, _mm_unpackhi_epi16(lo, zero));
      put4(cells + i + 8, _mm_unpacklo_epi16(hi, zero));
      put4(cells + i + 12, _mm_unpackhi_epi16(hi, zero));
    }
    // The last one to sixteen cells (words between escape sequences are mostly all of it) in four
    // overlapping steps of four at 0, s, m - s and m from `last`: the same stores whatever the
    // length, where steps chosen by length were a mispredicted branch or two per word. Cells
    // written twice get the same value.
    const std::size_t last = n - i >= 4 ? i : n - 4;
    const std::size_t m = n - 4 - last, s = (m + 2) / 3;
    put4_at(last);
    put4_at(last + s);
    put4_at(last + m - s);
    put4_at(last + m);
  } else {
    // One to three cells: the first, middle and last cover them.
    const __m128i base = _mm_set_epi32(bg, fg, flag_bits, 0);
    for (const std::size_t at : {std::size_t{0}, n / 2, n - 1}) {
      const __m128i ch = _mm_cvtsi32_si128(static_cast<unsigned char>(text[at]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + at), _mm_or_si128(base, ch));
    }
  }
#else
  for (std::size_t i = 0; i < n; ++i) {
    cells[i] = style;
    cells[i].c = static_cast<unsigned char>(text[i]);
  }
#endif
  raise_occ(col + n);
  // A write from within the prefix extends it in cell 0's style, else cuts it at `col` (a write
  // from column 0 becomes the prefix itself); one further on leaves it. Selected, not branched.
  const std::size_t joined = same ? std::max<std::size_t>(plain_, col + n) : (col == 0 ? n : col);
  plain_ = static_cast<std::uint32_t>(col <= plain_ ? joined : plain_);
}

// Inline as write_ascii is. No branch on a character's width: a cell is taken from a style chosen
// by the width, and a spacer is written after every character, which the next one overwrites
// when the character was narrow; only the last character's spacer depends on its width.
[[gnu::always_inline]] inline std::size_t Row::write_text(std::size_t col, const char32_t* chars,
                                                          const std::uint8_t* widths, std::size_t n, const Cell& style) {
  if (n == 0) return 0;
  quiet_ = false;
  lower_plain(col);
  Cell* out = inner_.data() + col;
  const std::uint16_t base_flags = style.flags;
  const std::uint16_t by_width[3] = {base_flags, base_flags, static_cast<std::uint16_t>(base_flags | flags::WIDE)};
  const Cell spacer{0, static_cast<std::uint16_t>(base_flags | flags::WIDE_SPACER), style.reserved, style.fg_bits,
                    style.bg_bits};
#if defined(__SSE2__)
  const auto word = [&](std::uint16_t f) {
    return _mm_set_epi32(static_cast<int>(style.bg_bits), static_cast<int>(style.fg_bits),
                         static_cast<int>(std::uint32_t{f} | std::uint32_t{style.reserved} << 16), 0);
  };
  const __m128i styles[3] = {word(by_width[0]), word(by_width[1]), word(by_width[2])};
  const __m128i spacer_cell = word(spacer.flags);
  const auto put = [&](Cell* at, char32_t c, unsigned w) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_or_si128(styles[w], _mm_cvtsi32_si128(static_cast<int>(c))));
  };
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const unsigned w = widths[k];
    put(out, chars[k], w);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 1), spacer_cell);
    out += w;
  }
  put(out, chars[n - 1], widths[n - 1]);
#else
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const unsigned w = widths[k];
    out[0] = Cell{chars[k], by_width[w], style.reserved, style.fg_bits, style.bg_bits};
    out[1] = spacer;
    out += w;
  }
  out[0] = Cell{chars[n - 1], by_width[widths[n - 1]], style.reserved, style.fg_bits, style.bg_bits};
#endif
  if (widths[n - 1] == 2) out[1] = spacer;
  const auto end = static_cast<std::size_t>(out - inner_.data()) + widths[n - 1];
  raise_occ(end);
  return end - col;
}

}  // namespace kivo_terminal::model::grid
