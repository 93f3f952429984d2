// What lies under the pointer: a URL around a point, and the stretches of text that could be a
// file path. Both scans are bounded so that a hover never walks a long wrapped line.
//
// `GridLinks` is a view made for each query over the grid's text; points in and out are the
// points the filter displays (absolute points without a filter).
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "path/file_location.h"
#include "terminal/model/grid/grid_text.h"

namespace kivo::terminal::model::grid {

// A stretch of text around a point that could name a file, as displayed points.
struct FilePathCandidate {
  kivo::path::FileLocation location;
  Point start;
  Point end;
};

class GridLinks {
 public:
  GridLinks(const GridRows& rows, const GridText& text, const DisplayedOutput* shown)
      : rows_(&rows), text_(text), shown_(shown) {}

  // The inclusive range of the URL around `point`.
  std::optional<std::pair<Point, Point>> url_at(Point point) const;
  // Stretches around `point` (at most 51 cells into a neighbouring wrapped row) that could be a
  // path, to be checked against the file system by the caller.
  std::vector<FilePathCandidate> file_path_candidates_at(Point point) const;

 private:
  const GridRows* rows_;
  GridText text_;
  const DisplayedOutput* shown_;
};

}  // namespace kivo::terminal::model::grid
