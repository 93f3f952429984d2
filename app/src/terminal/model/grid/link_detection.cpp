/*
 * Finds the URL covering a given cell, and lists the file paths that the text around a cell could
 * form. Both lookups turn the displayed point they get into an absolute one, search in absolute
 * points, and translate the range found back to displayed points at the end. The URL search walks
 * back to a delimiter, then forward, feeding a small state machine that starts afresh after each
 * piece that ends before the wanted cell. The path search joins text fragments to the left and
 * right of the cell, reaching into a neighbouring row where the rows wrap.
 */
#include "terminal/model/grid/grid_links.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "log.h"
#include "path/home.h"
#include "terminal/model/grid/grapheme_cursor.h"

namespace kivo::terminal::model::grid {

namespace flags = kivo_terminal::model::grid::flags;

namespace {

// Bounds the backward and the forward walk separately. A walk that exceeds it gives no URL at all
// rather than a shortened one.
constexpr std::uint64_t max_url_steps = 1000;
// How many columns of the row before and the row after may add to a file path. On an 80-column
// grid, that is columns 29 to 79 of the row before and 0 to 50 of the row after.
constexpr std::uint64_t neighbour_columns = 51;

std::shared_ptr<spdlog::logger> handler_log() { return kivo::log::get("kivo::terminal::model::grid::grid_handler"); }

// An empty cell reads as a space.
char32_t text_char(char32_t c) { return c == 0 ? U' ' : c; }

// Stops the backward walk. Everything here also ends a URL in ends_url, which further stops at
// control characters and angle brackets outside ASCII.
bool is_url_delimiter(char32_t c) {
  return std::u32string_view(U" <>\"{}|\\^`").find(c) != std::u32string_view::npos;
}

bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
char32_t lower(char32_t c) { return c >= U'A' && c <= U'Z' ? c + 32 : c; }

constexpr std::array<std::u32string_view, 10> schemes = {U"http", U"https", U"file",   U"ftp",    U"mailto",
                                                         U"news", U"gemini", U"git", U"gopher", U"ssh"};

// True for a complete scheme too, so "http" can still grow into "https".
bool continues_scheme(const std::u32string& read) {
  return std::ranges::any_of(schemes, [&](std::u32string_view s) { return s.starts_with(read); });
}
bool is_scheme(const std::u32string& read) {
  return std::ranges::any_of(schemes, [&](std::u32string_view s) { return s == read; });
}

bool ends_url(char32_t c) {
  return std::u32string_view(U" \"<>\\^`\u27E8\u27E9{|}").find(c) != std::u32string_view::npos || c < 32 ||
         (c >= 127 && c <= 159);
}

// Characters a URL may hold but never ends with.
bool is_trailing_punctuation(char32_t c) {
  return std::u32string_view(U"!'(,.:;?[").find(c) != std::u32string_view::npos;
}

// Recognises "scheme:" and extends the URL after it.
struct UrlRecogniser {
  // Scheme lasts while the letters read begin a known scheme, Word is a run of letters that no
  // longer can, and Url starts at the colon.
  enum class State { Initial, Scheme, Word, Url } state = State::Initial;
  std::u32string read;
  Point scheme_start;
  Point start;
  // Last cell of the URL without trailing punctuation. Empty until something follows the colon, so
  // a bare "http:" is no URL.
  std::optional<Point> end;
  int parens = 0;
  int brackets = 0;

  void reset() { *this = UrlRecogniser{}; }

  // False when `c` ends the current word or URL.
  bool feed(char32_t c, Point at) {
    switch (state) {
      case State::Initial:
        // The first letters of the entries in `schemes`; a scheme with another first letter has to
        // be added here as well, or it is read as a plain word.
        if (std::u32string_view(U"fghmns").find(lower(c)) != std::u32string_view::npos) {
          state = State::Scheme;
          read = lower(c);
          scheme_start = at;
          return true;
        }
        if (is_ascii_letter(c)) {
          state = State::Word;
          return true;
        }
        return false;
      case State::Scheme:
        if (c == U':' && is_scheme(read)) {
          state = State::Url;
          start = scheme_start;
          return true;
        }
        if (is_ascii_letter(c)) {
          read += lower(c);
          // "ftps" stops matching at the "s" and becomes a Word, so the colon after it ends the
          // word instead of opening a URL.
          if (!continues_scheme(read)) state = State::Word;
          return true;
        }
        return false;
      case State::Word:
        return is_ascii_letter(c);
      case State::Url:
        return extend(c, at);
    }
    return false;
  }

