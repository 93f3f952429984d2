// Grid rows as text: plain, styled with SGR sequences, and with secrets redacted.
#include "terminal/model/grid/grid_text.h"

#include <algorithm>

#include "terminal/model/grid/grapheme_cursor.h"
#include "terminal/model/grid/sgr_colors.h"
#include "text/utf8.h"

namespace kivo::terminal::model::grid {

namespace flags = kivo_terminal::model::grid::flags;

// Only cells whose character is 0 are trimmed, so printed spaces at the end survive: "ab "
// followed by untouched cells gives 3, and an untouched row that does not wrap gives 0.
std::size_t content_end(const Row& row) {
  if (row.wraps()) return row.size();
  std::size_t end = row.size();
  while (end > 0 && row[end - 1].c == 0) --end;
  return end;
}

namespace {

// Each styled cell gets its own complete sequence and a reset after it, so no style leaks into the
// cells, stars or line ends appended next. A bold, underlined x without colours comes out as
// ESC[1;4m, x, ESC[0m.
void append_styled(const Row& row, std::size_t c, std::string& out) {
  const Cell& cell = row[c];
  const std::uint16_t style = cell.flags & flags::STYLE_MASK;
  if (cell.fg_bits == 0 && cell.bg_bits == 0 && style == 0) {
    row.append_text(c, out);
    return;
  }
  std::string params;
  auto add = [&](std::string_view p) {
    if (!params.empty()) params += ';';
    params += p;
  };
  if (cell.fg_bits != 0) sgr_foreground_parameters(cell.fg(), params);
  if (cell.bg_bits != 0) {
    // The colour helpers append to `params` directly rather than through `add`, so the separator
    // between foreground and background has to be put in here.
    if (!params.empty()) params += ';';
    sgr_background_parameters(cell.bg(), params);
  }
  static constexpr std::pair<std::uint16_t, std::string_view> codes[] = {
      {flags::BOLD, "1"}, {flags::DIM, "2"}, {flags::ITALIC, "3"}, {flags::UNDERLINE, "4"},
      {flags::DOUBLE_UNDERLINE, "4:2"}, {flags::REVERSE, "7"}, {flags::HIDDEN, "8"}, {flags::STRIKE, "9"}};
  for (const auto& [bit, code] : codes) {
    if (style & bit) add(code);
  }
  out += "\x1b[";
  out += params;
  out += 'm';
  row.append_text(c, out);
  out += "\x1b[0m";
}

}  // namespace

// The order matters: with the feed gone first, a final "\r\n" goes as a whole. Only one line end
// is taken, so "a\n\n" keeps a feed.
void trim_trailing_newline(std::string& text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
}

// `r` is a stored row, since both the row lookup and the secret lookup use it as it stands. An
// existing row without content still yields text, possibly just its line end, which sets it apart
// from nullopt.
std::optional<std::string> GridText::row_text(std::uint64_t r, std::uint64_t start_col,
                                                 std::uint64_t end_col, bool last_row,
                                                 TextOptions options) const {
  if (rows_->total_rows() == 0 || rows_->columns() == 0) return std::nullopt;
  RowRef ref = rows_->row(r);
  if (!ref) return std::nullopt;
  const Row& rw = *ref;
  // A range that starts on the right half of a wide character steps back to the left half, which
  // holds the text. The loop skips spacers, so the character would otherwise be lost.
  if (start_col > 0 && start_col < rw.size() && (rw[start_col].flags & flags::WIDE_SPACER)) --start_col;
  const bool redact = options.force_obfuscate || (options.obfuscate_secrets && !secrets_->obfuscation_disabled());
  const std::size_t end = std::min<std::size_t>(content_end(rw), end_col + 1);
  std::string out;
  for (std::size_t c = start_col; c < end && c < rw.size(); ++c) {
    const Cell& cell = rw[c];
    if (cell.flags & (flags::WIDE_SPACER | flags::LEADING_WIDE_SPACER)) continue;
    if (redact && secrets_->hides(Point{r, c})) {
      out += '*';
      continue;
    }
    if (cell.c == 0) {
      out += ' ';
    } else if (options.styled) {
      append_styled(rw, c, out);
    } else {
      rw.append_text(c, out);
    }
    // The tab is already in the text, so the cells it spans are passed over. With stops every 8
    // columns, a tab in column 3 skips 4 to 7 and the loop resumes at 8.
    if (cell.c == U'\t') {
      while (c + 1 < end && c + 1 < tabs_->size() && !(*tabs_)[c + 1]) ++c;
    }
  }
  const bool continues = end > 0 && end - 1 < rw.size() && (rw[end - 1].flags & flags::WRAPPED);
  // A line end is added only when the range reaches the last column and the row does not wrap. In
  // 80 columns an `end_col` of 79 adds one and 78 does not.
  if (end_col + 1 >= rows_->columns() && !continues) out += options.styled ? "\r\n" : "\n";
  // A wide character that did not fit in the last column sits at the start of the next row. On the
  // final row of a range it is fetched from there; on earlier rows the next row's own text
  // supplies it.
  if (end == rows_->columns() && end > 1 && (rw[rw.size() - 1].flags & flags::LEADING_WIDE_SPACER) && last_row) {
    RowRef next = rows_->row(r + 1);
    if (next && next->occ() > 0 && (*next)[0].c != 0) next->append_text(0, out);
  }
  return out;
}

std::string GridText::text_in_rows(Point start, Point end, TextOptions options) const {
  if (end.row >= rows_->total_rows()) return {};
  const DisplayedOutput* shown = options.all_rows ? nullptr : shown_;
  std::string out;
  for (std::uint64_t r = start.row; r <= end.row; ++r) {
    const std::uint64_t from = r == start.row ? start.col : 0;
    const std::uint64_t to = r == end.row ? end.col : rows_->columns() - 1;
    std::uint64_t stored = r;
    if (shown) {
      // Displayed rows are mapped to stored ones here. The first row without a mapping ends the
      // text, and what was gathered so far is returned.
      auto absolute = shown->absolute_row(r);
      if (!absolute) break;
      stored = *absolute;
    }
    if (auto text = row_text(stored, from, to, r == end.row, options)) out += *text;
  }
  if (!options.styled) trim_trailing_newline(out);
  return out;
}

bool is_fragment_delimiter(char32_t c) {
  // Slash, dot and dash are absent, so a path stays in one piece, while the colon splits "a.c:12"
  // into "a.c", ":" and "12". An empty cell (0) splits as a space does.
  switch (c) {
    case 0: case U'\t': case U' ': case U'(': case U')': case U':': case U'\\': case U',':
    case U'"': case U'\'': case U'[': case U']': case U'{': case U'}': case U'<': case U'>':
    case U';': case U'|': case U'`': case U'=':
      return true;
    default:
      return false;
  }
}

std::pair<Point, Point> GridText::word_range_at(Point point) const {
  GraphemeCursor cursor(*rows_, point, CursorBoundary::Row);
  if (!cursor.valid() || is_fragment_delimiter(cursor.base_char())) {
    return {point, Point{point.row, point.col + 1}};
  }
  Point start;
  for (;;) {
    cursor.move_backward();
    if (!cursor.valid()) break;
    if (is_fragment_delimiter(cursor.base_char())) {
      cursor.move_forward();
      break;
    }
  }
  start = cursor.point();
  // The backward walk can end with an invalid cursor at the row's edge, so the forward walk begins
  // with a fresh one. For "foo bar" and column 5 the result is columns 4 to 7, the end exclusive.
  cursor = GraphemeCursor(*rows_, start, CursorBoundary::Row);
  for (;;) {
    cursor.move_forward();
    if (!cursor.valid()) break;
    if (is_fragment_delimiter(cursor.base_char())) {
      cursor.move_backward();
      break;
    }
  }
  const Point last = cursor.point();
  return {start, Point{last.row, std::min(last.col + 1, rows_->columns())}};
}

std::vector<Fragment> GridText::row_fragments(std::uint64_t r, std::uint64_t start_col,
                                                 std::uint64_t end_col, bool keep_start) const {
  RowRef ref = rows_->row(r);
  if (!ref) return {};
  const Row& rw = *ref;
  if (!keep_start && start_col > 0 && start_col < rw.size() && (rw[start_col].flags & flags::WIDE_SPACER)) {
    --start_col;
  }
  const std::size_t end = std::min<std::size_t>(content_end(rw), end_col + 1);
  std::vector<Fragment> out;
  Fragment pending;
  auto push_pending = [&] {
    if (!pending.text.empty()) out.push_back(std::move(pending));
    pending = Fragment{};
  };
  for (std::size_t c = start_col; c < end && c < rw.size(); ++c) {
    const Cell& cell = rw[c];
    if (cell.flags & flags::LEADING_WIDE_SPACER) {
      ++pending.width;
    } else if (cell.flags & flags::WIDE_SPACER) {
      // With no pending text, the character this spacer belongs to began before the range, so its
      // second half is not counted.
      if (!pending.text.empty()) ++pending.width;
    } else if (is_fragment_delimiter(cell.c)) {
      push_pending();
      Fragment delimiter{{}, 1};
      if (cell.c == 0) {
        delimiter.text.push_back('\0');
      } else {
        rw.append_text(c, delimiter.text);
      }
      out.push_back(std::move(delimiter));
    } else {
      rw.append_text(c, pending.text);
      ++pending.width;
    }
    if (cell.c == U'\t') {
      while (c + 1 < end && c + 1 < tabs_->size() && !(*tabs_)[c + 1]) ++c;
    }
  }
  // The range stopped between the halves of a wide character; the second half still counts towards
  // the word's width.
  if (end < rw.size() && !pending.text.empty() && (rw[end].flags & flags::WIDE_SPACER)) ++pending.width;
  push_pending();
  return out;
}

std::optional<RowRange> GridText::context_before(std::uint64_t r, std::uint64_t n,
                                                    std::optional<std::uint64_t> previous_end) const {
  auto line_start = [&](std::uint64_t row) {
    while (row > 0 && rows_->row_wraps(row - 1)) --row;
    return row;
  };
  const std::uint64_t first = line_start(r);
  if (first == 0) return std::nullopt;
  const std::uint64_t lower = previous_end ? *previous_end + 1 : 0;
  if (lower >= first) return std::nullopt;
  std::uint64_t at = first;
  // Each step moves back one whole logical line, which can overshoot `lower` when a wrapped line
  // straddles it; the max below cuts that off. With unwrapped rows, r 10, n 3 and `previous_end`
  // 8, the result is row 9 alone.
  for (std::uint64_t k = 0; k < n && at > lower; ++k) at = line_start(at - 1);
  return RowRange{std::max(at, lower), first - 1};
}

std::optional<RowRange> GridText::context_after(std::uint64_t r, std::uint64_t n,
                                                   std::optional<std::uint64_t> next_start) const {
  std::uint64_t bound = 0;
  if (next_start) {
    // The zero check keeps the unsigned subtraction from wrapping. A bound of 0 then leads to
    // nullopt below.
    bound = *next_start == 0 ? 0 : *next_start - 1;
  } else {
    bound = rows_->last_written_row();
  }
  const std::uint64_t total = rows_->total_rows();
  auto line_end = [&](std::uint64_t row) {
    while (row + 1 < total && rows_->row_wraps(row)) ++row;
    return row;
  };
  const std::uint64_t last = line_end(r);
  if (last >= bound) return std::nullopt;
  std::uint64_t at = last;
  for (std::uint64_t k = 0; k < n && at < bound; ++k) at = line_end(at + 1);
  // The last logical line may run past the bound, so it is cut there. With unwrapped rows, r 5, n
  // 3 and `next_start` 8, the bound is 7 and the result is rows 6 to 7.
  return RowRange{last + 1, std::min(at, bound)};
}

std::string GridText::base_text_between(Point start, Point end) const {
  std::string out;
  // The walk crosses row boundaries without adding line ends, and it includes the character at
  // `end`, since it stops only once the cursor is past it.
  for (GraphemeCursor cursor(*rows_, start, CursorBoundary::Grid); cursor.valid() && !(end < cursor.point());
       cursor.move_forward()) {
    kivo::text::append_utf8(out, cursor.base_char());
  }
  return out;
}

}  // namespace kivo::terminal::model::grid
