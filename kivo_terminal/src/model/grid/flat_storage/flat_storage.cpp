#include "model/grid/flat_storage/flat_storage.h"

#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fatal.h"
#include "invariants.h"
#include "log.h"

namespace kivo_terminal::model::grid::flat_storage {

namespace {

// Empty for the push: nothing written and no flag that shows. Bold, italic, dim, hidden and wide
// alone do not count; the style comparison stores such a cell when its style differs.
constexpr std::uint16_t push_non_empty_mask = 0x1A19;

bool push_empty(const Cell& cell) {
  return cell.c == 0 && cell.fg_bits == 0 && cell.bg_bits == 0 &&
         (cell.flags & push_non_empty_mask) == 0;
}

// Cuts a grapheme to the chunk limit at a code-point boundary. The input side caps combining
// marks per cell, so this only guards the invariant.
std::string_view clamp_grapheme(std::string_view g) {
  if (g.size() <= max_grapheme_bytes) return g;
  std::size_t end = max_grapheme_bytes;
  while (end > 0 && (static_cast<unsigned char>(g[end]) & 0xC0) == 0x80) --end;
  return g.substr(0, end);
}

// Decodes the code point at the front of `s`; advances `i`. Input is our own valid UTF-8.
char32_t decode(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  if (i + n > s.size()) n = s.size() - i;
  char32_t ch = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < n; ++k) ch = (ch << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += n;
  return ch;
}

// Copies the leading cells that are printable ASCII in exactly the style in effect (the usual
// row) into `out`; answers their count. Four cells at a time with SSE2 (style words compared at
// once, characters range-checked and packed together); the field-by-field test per cell was the
// largest cost of pushing a row.
std::size_t copy_plain_ascii(const Cell* cells, std::size_t n, std::uint16_t style_flags, std::uint32_t fg,
                             std::uint32_t bg, char* out) {
  static_assert(sizeof(Cell) == 16 && offsetof(Cell, c) == 0 && offsetof(Cell, flags) == 4 &&
                offsetof(Cell, fg_bits) == 8 && offsetof(Cell, bg_bits) == 12);
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i expected = _mm_set_epi32(static_cast<int>(bg), static_cast<int>(fg), style_flags, 0);
  const __m128i low = _mm_set1_epi32(0x1F);
  const __m128i high = _mm_set1_epi32(0x7F);
  for (; i + 4 <= n; i += 4) {
    const auto* p = reinterpret_cast<const __m128i*>(cells + i);
    const __m128i v0 = _mm_loadu_si128(p), v1 = _mm_loadu_si128(p + 1);
    const __m128i v2 = _mm_loadu_si128(p + 2), v3 = _mm_loadu_si128(p + 3);
    const __m128i same = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi32(v0, expected), _mm_cmpeq_epi32(v1, expected)),
                                       _mm_and_si128(_mm_cmpeq_epi32(v2, expected), _mm_cmpeq_epi32(v3, expected)));
    const __m128i chars = _mm_unpacklo_epi64(_mm_unpacklo_epi32(v0, v1), _mm_unpacklo_epi32(v2, v3));
    const __m128i printable = _mm_and_si128(_mm_cmpgt_epi32(chars, low), _mm_cmplt_epi32(chars, high));
    if ((_mm_movemask_epi8(same) & 0xFFF0) != 0xFFF0 || _mm_movemask_epi8(printable) != 0xFFFF) break;
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(chars, chars), _mm_setzero_si128());
    const auto packed = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
    std::memcpy(out + i, &packed, 4);
  }
#endif
  const std::uint64_t expected_hi = fg | (std::uint64_t{bg} << 32);
  for (; i < n; ++i) {
    std::uint64_t lo = 0;
    std::uint64_t hi = 0;
    std::memcpy(&lo, &cells[i], 8);
    std::memcpy(&hi, reinterpret_cast<const char*>(&cells[i]) + 8, 8);
    const auto c = static_cast<std::uint32_t>(lo);
    if (c - 0x20 >= 0x5F || static_cast<std::uint16_t>(lo >> 32) != style_flags || hi != expected_hi) break;
    out[i] = static_cast<char>(c);
  }
  return i;
}

