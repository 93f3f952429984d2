// A grid's rows as text: plain or styled, secrets masked, words and the fragments link detection
// splits a row into, and the logical lines of context around a row.
//
// `GridText` is a view made for each query: it reads rows through `GridRows` and is given the
// tab stops (a tab's expansion is skipped), the secrets to mask and the rows a filter shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/grid/row.h"
#include "model/indexing.h"
#include "terminal/model/grid/displayed_output.h"
#include "terminal/model/grid/grid_rows.h"
#include "terminal/model/grid/grid_secrets.h"

namespace kivo::terminal::model::grid {

using kivo_terminal::model::Point;

// A piece of a row for link detection: a word or one delimiter, with its width in cells.
struct Fragment {
  std::string text;
  std::uint64_t width = 0;
  friend bool operator==(const Fragment&, const Fragment&) = default;
};

// An inclusive range of absolute rows.
struct RowRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  friend bool operator==(const RowRange&, const RowRange&) = default;
};

struct TextOptions {
  bool styled = false;
  bool obfuscate_secrets = true;
  bool force_obfuscate = false;
  // Rows are absolute rows even while a filter shows only some (else they are displayed rows).
  bool all_rows = false;
};

// Characters that split words and fragments.
bool is_fragment_delimiter(char32_t c);

// The row's length when it wraps, else one past its last cell holding a character.
std::size_t content_end(const Row& row);

// Removes one final line feed, then one final carriage return.
void trim_trailing_newline(std::string& text);

class GridText {
 public:
  // `shown` is the filter's map of shown rows, null without a filter.
  GridText(const GridRows& rows, const std::vector<bool>& tabs, const GridSecrets& secrets,
           const DisplayedOutput* shown)
      : rows_(&rows), tabs_(&tabs), secrets_(&secrets), shown_(shown) {}

  // Columns start ..= end of row `r`; nullopt when the row does not exist.
  std::optional<std::string> row_text(std::uint64_t r, std::uint64_t start_col, std::uint64_t end_col,
                                      bool last_row, TextOptions options) const;
  // The text from `start` to `end` (end column inclusive), rows joined by their line ends.
  // While a filter is set the rows are displayed rows unless `all_rows` is set.
  std::string text_in_rows(Point start, Point end, TextOptions options) const;
  // The word around `point` within its row, delimited by the fragment delimiters; the end
  // column is exclusive. A delimiter (or a point outside the grid) is a word of one cell.
  std::pair<Point, Point> word_range_at(Point point) const;
  // Columns start ..= end of row `r` split into words and single delimiters (link detection).
  std::vector<Fragment> row_fragments(std::uint64_t r, std::uint64_t start_col, std::uint64_t end_col,
                                      bool keep_start) const;
  // The n logical lines before the one holding `r`, kept after `previous_end` when given.
  std::optional<RowRange> context_before(std::uint64_t r, std::uint64_t n,
                                         std::optional<std::uint64_t> previous_end) const;
  // The n logical lines after the one holding `r`, kept before `next_start` when given, else
  // within the rows written so far.
  std::optional<RowRange> context_after(std::uint64_t r, std::uint64_t n,
                                        std::optional<std::uint64_t> next_start) const;
  // Base characters only, an empty cell as U+0000 (what secret detection reads).
  std::string base_text_between(Point start, Point end) const;

 private:
  const GridRows* rows_;
  const std::vector<bool>* tabs_;
  const GridSecrets* secrets_;
  const DisplayedOutput* shown_;
};

}  // namespace kivo::terminal::model::grid
