#include "model/grid/row.h"

#include <array>
#include <bit>
#include <cstring>

#include "invariants.h"
#include "text/utf8.h"

namespace kivo_terminal::model::grid {

std::string_view name(NamedColor color) {
  static constexpr std::array<std::string_view, 29> names = {
      "Black", "Red", "Green", "Yellow", "Blue", "Magenta", "Cyan", "White", "BrightBlack",
      "BrightRed", "BrightGreen", "BrightYellow", "BrightBlue", "BrightMagenta", "BrightCyan",
      "BrightWhite", "Foreground", "Background", "Cursor", "DimBlack", "DimRed", "DimGreen",
      "DimYellow", "DimBlue", "DimMagenta", "DimCyan", "DimWhite", "BrightForeground",
      "DimForeground"};
  const auto i = static_cast<std::size_t>(color);
  return i < names.size() ? names[i] : "Unknown";
}

namespace {
auto find_extra(auto& extras, std::size_t col) {
  return std::lower_bound(extras.begin(), extras.end(), col,
                          [](const auto& e, std::size_t c) { return e.first < c; });
}
}  // namespace

const CellExtra* Row::extra(std::size_t i) const {
  if (!(inner_[i].flags & flags::HAS_EXTRA)) return nullptr;
  auto it = find_extra(extras_, i);
  return it != extras_.end() && it->first == i ? &it->second : nullptr;
}

CellExtra& Row::extra_mut(std::size_t i) {
  lower_plain(i);
  quiet_ = false;
  // Printing runs left to right: a new extra mostly goes after every other.
  if (extras_.empty() || extras_.back().first < i) {
    inner_[i].flags |= flags::HAS_EXTRA;
    // Made in place: moving a fresh extra in would copy its string's buffer.
    auto& added = extras_.emplace_back();
    added.first = static_cast<std::uint32_t>(i);
    return added.second;
  }
  auto it = find_extra(extras_, i);
  if (it == extras_.end() || it->first != i) {
    it = extras_.insert(it, {static_cast<std::uint32_t>(i), CellExtra{}});
  }
  inner_[i].flags |= flags::HAS_EXTRA;
  return it->second;
}

void Row::drop_extra(std::size_t i) {
  if (!(inner_[i].flags & flags::HAS_EXTRA)) return;
  lower_plain(i);
  inner_[i].flags &= ~flags::HAS_EXTRA;
  auto it = find_extra(extras_, i);
  if (it != extras_.end() && it->first == i) extras_.erase(it);
}

void Row::clear_for_write(std::size_t i) {
  if (!(inner_[i].flags & flags::HAS_EXTRA)) return;
  auto it = find_extra(extras_, i);
  if (it != extras_.end() && it->first == i && it->second.has_mark()) {
    it->second.grapheme.clear();
    it->second.zerowidth_count = 0;
    return;
  }
  drop_extra(i);
}

void Row::set_mark(std::size_t i, std::uint8_t value) { extra_mut(i).mark = value; }

bool Row::is_empty(std::size_t i) const {
  const Cell& cell = inner_[i];
  if (cell.c != 0 || cell.fg_bits != 0 || cell.bg_bits != 0) return false;
  if (cell.flags & flags::NON_EMPTY_MASK) return false;
  const CellExtra* e = extra(i);
  return e == nullptr || !e->has_mark();
}

void Row::append_text(std::size_t i, std::string& out) const {
  if (const CellExtra* e = extra(i); e != nullptr && e->has_grapheme()) {
    out += e->grapheme.view();
    return;
  }
  append_utf8(out, inner_[i].c);
}

std::string Row::text(std::size_t i) const {
  std::string out;
  append_text(i, out);
  return out;
}

namespace {
// By the length of a character's UTF-8 form: the marker bits of the form (lead and
// continuations, the last byte lowest), the bits its last byte keeps, and how far the form moves
// down once in memory order.
struct Utf8Form {
  std::uint32_t marks;
  std::uint32_t last_bits;
  std::uint32_t shift;
};
constexpr std::array<Utf8Form, 5> kUtf8Forms = {
    {{0, 0, 0}, {0, 0x7F, 24}, {0xC080, 0x3F, 16}, {0xE08080, 0x3F, 8}, {0xF0808080, 0x3F, 0}}};

// The UTF-8 form of `c` at `out` (four bytes writable, all of them written); answers its length.
// Inline: clusters call it for their base and each mark. No branch on the length: a cluster's
// characters mix lengths (an emoji, a joiner, a selector), and a mispredicted one costs more
// than building the word. The length comes from compares, not from a table: the next
// character's place waits on it, and the form's row is read off that path.
[[gnu::always_inline]] inline std::size_t encode_utf8(char32_t c, char* out) {
  const auto v = static_cast<std::uint32_t>(c);
  const std::size_t len = 1 + std::size_t{v > 0x7F} + std::size_t{v > 0x7FF} + std::size_t{v > 0xFFFF};
  const Utf8Form& form = kUtf8Forms[len];
  // Six bits to a byte, the last ones lowest; the bytes beyond the form's length shift out.
  const std::uint32_t groups = (v & form.last_bits) | (v << 2 & 0x3F00) | (v << 4 & 0x3F0000) | (v << 6 & 0x7000000);
  std::uint32_t word = __builtin_bswap32(groups | form.marks) >> form.shift;
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
  std::memcpy(out, &word, sizeof word);
  return len;
}
}  // namespace

void Row::push_zerowidth(std::size_t i, char32_t ch) { push_zerowidths(i, &ch, 1); }

void Row::push_zerowidths(std::size_t i, const char32_t* marks, std::size_t n) {
  lower_plain(i);
  Cell& cell = inner_[i];
  if (cell.c == 0) cell.c = U' ';
  CellExtra& e = extra_mut(i);
  const std::size_t take = std::min<std::size_t>(n, max_zerowidth_per_cell - std::min<std::size_t>(
                                                        e.zerowidth_count, max_zerowidth_per_cell));
  if (take == 0) return;
  // Encoded in place. The buffer holds a base and the capped number of marks at four bytes each,
  // so the room test never stops a mark the count let through.
  Grapheme& g = e.grapheme;
  if (g.empty()) g.grow(encode_utf8(cell.c, g.end()));
  std::size_t taken = 0;
  while (taken < take && g.room() >= 4) g.grow(encode_utf8(marks[taken++], g.end()));
  e.zerowidth_count = static_cast<std::uint8_t>(e.zerowidth_count + taken);
}

namespace {
// Whether one of the first `n` widths is 2. Widths are 0, 1 or 2, so only a 2 has bit 1 set:
// eight are tested at once.
bool has_wide(const std::uint8_t* widths, std::size_t n) {
  std::size_t i = 0;
  std::uint64_t bits = 0;
  constexpr std::uint64_t kTwos = 0x0202020202020202ull;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t eight;
    std::memcpy(&eight, widths + i, sizeof eight);
    if ((eight & kTwos) != 0) return true;
  }
  for (; i < n; ++i) bits |= widths[i];
  return (bits & kTwos) != 0;
}
}  // namespace