// Copies the characters of the leading cells that are printable ASCII into `out`, without looking
// at their styles (the row vouches for those); answers their count. Sixteen cells at a time with
// SSE2: their character words gathered, packed to bytes (saturating, so anything above 0x7E stays
// above it) and range-checked together.
std::size_t copy_ascii_chars(const Cell* cells, std::size_t n, char* out) {
  std::size_t i = 0;
#if defined(__SSE2__)
  auto chars4 = [](const Cell* c) {
    const auto* p = reinterpret_cast<const __m128i*>(c);
    const __m128i v0 = _mm_loadu_si128(p), v1 = _mm_loadu_si128(p + 1);
    const __m128i v2 = _mm_loadu_si128(p + 2), v3 = _mm_loadu_si128(p + 3);
    return _mm_unpacklo_epi64(_mm_unpacklo_epi32(v0, v1), _mm_unpacklo_epi32(v2, v3));
  };
  const __m128i low = _mm_set1_epi8(0x1F);
  const __m128i high = _mm_set1_epi8(0x7F);
  for (; i + 16 <= n; i += 16) {
    const Cell* c = cells + i;
    const __m128i words = _mm_packs_epi32(chars4(c), chars4(c + 4));
    const __m128i words2 = _mm_packs_epi32(chars4(c + 8), chars4(c + 12));
    const __m128i bytes = _mm_packus_epi16(words, words2);
    const __m128i ok = _mm_and_si128(_mm_cmpgt_epi8(bytes, low), _mm_cmplt_epi8(bytes, high));
    if (_mm_movemask_epi8(ok) != 0xFFFF) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
  }
  for (; i + 4 <= n; i += 4) {
    const __m128i words = _mm_packs_epi32(chars4(cells + i), _mm_setzero_si128());
    const __m128i bytes = _mm_packus_epi16(words, _mm_setzero_si128());
    const __m128i ok = _mm_and_si128(_mm_cmpgt_epi8(bytes, low), _mm_cmplt_epi8(bytes, high));
    if ((_mm_movemask_epi8(ok) & 0xF) != 0xF) break;
    const auto packed = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
    std::memcpy(out + i, &packed, sizeof packed);
  }
#endif
  for (; i < n; ++i) {
    const char32_t c = cells[i].c;
    if (c - 0x20 >= 0x5F) break;
    out[i] = static_cast<char>(c);
  }
  return i;
}

}  // namespace

FlatStorage::FlatStorage(std::optional<std::uint64_t> max_rows, std::uint64_t columns)
    : max_rows_(max_rows), index_(columns), columns_(columns) {}