  bool extend(char32_t c, Point at) {
    if (ends_url(c) || (c == U')' && parens == 0) || (c == U']' && brackets == 0)) return false;
    if (c == U'(') ++parens;
    if (c == U')') --parens;
    if (c == U'[') ++brackets;
    if (c == U']') --brackets;
    // Punctuation is passed over without moving the end; a later ordinary character takes it in.
    // The dot in "a.b" is kept, a final full stop is not.
    if (!end || !is_trailing_punctuation(c)) end = at;
    return true;
  }
};

// `steps` cells forward (or back) from `p`, crossing row ends, stopping at the grid's edge.
Point move_cells(const GridRows& grid, Point p, std::int64_t steps) {
  const std::uint64_t columns = grid.columns();
  for (; steps > 0; --steps) {
    if (p.col + 1 < columns) {
      ++p.col;
    } else if (p.row + 1 < grid.total_rows()) {
      p = Point{p.row + 1, 0};
    } else {
      break;
    }
  }
  for (; steps < 0; ++steps) {
    if (p.col > 0) {
      --p.col;
    } else if (p.row > 0) {
      p = Point{p.row - 1, columns - 1};
    } else {
      break;
    }
  }
  return p;
}

bool has_delimiter(const Fragment& f) {
  return std::ranges::any_of(f.text, [](char c) { return is_fragment_delimiter(static_cast<unsigned char>(c)); });
}

// Joins the fragments on both sides of a row boundary when either holds a delimiter.
void join_at(std::vector<Fragment>& list, std::vector<Fragment> tail) {
  // Two halves without a delimiter stay separate fragments, so the candidates may stop at the row
  // boundary as well as cross it.
  if (!list.empty() && !tail.empty() && (has_delimiter(list.back()) || has_delimiter(tail.front()))) {
    list.back().text += tail.front().text;
    list.back().width += tail.front().width;
    tail.erase(tail.begin());
  }
  list.insert(list.end(), std::make_move_iterator(tail.begin()), std::make_move_iterator(tail.end()));
}

bool ends_in_whitespace(const std::string& text) {
  return !text.empty() && (text.back() == ' ' || (text.back() >= 9 && text.back() <= 13));
}

}  // namespace

std::optional<std::pair<Point, Point>> GridLinks::url_at(Point point) const {
  const Point p = absolute_point(shown_, point);
  RowRef ref = rows_->row(p.row);
  if (!ref) return std::nullopt;
  const std::size_t occupied = content_end(*ref);
  if (occupied == 0 || p.col >= occupied) return std::nullopt;
  const Cell& at = (*ref)[p.col];
  // A spacer holds no text of its own, so its character must not be taken for a delimiter.
  const bool spacer = at.flags & (flags::WIDE_SPACER | flags::LEADING_WIDE_SPACER);
  if (!spacer && is_url_delimiter(text_char(at.c))) return std::nullopt;

  GraphemeCursor cursor(*rows_, p, CursorBoundary::Grid);
  if (!cursor.valid()) return std::nullopt;
  const Point target = cursor.point();
  for (std::uint64_t steps = 0;; ++steps) {
    if (steps > max_url_steps) return std::nullopt;
    cursor.move_backward();
    // Having run off the grid's start, step back onto its first grapheme. Like the delimiter case
    // below, this leaves the cursor on the first character to feed.
    if (!cursor.valid()) {
      cursor.move_forward();
      break;
    }
    if (is_url_delimiter(text_char(cursor.base_char()))) {
      cursor.move_forward();
      break;
    }
  }

  UrlRecogniser url;
  bool reached = false;
  for (std::uint64_t steps = 0; cursor.valid(); ++steps, cursor.move_forward()) {
    if (steps > max_url_steps) return std::nullopt;
    const Point here = cursor.point();
    const bool on_target = here == target;
    reached = reached || on_target;
    if (url.feed(text_char(cursor.base_char()), here)) continue;
    // The wanted character itself ended a word or URL, so it is part of neither.
    if (on_target) return std::nullopt;
    // Past the target, the state is kept for the check below; before it, the recogniser restarts
    // and the character that ended the piece is not fed again.
    if (reached) break;
    url.reset();
  }
  // The target must lie within the trimmed range: pointing at the full stop after a URL finds
  // nothing.
  if (url.state != UrlRecogniser::State::Url || !url.end || target < url.start || *url.end < target) {
    return std::nullopt;
  }
  const Point start = displayed_point(shown_, url.start);
  const Point end = displayed_point(shown_, *url.end);
  if (end < start) {
    handler_log()->error(
        "URL translation to displayed points failed. Displayed range start {} is greater than displayed range end {}",
        fmt::format("Point {{ row: {}, col: {} }}", start.row, start.col),
        fmt::format("Point {{ row: {}, col: {} }}", end.row, end.col));
    return std::pair{url.start, *url.end};
  }
  return std::pair{start, end};
}

std::vector<FilePathCandidate> GridLinks::file_path_candidates_at(Point point) const {
  const Point p = absolute_point(shown_, point);
  const std::uint64_t columns = rows_->columns();
  const std::uint64_t last_col = columns - 1;
  std::vector<Fragment> before;
  if (p.row > 0 && rows_->row_wraps(p.row - 1)) {
    before = text_.row_fragments(p.row - 1, columns > neighbour_columns ? columns - neighbour_columns : 0, last_col, false);
  }
  if (p.col > 0) join_at(before, text_.row_fragments(p.row, 0, p.col - 1, false));
  std::vector<Fragment> after = text_.row_fragments(p.row, p.col, last_col, true);
  if (rows_->row_wraps(p.row)) join_at(after, text_.row_fragments(p.row + 1, 0, std::min(neighbour_columns - 1, last_col), false));
  // The empty fragment allows a path that starts exactly at the point. It is left out when the
  // text just before runs on into the point, since a path would then be cut mid-word.
  if (before.empty() || (!before.back().text.empty() &&
                         is_fragment_delimiter(static_cast<unsigned char>(before.back().text.front())))) {
    before.push_back(Fragment{});
  }

  std::vector<FilePathCandidate> out;
  std::string prefix;
  std::uint64_t prefix_cells = 0;
  for (auto b = before.rbegin(); b != before.rend(); ++b) {
    prefix.insert(0, b->text);
    prefix_cells += b->width;
    std::string text = prefix;
    std::uint64_t suffix_cells = 0;
    for (const Fragment& a : after) {
      text += a.text;
      suffix_cells += a.width;
      // Skipped but still extended: "my " is no candidate, "my file" is.
      if (ends_in_whitespace(text)) continue;
      const Point start_abs = move_cells(*rows_, p, -static_cast<std::int64_t>(prefix_cells));
      // The cell at `p` is the first of the suffix, hence the minus one. With `p` at column 10, 4
      // prefix cells and 3 suffix cells, the range is columns 6 to 12.
      const Point end_abs = move_cells(*rows_, p, static_cast<std::int64_t>(suffix_cells) - 1);
      Point start = displayed_point(shown_, start_abs);
      Point end = displayed_point(shown_, end_abs);
      if (end < start) {
        handler_log()->error(
            "File path range translation to displayed points failed. Displayed range start {} is greater than "
            "displayed range end {}",
            fmt::format("Point {{ row: {}, col: {} }}", start.row, start.col),
            fmt::format("Point {{ row: {}, col: {} }}", end.row, end.col));
        start = start_abs;
        end = end_abs;
      }
      out.push_back(FilePathCandidate{kivo::path::parse_file_location(kivo::path::expand_tilde(text)), start, end});
    }
  }
  // Puts the longest prefix first and, within it, the longest suffix. Fragments a, b before the
  // point and c, d after give abcd, abc, bcd, bc.
  std::ranges::reverse(out);
  return out;
}

}  // namespace kivo::terminal::model::grid