// As write_text, in one pass over characters among which joining ones stand. A joining
// character's cell and spacer are both stored at the column the next character takes, which
// then overwrites them: no branch on the width, as marks stand at random among letters, and no
// store beyond what the last character with a width covers. Trailing joining characters are
// not stored at all.
std::size_t Row::write_joined(std::size_t col, const char32_t* chars, const std::uint8_t* widths, std::size_t n,
                              const Cell& style, std::uint32_t* columns) {
  if (n == 0) return 0;
  quiet_ = false;
  lower_plain(col);
  std::size_t last = n - 1;
  while (last > 0 && widths[last] == 0) --last;
  Cell* const cells = inner_.data();
  const std::uint16_t base_flags = style.flags;
  const std::uint16_t by_width[3] = {base_flags, base_flags, static_cast<std::uint16_t>(base_flags | flags::WIDE)};
  const Cell spacer{0, static_cast<std::uint16_t>(base_flags | flags::WIDE_SPACER), style.reserved, style.fg_bits,
                    style.bg_bits};
  std::size_t at = col;
#if defined(__SSE2__)
  const auto word = [&](std::uint16_t f) {
    return _mm_set_epi32(static_cast<int>(style.bg_bits), static_cast<int>(style.fg_bits),
                         static_cast<int>(std::uint32_t{f} | std::uint32_t{style.reserved} << 16), 0);
  };
  const __m128i styles[3] = {word(by_width[0]), word(by_width[1]), word(by_width[2])};
  const __m128i spacer_cell = word(spacer.flags);
  const auto put = [&](Cell* to, char32_t c, unsigned w) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_or_si128(styles[w], _mm_cvtsi32_si128(static_cast<int>(c))));
  };
  if (!has_wide(widths, last)) {
    // Letters and marks: no spacer to store. A joining character's cell is overwritten by the
    // next character's, as above.
    for (std::size_t k = 0; k < last; ++k) {
      const unsigned w = widths[k];
      columns[k] = static_cast<std::uint32_t>(at);
      put(cells + at, chars[k], w);
      at += w;
    }
  } else {
    for (std::size_t k = 0; k < last; ++k) {
      const unsigned w = widths[k];
      columns[k] = static_cast<std::uint32_t>(at);
      put(cells + at, chars[k], w);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + at + (w != 0)), spacer_cell);
      at += w;
    }
  }
  put(cells + at, chars[last], widths[last]);