void FlatStorage::push_row(const Row& row) {
  const std::size_t occ = row.occ();
  if (occ > row.size()) kivo::fatal("row occupancy beyond its length");
  PendingRow& pending = pending_;
  pending.clear();
  std::uint64_t deferred = 0;
  ByteOffset p = content_.end();
  std::string scratch;

  auto store = [&](std::string_view bytes, std::uint8_t width) {
    for (; deferred > 0; --deferred) {
      content_.push_byte(' ');
      pending.add(GraphemeInfo{1, 1});
      ++pending.bytes;
    }
    content_.push(bytes);
    pending.add(GraphemeInfo{width, static_cast<std::uint16_t>(bytes.size())});
    pending.bytes += bytes.size();
    p = content_.end();
  };

  std::size_t start = 0;
  // The row's plain prefix (printed ASCII in the style of its first cell) needs no test per cell:
  // its characters are copied as they are, after one style change if the style differs.
  if (const std::size_t plain = std::min(row.plain(), occ); plain > 0) {
    const Cell& first = row[0];
    const Style style{first.flags, first.bg_bits};
    if ((first.flags & ~flags::STYLE_MASK) == 0 && first.reserved == 0 && plain <= 0xFFFF) {
      char buffer[1024];
      const std::size_t n = copy_ascii_chars(&first, std::min(plain, sizeof buffer - 2), buffer);
      if (n > 0) {
        if (first.fg_bits != fg_runs_.current()) fg_runs_.change_at(p, first.fg_bits);
        if (!(style == style_runs_.current())) style_runs_.change_at(p, style);
        // A plain cell never carries WRAPPED, so a wholly plain row ends its line. The usual
        // wrapped row is plain up to its last cell, which differs by that flag alone.
        bool wraps = false;
        std::size_t count = n;
        if (n + 1 == occ && occ == row.size()) {
          const Cell& last = row[n];
          if (last.flags == (first.flags | flags::WRAPPED) && last.reserved == first.reserved &&
              last.fg_bits == first.fg_bits && last.bg_bits == first.bg_bits && last.c - 0x20 < 0x5F) {
            buffer[count++] = static_cast<char>(last.c);
            wraps = true;
          }
        }
        if (count == occ) {
          const std::size_t bytes = wraps ? count : count + 1;
          buffer[count] = '\n';
          content_.push_single_bytes(buffer, bytes);
          index_.push_uniform(GraphemeRun{static_cast<std::uint16_t>(count), GraphemeInfo{1, 1}}, bytes, !wraps);
          return;
        }
        content_.push_single_bytes(buffer, n);
        pending.add_many(GraphemeInfo{1, 1}, static_cast<std::uint16_t>(n));
        pending.bytes += n;
        p = content_.end();
        start = n;
      }
    }
  }

  for (std::size_t i = start; i < occ; ++i) {
    const Cell& cell = row[i];
    // Fast path: a run of printable ASCII in the style already in effect, the usual row. Each
    // cell is one byte; runs, maps and the mark need no work.
    const Style style_now = style_runs_.current();
    // Style flags never include the structural bits, so an equal flags word rules them out.
    char buffer[256];
    const std::size_t n = copy_plain_ascii(&cell, std::min<std::size_t>(occ - i, sizeof buffer), style_now.flags,
                                           fg_runs_.current(), style_now.bg_bits, buffer);
    if (n > 0) {
      for (; deferred > 0; --deferred) {
        content_.push_byte(' ');
        pending.add(GraphemeInfo{1, 1});
        ++pending.bytes;
      }
      content_.push_single_bytes(buffer, n);
      pending.add_many(GraphemeInfo{1, 1}, static_cast<std::uint16_t>(n));
      pending.bytes += n;
      p = content_.end();
      i += n - 1;
      continue;
    }
    if (cell.flags & flags::LEADING_WIDE_SPACER) {
      pending.leading_wide_spacer = true;
      continue;
    }
    // A spacer belongs to the wide cell before it. One left alone by an edit of that cell is
    // stored as a blank, so the columns after it keep their places.
    const bool orphan_spacer =
        (cell.flags & flags::WIDE_SPACER) && !(i > 0 && (row[i - 1].flags & flags::WIDE));
    if ((cell.flags & flags::WIDE_SPACER) && !orphan_spacer) continue;

    bool must_store = false;
    if (cell.fg_bits != fg_runs_.current()) {
      fg_runs_.change_at(p, cell.fg_bits);
      must_store = true;
    }
    const Style style{static_cast<std::uint16_t>(cell.flags & flags::STYLE_MASK), cell.bg_bits};
    if (!(style == style_runs_.current())) {
      style_runs_.change_at(p, style);
      must_store = true;
    }
    const CellExtra* extra = row.extra(i);
    if (extra != nullptr && extra->has_mark()) {
      mark_ = std::pair{p, extra->mark};
      must_store = true;
    }
    if (!must_store && push_empty(cell)) {
      ++deferred;
      ++p;
      continue;
    }
    // The deferred blanks become spaces before this cell; p already counts them.
    // A wide cell whose spacer is gone takes one column, so no row grows past its width.
    const bool paired = i + 1 < row.size() && (row[i + 1].flags & flags::WIDE_SPACER);
    const std::uint8_t width = (cell.flags & flags::WIDE) && paired ? 2 : 1;
    if (extra != nullptr && extra->has_grapheme()) {
      store(clamp_grapheme(extra->grapheme), width);
    } else {
      scratch.clear();
      if (cell.c == 0) scratch.push_back('\0'); else append_utf8(scratch, cell.c);
      store(scratch, width);
    }
  }

  const bool wraps = occ == row.size() && occ > 0 && (row[occ - 1].flags & flags::WRAPPED);
  if (wraps && pending.bytes == 0) {
    // Every stored row needs a byte of its own, or row numbers would shift: a wrapped row whose
    // only cell is a leading spacer keeps one blank.
    deferred = 0;
    store(" ", 1);
  }
  if (!wraps) {
    content_.push_byte('\n');
    ++pending.bytes;
    pending.ends_line = true;
  }
  index_.push(pending);
}

