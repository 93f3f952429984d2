// The text element's part in mouse text selection.
#include <algorithm>

#include "elements/text/text.h"
#include "text_layout/word_boundary.h"

namespace kivoui::elements {

using text::TextPosition;

// A linear selection gives one pair that may span lines, a block selection one pair for each line
// it touches. The result is empty before layout and painting, or when either point has no position
// in the text.
std::vector<std::pair<TextPosition, TextPosition>> Text::selection_ranges(const Selection& selection) const {
  std::vector<std::pair<TextPosition, TextPosition>> ranges;
  if (!ready()) return ranges;
  const text::LaidOutText laid = laid_out();
  const Vec2 a = selection.start - origin_->position;
  const Vec2 b = selection.end - origin_->position;
  // The user may drag backwards, so the ends are sorted. Positions compare by line first and then
  // by index.
  auto order = [](TextPosition x, TextPosition y) { return x <= y ? std::pair{x, y} : std::pair{y, x}; };
  if (selection.linear) {
    auto from = laid.position_at(a);
    auto to = laid.position_at(b);
    if (from && to) ranges.push_back(order(*from, *to));
    return ranges;
  }
  auto from = laid.position_at(a);
  auto to = laid.position_at(b);
  if (!from || !to) return ranges;
  // Both x values are applied to each line separately, so the block follows screen columns, not
  // character counts.
  for (std::size_t line = std::min(from->line, to->line); line <= std::max(from->line, to->line); ++line)
    ranges.push_back(order({line, laid.caret_index(line, a.x)}, {line, laid.caret_index(line, b.x)}));
  return ranges;
}

std::vector<Rect> Text::ranges_to_rects(const std::vector<std::pair<TextPosition, TextPosition>>& ranges) const {
  std::vector<Rect> rects;
  const text::LaidOutText laid = laid_out();
  const float h = font_size_ * line_height_ratio_;
  for (const auto& [start, end] : ranges) {
    if (start == end) continue;
    for (std::size_t line = start.line; line <= end.line; ++line) {
      float left = line == start.line ? laid.x_or_end(line, start.index) : 0;
      float right = line == end.line ? laid.x_or_end(line, end.index) : laid.lines()[line].width;
      // An end with no x on this line would otherwise fall back to the line's full width. When it
      // lies at or before the line's first character, nothing here is selected, so the width
      // becomes zero.
      if (line == end.line && !laid.x_of(line, end.index) && end.index <= laid.first_index(line)) right = 0;
      rects.push_back(Rect::from_origin_size(origin_->position + Vec2{left, static_cast<float>(line) * h},
                                             {std::max(0.0f, right - left), h}));
    }
  }
  return rects;
}

std::vector<Rect> Text::selection_rects(const Selection& selection) { return ranges_to_rects(selection_ranges(selection)); }

std::optional<std::vector<SelectedFragment>> Text::selected_text(Vec2 start, Vec2 end, bool linear) {
  if (!ready()) return std::nullopt;
  auto ranges = selection_ranges({start, end, linear});
  if (ranges.empty()) return std::nullopt;
  std::string joined;
  if (linear) {
    if (ranges[0].first.index == ranges[0].second.index) return std::nullopt;
    // The positions are character indices, so the cut goes through `char_substring`, which turns
    // them into byte offsets.
    joined = text::char_substring(text_, ranges[0].first.index, ranges[0].second.index);
  } else {
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      // Rows are joined with a newline even when one is too short to reach the block, so it keeps
      // its place as an empty line.
      if (i > 0) joined += "\n";
      joined += text::char_substring(text_, ranges[i].first.index, ranges[i].second.index);
    }
  }
  return std::vector<SelectedFragment>{{*origin_, std::move(joined)}};
}

std::optional<Vec2> Text::snap_selection_point(Vec2 point, bool is_start, SelectionUnit unit,
                                               const WordBoundaryPolicy& policy) {
  if (!ready() || (unit != SelectionUnit::word && unit != SelectionUnit::line)) return std::nullopt;
  const Rect b = *bounds();
  // Above or below the box only one end has an answer: a start above snaps to the origin and an
  // end below stays where it is. A start below or an end above gives none.
  if (point.y < b.min.y) return is_start ? std::optional(origin_->position) : std::nullopt;
  if (point.y > b.max.y) return is_start ? std::nullopt : std::optional(point);
  const text::LaidOutText laid = laid_out();
  auto pos = laid.position_at(point - origin_->position);
  if (!pos) return std::nullopt;
  const std::size_t first = laid.first_index(pos->line);
  const std::size_t end = laid.end_index(pos->line);
  // Only x snaps; y is kept, so the point stays on the same row.
  if (unit == SelectionUnit::line) return Vec2{origin_->position.x + laid.x_or_end(pos->line, is_start ? first : end), point.y};
  // The character under the point: the one the caret boundary opens, or the last of the line.
  const std::size_t at = std::min(pos->index, end > first ? end - 1 : first);
  auto boundary = text_layout::word_boundary(text_, at, is_start, policy);
  if (!boundary) return std::nullopt;
  // A boundary beyond the row snaps to the row's near or far end.
  const std::size_t target = std::clamp(*boundary, first, end);
  return Vec2{origin_->position.x + laid.x_or_end(pos->line, target), point.y};
}

PointOrder Text::order_points(Vec2 a, Vec2 b) {
  if (!ready()) return PointOrder::unknown;
  // The callback gives comparable text positions for the two points, or nothing when either has
  // none.
  return order_points_in_box(*bounds(), a, b, [&](Vec2 pa, Vec2 pb) {
    const text::LaidOutText laid = laid_out();
    auto first = laid.position_at(pa - origin_->position);
    auto second = laid.position_at(pb - origin_->position);
    return first && second ? std::optional{std::pair{*first, *second}} : std::nullopt;
  });
}

std::optional<std::pair<Vec2, Vec2>> Text::smart_select(Vec2 point, const SmartSelectMatcher& matcher) {
  if (!ready()) return std::nullopt;
  const text::LaidOutText laid = laid_out();
  auto index = laid.char_at(point - origin_->position);
  if (!index) return std::nullopt;
  // The matcher works in byte offsets and the layout in character indices, so the hit is converted
  // before the search and the found span converted back after it.
  auto span = matcher.find(text_, text::byte_of_char(text_, *index));
  if (!span) return std::nullopt;
  std::size_t start = text::char_of_byte(text_, span->first);
  std::size_t end = text::char_of_byte(text_, span->second);
  auto locate = [&](std::size_t i) -> std::optional<Vec2> {
    // The span's end is exclusive and may lie one past a line's last character. Accepting line
    // ends lets it resolve: in a one-line text of 10 characters, a span of 5 to 10 ends at the
    // line's right edge.
    auto line = laid.line_of(i, true);
    if (!line) return std::nullopt;
    return origin_->position + Vec2{laid.x_or_end(*line, i), laid.line_top(*line)};
  };
  auto a = locate(start);
  auto b = locate(end);
  // Both ends must be found, so a span is never returned in part.
  if (!a || !b) return std::nullopt;
  return std::pair{*a, *b};
}

}  // namespace kivoui::elements