#else
  for (std::size_t k = 0; k < last; ++k) {
    const unsigned w = widths[k];
    columns[k] = static_cast<std::uint32_t>(at);
    cells[at] = Cell{chars[k], by_width[w], style.reserved, style.fg_bits, style.bg_bits};
    cells[at + (w != 0)] = spacer;
    at += w;
  }
  cells[at] = Cell{chars[last], by_width[widths[last]], style.reserved, style.fg_bits, style.bg_bits};
#endif
  if (widths[last] == 2) cells[at + 1] = spacer;
  columns[last] = static_cast<std::uint32_t>(at);
  const std::size_t end = at + widths[last];
  raise_occ(end);
  return end - col;
}

namespace {
// A fresh extra's cluster: `base` and the first `n` marks, capped. It holds them at four bytes
// each, so the bytes are encoded straight into it and its size set once.
[[gnu::always_inline]] inline void fill_cluster(CellExtra& e, char32_t base, const char32_t* marks, std::size_t n) {
  const std::size_t take = std::min(n, max_zerowidth_per_cell);
  Grapheme& g = e.grapheme;
  // Empty already: cleared again so that the compiler knows it, as the vector's end pointer,
  // stored since, might have changed it for all the compiler can tell.
  g.clear();
  char* const start = g.end();
  char* out = start + encode_utf8(base, start);
  for (std::size_t k = 0; k < take; ++k) out += encode_utf8(marks[k], out);
  g.grow(static_cast<std::size_t>(out - start));
  e.zerowidth_count = static_cast<std::uint8_t>(take);
}
}  // namespace

// Inline: a run of text calls it for each of its clusters.
[[gnu::always_inline]] inline void Row::append_cluster(std::size_t i, const char32_t* marks, std::size_t n) {
  Cell& cell = inner_[i];
  if (cell.c == 0) cell.c = U' ';
  cell.flags |= flags::HAS_EXTRA;
  auto& added = extras_.emplace_back();
  added.first = static_cast<std::uint32_t>(i);
  fill_cluster(added.second, cell.c, marks, n);
}

void Row::push_zerowidths_appended(std::size_t i, const char32_t* marks, std::size_t n) {
  lower_plain(i);
  quiet_ = false;
  append_cluster(i, marks, n);
}

void Row::push_joined_appended(const char32_t* chars, std::size_t n, std::uint64_t joining,
                               const std::uint32_t* columns) {
  quiet_ = false;
  // write_joined lowered the plain prefix to the run's first column already.
  // A group starts where a joining character follows one with a width (never at 0, which has
  // one) and ends at the next one with a width, or at n.
  for (std::uint64_t starts = joining & ~(joining << 1); starts != 0; starts &= starts - 1) {
    const auto j = static_cast<std::size_t>(__builtin_ctzll(starts));
    const std::uint64_t rest = ~joining >> j;
    const std::size_t k = rest == 0 ? n : std::min<std::size_t>(n, j + static_cast<std::size_t>(__builtin_ctzll(rest)));
    const std::uint32_t col = columns[j - 1];
    inner_[col].flags |= flags::HAS_EXTRA;
    auto& added = extras_.emplace_back();
    added.first = col;
    // The cell holds chars[j - 1], a printable character: the cluster's base is taken from the
    // run rather than read back from the cell just stored.
    fill_cluster(added.second, chars[j - 1], chars + j, k - j);
  }
}

void Row::put(std::size_t i, const Cell& cell, const CellExtra* extra) {
  drop_extra(i);
  lower_plain(i);
  quiet_ = false;
  inner_[i] = cell;
  inner_[i].flags &= ~flags::HAS_EXTRA;
  if (extra != nullptr && (extra->has_grapheme() || extra->has_mark())) extra_mut(i) = *extra;
}