void FlatStorage::truncate(std::size_t n) {
  const ByteOffset offset = index_.truncate(n);
  content_.truncate(offset);
  style_runs_.truncate(offset);
  fg_runs_.truncate(offset);
  if (mark_ && mark_->first >= offset) mark_.reset();
  KIVO_DEBUG_CHECK_INVARIANTS(*this);
}

void FlatStorage::truncate_front(std::size_t n) {
  const std::size_t k = std::min(n, index_.row_count());
  if (k == 0) return;
  const ByteOffset offset = index_.truncate_front(k);
  content_.truncate_front(offset);
  style_runs_.truncate_front(offset);
  fg_runs_.truncate_front(offset);
  if (mark_ && mark_->first < offset) mark_.reset();
  truncated_rows_ += k;
}

void FlatStorage::apply_row_limit() {
  if (!max_rows_) return;
  const std::size_t rows = row_count();
  if (rows > *max_rows_) truncate_front(rows - *max_rows_);
}

void FlatStorage::set_columns(std::uint64_t columns) {
  if (columns == columns_) return;
  index_ = index_.rewrap(columns);
  columns_ = columns;
  KIVO_DEBUG_CHECK_INVARIANTS(*this);
}

std::optional<Row> FlatStorage::row(std::size_t r) const {
  if (r >= row_count()) return std::nullopt;
  RowIterator it(*this, r);
  const Row* row = it.next();
  if (row == nullptr) return std::nullopt;
  return *row;
}

std::vector<Row> FlatStorage::split_off_rows(std::size_t n) {
  std::vector<Row> rows;
  if (n >= row_count()) return rows;
  rows.reserve(row_count() - n);
  RowIterator it(*this, n);
  while (const Row* row = it.next()) rows.push_back(*row);
  truncate(n);
  return rows;
}

std::size_t FlatStorage::memory_bytes() const {
  return content_.chunk_count() * (chunk_size + 16) + index_.memory_bytes() +
         (style_runs_.size() + fg_runs_.size()) * 16;
}

void FlatStorage::check_invariants() const {
  using kivo::check_invariant;
  content_.check_invariants();
  index_.check_invariants();
  style_runs_.check_invariants("style runs");
  fg_runs_.check_invariants("foreground runs");
  check_invariant(index_.columns() == columns_, "flat storage: the index is laid out for its {} columns", columns_);
  check_invariant(index_.end() == content_.end(),
                  "flat storage: the index ends at byte {}, where the content ends ({})", index_.end(), content_.end());
  const ByteOffset first = row_count() > 0 ? index_.entry(0).start() : index_.end();
  check_invariant(content_.begin() <= first, "flat storage: the content still holds the first row's byte {}", first);
  check_invariant(!mark_ || (mark_->first >= first && mark_->first < index_.end()),
                  "flat storage: the mark lies in a stored row");
  ByteOffset base = 0;
  std::string_view chunk;
  for (std::size_t r = 0; r < row_count(); ++r) {
    ByteOffset o = index_.entry(r).start();
    index_.for_each_grapheme(r, [&](std::uint8_t, std::uint16_t l) {
      if (o < base || o >= base + chunk.size()) std::tie(base, chunk) = content_.chunk_at(o);
      check_invariant(o >= base && o + l <= base + chunk.size(),
                      "flat storage: the grapheme at byte {} of row {} lies within one chunk", o, r);
      o += l;
      return true;
    });
  }
}

