// Regular-expression search over a grid, one logical line at a time.
//
// Each logical line is read as UTF-8 (logical_line.h) and searched with RE2, so a match never
// spans two logical lines and the search is linear in the text. Matches come back as inclusive
// cell ranges, in reading order (reversed for a backward search).
//
// Stored scrollback (flat storage) is text already, a line feed after each logical line: it is
// searched many lines at a time, straight from the stored bytes, with a second compile of the
// pattern that never matches a line feed and reads ^ and $ at line ends. Plain text whose matches
// do not depend on case is found byte for byte, without the engine. Both find what a search line
// by line finds.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <re2/re2.h>

#include "model/indexing.h"

namespace kivo::terminal::model::grid {

using kivo_terminal::model::Point;
class GridRows;

struct GridMatch {
  Point start;  // first cell
  Point end;    // last cell
  friend bool operator==(const GridMatch&, const GridMatch&) = default;
};

enum class Direction { Forward, Backward };

// A pattern made ready for searching grids; build it once per query.
class GridPattern {
 public:
  // `literal`: the text the pattern matches exactly, byte for byte, whatever the case of the
  // text around it (escaped plain text, case-sensitive or without letters).
  explicit GridPattern(std::shared_ptr<const re2::RE2> pattern, std::optional<std::string> literal = std::nullopt);

  const re2::RE2& line() const { return *line_; }
  // The pattern over many lines joined by line feeds; null where that would find other matches.
  const re2::RE2* joined() const { return joined_.get(); }
  const std::optional<std::string>& literal() const { return literal_; }

 private:
  std::shared_ptr<const re2::RE2> line_;
  std::shared_ptr<const re2::RE2> joined_;
  std::optional<std::string> literal_;
};

// The non-overlapping matches of `pattern` that lie within start ..= end.
std::vector<GridMatch> find_in_grid(const GridRows& grid, const GridPattern& pattern, Point start,
                                    Point end, Direction direction = Direction::Forward);
std::vector<GridMatch> find_in_grid(const GridRows& grid, const re2::RE2& pattern, Point start,
                                    Point end, Direction direction = Direction::Forward);

}  // namespace kivo::terminal::model::grid