void Row::reset_cell(std::size_t i, const Cell& tmpl) {
  drop_extra(i);
  lower_plain(i);
  inner_[i] = Cell{};
  inner_[i].bg_bits = tmpl.bg_bits;
}

void Row::reset_range_slow(std::size_t from, std::size_t to, const Cell& tmpl) {
  lower_plain(from);
  if (!extras_.empty()) {
    std::erase_if(extras_, [&](const auto& e) { return e.first >= from && e.first < to; });
  }
  // The cells from occ on are reset cells already; with the same background they need no store.
  const bool tail_matches = occ_ == inner_.size() || inner_.back().bg_bits == tmpl.bg_bits;
  if (tmpl.bg_bits == 0 && tail_matches) {
    const std::size_t end = std::min<std::size_t>(to, occ_);
    if (from < end) std::memset(static_cast<void*>(&inner_[from]), 0, (end - from) * sizeof(Cell));
    if (to >= occ_) lower_occ(from);
    return;
  }
  Cell blank{};
  blank.bg_bits = tmpl.bg_bits;
  std::fill(inner_.begin() + static_cast<std::ptrdiff_t>(from), inner_.begin() + static_cast<std::ptrdiff_t>(to),
            blank);
  raise_occ(to);
}

void Row::reset(const Cell& tmpl) {
  if (inner_.back().bg_bits != tmpl.bg_bits) occ_ = static_cast<std::uint32_t>(inner_.size());
  if (tmpl.bg_bits == 0) {
    std::memset(static_cast<void*>(inner_.data()), 0, occ_ * sizeof(Cell));  // all-zero is blank
  } else {
    Cell blank{};
    blank.bg_bits = tmpl.bg_bits;
    std::fill_n(inner_.begin(), occ_, blank);
  }
  extras_.clear();
  occ_ = 0;
  plain_ = 0;
  quiet_ = true;
}

void Row::reset_except(std::size_t from, std::size_t to, const Cell& tmpl) {
  to = std::min(to, inner_.size());
  from = std::min(from, to);
  // A write over the whole row keeps no old cell: skip reading the last one, which in a large
  // history is a cache miss.
  plain_ = 0;
  quiet_ = true;
  if (from == 0 && to == inner_.size()) {
    extras_.clear();
    occ_ = static_cast<std::uint32_t>(to);
    return;
  }
  const std::size_t end = inner_.back().bg_bits != tmpl.bg_bits ? inner_.size() : occ_;
  auto blank = [&](std::size_t a, std::size_t b) {
    if (a >= b) return;
    if (tmpl.bg_bits == 0) {
      std::memset(static_cast<void*>(&inner_[a]), 0, (b - a) * sizeof(Cell));
    } else {
      Cell cell{};
      cell.bg_bits = tmpl.bg_bits;
      std::fill(inner_.begin() + static_cast<std::ptrdiff_t>(a), inner_.begin() + static_cast<std::ptrdiff_t>(b), cell);
    }
  };
  blank(0, std::min(from, end));
  blank(to, end);
  extras_.clear();
  occ_ = static_cast<std::uint32_t>(to);
}

void Row::blank_all(const Cell& tmpl) {
  occ_ = static_cast<std::uint32_t>(inner_.size());
  plain_ = 0;
  quiet_ = true;
  Cell blank{};
  blank.bg_bits = tmpl.bg_bits;
  std::fill(inner_.begin(), inner_.end(), blank);
  extras_.clear();
}

void Row::shift_right(std::size_t from, std::size_t n) {
  const std::size_t len = inner_.size();
  if (n == 0 || from >= len) return;
  lower_plain(from);
  if (from + n < len) {
    std::memmove(&inner_[from + n], &inner_[from], (len - from - n) * sizeof(Cell));
  }
  if (!extras_.empty()) {
    std::erase_if(extras_, [&](const auto& e) { return e.first >= from && e.first + n >= len; });
    for (auto& e : extras_) {
      if (e.first >= from) e.first += static_cast<std::uint32_t>(n);
    }
    // The cells at [from, from + n) are copies now; their extras moved on.
    for (std::size_t c = from; c < std::min(from + n, len); ++c) inner_[c].flags &= ~flags::HAS_EXTRA;
  }
}