RowIterator::RowIterator(const FlatStorage& storage, std::size_t first_row)
    : storage_(storage), next_row_(first_row), row_(storage.columns_) {}

const Row* RowIterator::next() {
  const RowIndex& index = storage_.index_;
  if (next_row_ >= index.row_count()) return nullptr;
  if (row_.size() != storage_.columns_) row_ = Row(storage_.columns_);
  row_.reset(Cell{});
  const RowEntry& entry = index.entry(next_row_);
  const std::size_t len = row_.size();
  std::size_t col = 0;
  ByteOffset o = entry.start();
  const bool complete = index.for_each_grapheme(next_row_, [&](std::uint8_t w, std::uint16_t l) {
    const std::string_view bytes = storage_.content_.get(o, o + l);
    if (col >= len) {
      std::string runs = "[";
      for (const GraphemeRun& run : index.runs(next_row_).value_or(std::vector<GraphemeRun>{})) {
        if (runs.size() > 1) runs += ", ";
        runs += "GraphemeRun { count: " + std::to_string(run.count) +
                ", info: GraphemeInfo { cell_width: " + std::to_string(run.info.cell_width) +
                ", utf8_bytes: " + std::to_string(run.info.utf8_bytes) + " } }";
      }
      runs += "]";
      kivo::log::get("kivo_terminal::model::grid::flat_storage::row_iterator")
          ->warn("Tried to mutate cell past the end of a row in RowIterator::next!\n\tidx: {}\n\tlen: {}"
                 "\n\tgrapheme runs: {}",
                 col, len, runs);
      kivo::fatal("Tried to mutate cell past the end of a row in RowIterator::next!");
    }
    const std::uint32_t fg = storage_.fg_runs_.at(o + l - 1);
    const Style& style = storage_.style_runs_.at(o + l - 1);
    Cell cell{};
    std::size_t i = 0;
    cell.c = decode(bytes, i);
    cell.flags = style.flags;
    cell.fg_bits = fg;
    cell.bg_bits = style.bg_bits;
    // A wide grapheme that meets the row's end (a one-column grid) is shown narrow.
    if (w == 2 && col + 1 >= len) w = 1;
    if (w == 2) cell.flags |= flags::WIDE;
    row_[col] = cell;
    if (i < bytes.size()) {
      CellExtra& extra = row_.extra_mut(col);
      extra.grapheme.assign(bytes);
      for (std::size_t k = i; k < bytes.size(); decode(bytes, k)) ++extra.zerowidth_count;
    }
    if (storage_.mark_ && storage_.mark_->first == o) row_.extra_mut(col).mark = storage_.mark_->second;
    if (w == 2 && col + 1 < len) {
      Cell spacer = cell;
      spacer.c = 0;
      spacer.flags = (style.flags) | flags::WIDE_SPACER;
      row_[col + 1] = spacer;
    }
    col += w;
    o += l;
    return true;
  });
  row_.set_occ(std::min(col, len));
  if (!complete) {
    next_row_ = index.row_count();
    return nullptr;
  }
  if (!entry.ends_line()) {
    row_[len - 1].flags |= flags::WRAPPED;
    row_.raise_occ(len);
  }
  if (entry.leading_wide_spacer()) {
    row_[len - 1].flags |= flags::LEADING_WIDE_SPACER;
    row_.raise_occ(len);
  }
  ++next_row_;
  return &row_;
}

}  // namespace kivo_terminal::model::grid::flat_storage