void Row::shift_left(std::size_t from, std::size_t n) {
  const std::size_t len = inner_.size();
  if (n == 0 || from >= len) return;
  lower_plain(from);
  if (from + n < len) {
    std::memmove(&inner_[from], &inner_[from + n], (len - from - n) * sizeof(Cell));
  }
  if (!extras_.empty()) {
    std::erase_if(extras_, [&](const auto& e) { return e.first >= from && e.first < from + n; });
    for (auto& e : extras_) {
      if (e.first >= from + n) e.first -= static_cast<std::uint32_t>(n);
    }
    for (std::size_t c = len > n ? len - n : 0; c < len; ++c) inner_[c].flags &= ~flags::HAS_EXTRA;
  }
}

std::optional<Row::Cut> Row::shrink(std::size_t new_len) {
  if (new_len >= inner_.size()) return std::nullopt;
  std::size_t end = inner_.size();
  while (end > new_len && is_empty(end - 1)) --end;
  std::optional<Cut> cut;
  if (end > new_len) {
    cut.emplace();
    cut->cells.assign(inner_.begin() + static_cast<std::ptrdiff_t>(new_len),
                      inner_.begin() + static_cast<std::ptrdiff_t>(end));
    for (auto& e : extras_) {
      if (e.first >= new_len && e.first < end) cut->extras.emplace_back(e.first - new_len, e.second);
    }
  }
  std::erase_if(extras_, [&](const auto& e) { return e.first >= new_len; });
  inner_.resize(new_len);
  lower_occ(new_len);
  return cut;
}

void Row::resize(std::size_t columns) {
  if (columns < inner_.size()) {
    std::erase_if(extras_, [&](const auto& e) { return e.first >= columns; });
    lower_occ(columns);
  } else if (!inner_.empty() && inner_.back().bg_bits != 0) {
    // The new cells are default blanks: a coloured tail of reset cells becomes occupied, or a
    // reset that trusts the last cell's background would leave it coloured.
    occ_ = static_cast<std::uint32_t>(inner_.size());
  }
  inner_.resize(columns);
}

void Row::check_invariants() const {
  using kivo::check_invariant;
  const std::size_t len = inner_.size();
  check_invariant(occ_ <= len, "row: occ {} lies within the row's {} cells", occ_, len);
  check_invariant(plain_ <= len, "row: plain {} lies within the row's {} cells", plain_, len);
  std::size_t flagged = 0;
  for (std::size_t i = 0; i < len; ++i) {
    const Cell& cell = inner_[i];
    flagged += cell.has_extra();
    const bool reset = cell.c == 0 && cell.flags == 0 && cell.reserved == 0 && cell.fg_bits == 0;
    // A reset takes the template's background; every cell past occ had the same one.
    check_invariant(i < occ_ || (reset && cell.bg_bits == inner_.back().bg_bits),
                    "row: cell {} at or after occ {} is a reset cell in the background of the last", i, occ_);
    check_invariant(i >= plain_ || (cell.c - 0x20 < 0x5F && !cell.has_extra() && detail::same_style(cell, inner_[0])),
                    "row: cell {} of the plain prefix ({}) is printable ASCII without extras in cell 0's style", i,
                    plain_);
    check_invariant(!quiet_ || reset || (cell.c - 0x20 < 0x5F && !(cell.flags & (flags::HAS_EXTRA | flags::WRAPPED))),
                    "row: cell {} of a quiet row is a reset cell or printable ASCII without WRAPPED or extras", i);
  }
  check_invariant(flagged == extras_.size(), "row: {} cells carry HAS_EXTRA and the side table holds {} extras",
                  flagged, extras_.size());
  for (std::size_t k = 0; k < extras_.size(); ++k) {
    const auto& [col, extra] = extras_[k];
    check_invariant(k == 0 || extras_[k - 1].first < col, "row: extras are sorted by column, one per cell ({})", col);
    check_invariant(col < len && inner_[col].has_extra(),
                    "row: the extra of column {} belongs to a cell with HAS_EXTRA", col);
    check_invariant(extra.zerowidth_count <= max_zerowidth_per_cell,
                    "row: column {} keeps at most {} zero-width code points", col, max_zerowidth_per_cell);
    check_invariant(extra.mark <= 1 || extra.mark == no_mark, "row: the mark of column {} is 0, 1 or none", col);
  }
}

}  // namespace kivo_terminal::model::grid
