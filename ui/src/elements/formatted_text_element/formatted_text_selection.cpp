// Hit testing and the formatted text element's part in mouse text selection.
#include <algorithm>

#include "elements/formatted_text_element/formatted_text_element.h"
#include "text_layout/word_boundary.h"

namespace kivoui::elements {

using TextPosition = FormattedTextElement::TextPosition;

namespace {

// The character of the glyph under x in one row; none beside the text.
std::optional<std::size_t> char_under(const text_layout::Line& row, float x) {
  if (x < 0 || x >= row.width) return std::nullopt;
  // The last glyph that starts at or before x wins. With glyphs at 0, 8 and 16 in a row 24 wide, x
  // = 10 finds the one at 8, and x = 24 is already outside.
  std::optional<std::size_t> found;
  for (const auto& run : row.runs)
    for (const auto& glyph : run.glyphs)
      if (glyph.position_along_baseline.x <= x) found = glyph.index;
  return found;
}

}  // namespace

// Start and end count characters, not bytes. An end equal to the character count is valid, and
// equal ends within the text give an empty string rather than none.
std::optional<std::string> FormattedTextElement::character_substring(std::string_view text, std::size_t start,
                                                                     std::size_t end) {
  if (end < start || text::char_count(text) < end) return std::nullopt;
  return text::char_substring(text, start, end);
}

// Turns a point into line, row and character index, using the bounds that paint stored. Inside the
// element it finds nothing until every line down to the point has been painted. Points above or
// below the element still give the text's start or end, whatever their x, so a drag may leave the
// element vertically.
std::optional<TextPosition> FormattedTextElement::hit_test(Vec2 point, HitTest flags) const {
  if (!origin_ || !size_ || laid_out_.empty()) return std::nullopt;
  const float y = point.y - origin_->position.y;
  if (y < 0) return TextPosition{0, 0, 0};
  if (y > size_->y) {
    const std::size_t last = laid_out_.size() - 1;
    const auto rows = laid_out_[last].rows();
    if (laid_out_[last].kind == LaidOutKind::Gap || rows.empty()) return TextPosition{last, 0, 0};
    const text::LaidOutText laid(rows, true);
    const std::size_t row = rows.size() - 1;
    std::size_t end = laid.end_index(row);
    // The end index is one past the last character. For a row holding 10 to 14 it is 15, which
    // clamping turns into 14; an empty row keeps its first index.
    if (flags.clamp && end > laid.first_index(row)) --end;
    return TextPosition{last, row, end};
  }

  std::optional<std::size_t> found;
  float previous_bottom = origin_->position.y;
  for (std::size_t i = 0; i < laid_out_.size(); ++i) {
    const auto& bounds = laid_out_[i].painted_bounds;
    if (!bounds) return std::nullopt;
    // A point in the space above a line, such as its top padding, goes to the start of that line.
    // Without snapping it would match no line.
    if (flags.snap && point.y >= previous_bottom && point.y < bounds->min.y) return TextPosition{i, 0, 0};
    // Both edges count, so where two lines touch, the upper one is taken.
    if (point.y >= bounds->min.y && point.y <= bounds->max.y) {
      found = i;
      break;
    }
    previous_bottom = bounds->max.y;
  }
  if (!found) return std::nullopt;
  const LaidOutLine& line = laid_out_[*found];
  const auto rows = line.rows();
  if (line.kind == LaidOutKind::Gap || rows.empty()) return TextPosition{*found, 0, 0};

  std::size_t row = 0;
  float bottom = line.painted_bounds->min.y;
  for (; row < rows.size(); ++row) {
    bottom += text::line_height(rows[row]);
    if (point.y < bottom) break;
  }
  // A point exactly on the bottom edge passes every row in the loop, and is brought back to the
  // last one.
  row = std::min(row, rows.size() - 1);
  // Makes x relative to the row's own left edge, undoing both offsets that paint added.
  const float x = point.x - text_start_x(line) - row_offset(line, row);
  const text::LaidOutText laid(rows, true);
  // With nearest, a point beside the text still gets a caret position. Without it there is no hit,
  // which keeps links from reacting to the empty space next to them.
  std::optional<std::size_t> index = flags.nearest ? std::optional(laid.caret_index(row, x)) : char_under(rows[row], x);
  if (!index) return std::nullopt;
  if (flags.clamp && *index == laid.end_index(row) && *index > laid.first_index(row)) --*index;
  return TextPosition{*found, row, *index};
}

// A linear selection gives one pair that may span many lines. Otherwise the selection is a block,
// and each row between the two points gets a pair of its own. The result is empty if either point
// has no hit.
std::vector<std::pair<TextPosition, TextPosition>> FormattedTextElement::selection_ranges(
    const Selection& selection) const {
  std::vector<std::pair<TextPosition, TextPosition>> ranges;
  const HitTest flags{.snap = true, .nearest = true, .clamp = false};
  auto a = hit_test(selection.start, flags);
  auto b = hit_test(selection.end, flags);
  if (!a || !b) return ranges;
  Vec2 start_point = selection.start;
  Vec2 end_point = selection.end;
  // A drag may run upwards. Positions and points are swapped together, since the block case below
  // still needs the x of each point.
  if (*b < *a) {
    std::swap(a, b);
    std::swap(start_point, end_point);
  }
  if (selection.linear) {
    ranges.emplace_back(*a, *b);
    return ranges;
  }
  for (std::size_t l = a->line; l <= b->line; ++l) {
    const LaidOutLine& line = laid_out_[l];
    const auto rows = line.rows();
    if (rows.empty()) continue;
    const text::LaidOutText laid(rows, true);
    const std::size_t first_row = l == a->line ? a->row : 0;
    const std::size_t last_row = l == b->line ? std::min(b->row, rows.size() - 1) : rows.size() - 1;
    for (std::size_t r = first_row; r <= last_row; ++r) {
      const float base = text_start_x(line) + row_offset(line, r);
      std::size_t from = laid.caret_index(r, start_point.x - base);
      std::size_t to = laid.caret_index(r, end_point.x - base);
      // The upper point may lie to the right of the lower one. From x = 90 down to x = 30, each
      // row would otherwise run backwards.
      if (to < from) std::swap(from, to);
      ranges.emplace_back(TextPosition{l, r, from}, TextPosition{l, r, to});
    }
  }
  return ranges;
}

// Gives one rectangle per row. The first row starts at the start index, the last one stops at the
// end index, and rows between them are covered in full.
std::vector<Rect> FormattedTextElement::ranges_to_rects(
    const std::vector<std::pair<TextPosition, TextPosition>>& ranges) const {
  std::vector<Rect> rects;
  for (const auto& [start, end] : ranges) {
    if (start == end) continue;
    for (std::size_t l = start.line; l <= end.line && l < laid_out_.size(); ++l) {
      const LaidOutLine& line = laid_out_[l];
      const auto rows = line.rows();
      if (rows.empty()) continue;
      const text::LaidOutText laid(rows, true);
      const Vec2 top = text_origin(l);
      const std::size_t first_row = l == start.line ? start.row : 0;
      const std::size_t last_row = l == end.line ? std::min(end.row, rows.size() - 1) : rows.size() - 1;
      for (std::size_t r = first_row; r <= last_row; ++r) {
        const bool is_start = l == start.line && r == start.row;
        const bool is_end = l == end.line && r == end.row;
        float left = is_start ? laid.x_or_end(r, start.index) : 0;
        float right = is_end ? laid.x_or_end(r, end.index) : rows[r].width;
        // An end at or before the row's first character selects nothing here. Without this, the
        // fallback to the row's end would cover the whole row.
        if (is_end && !laid.x_of(r, end.index) && end.index <= laid.first_index(r)) right = 0;
        rects.push_back(Rect::from_origin_size(top + Vec2{row_offset(line, r) + left, laid.line_top(r)},
                                               {std::max(0.0f, right - left), text::line_height(rows[r])}));
      }
    }
  }
  return rects;
}

std::vector<Rect> FormattedTextElement::selection_rects(const Selection& selection) {
  return ranges_to_rects(selection_ranges(selection));
}

std::optional<std::vector<SelectedFragment>> FormattedTextElement::selected_text(Vec2 start, Vec2 end, bool linear) {
  if (!origin_ || !size_) return std::nullopt;
  auto ranges = selection_ranges({start, end, linear});
  if (ranges.empty()) return std::nullopt;
  auto substring = [&](std::size_t line, std::size_t from, std::size_t to) {
    const std::string& text = laid_out_[line].full_text;
    // The end is capped at the text's length, so SIZE_MAX means the rest of the line. A start
    // beyond the text gives an empty string.
    return character_substring(text, from, std::min(to, text::char_count(text))).value_or("");
  };
  std::string joined;
  if (linear) {
    const auto& [a, b] = ranges[0];
    if (a.line == b.line) {
      if (a.index == b.index) return std::nullopt;
      joined = substring(a.line, a.index, b.index);
    } else {
      joined = substring(a.line, a.index, SIZE_MAX);
      for (std::size_t l = a.line + 1; l < b.line; ++l) joined += "\n" + laid_out_[l].full_text;
      std::string last = substring(b.line, 0, b.index);
      // A selection that stops at the very start of a line adds no newline for it. From the start
      // of "ab" to index 0 of the next line, the result is just "ab".
      if (!last.empty()) joined += "\n" + last;
    }
  } else {
    // Each visual row of a block becomes its own line, even when two rows come from one wrapped
    // line. Rows with nothing selected leave an empty line.
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      if (i > 0) joined += "\n";
      joined += substring(ranges[i].first.line, ranges[i].first.index, ranges[i].second.index);
    }
  }
  return std::vector<SelectedFragment>{{*origin_, std::move(joined)}};
}

// Moves a selection end to the edge of a word or row, changing only x for points within the
// element's height. Above the element only a start has an answer, the origin; below it only an end
// has one, the point itself.
std::optional<Vec2> FormattedTextElement::snap_selection_point(Vec2 point, bool is_start, SelectionUnit unit,
                                                               const WordBoundaryPolicy& policy) {
  if (!origin_ || !size_ || (unit != SelectionUnit::word && unit != SelectionUnit::line)) return std::nullopt;
  const Rect b = *bounds();
  if (point.y < b.min.y) return is_start ? std::optional(origin_->position) : std::nullopt;
  if (point.y > b.max.y) return is_start ? std::nullopt : std::optional(point);
  auto pos = hit_test(point, {.snap = true, .nearest = true, .clamp = false});
  if (!pos) return std::nullopt;
  const LaidOutLine& line = laid_out_[pos->line];
  const auto rows = line.rows();
  if (rows.empty()) return std::nullopt;
  const text::LaidOutText laid(rows, true);
  const std::size_t first = laid.first_index(pos->row);
  const std::size_t end = laid.end_index(pos->row);
  std::size_t target;
  if (unit == SelectionUnit::line) {
    target = is_start ? first : end;
  } else {
    // A caret after the last character has no character to look up, so it steps back: in a row
    // from 10 to 15, caret 15 looks at 14.
    const std::size_t at = std::min(pos->index, end > first ? end - 1 : first);
    auto boundary = text_layout::word_boundary(line.full_text, at, is_start, policy);
    if (!boundary) return std::nullopt;
    // A wrapped word may reach into another row. The returned y stays in this row, so the target
    // must stay in it too.
    target = std::clamp(*boundary, first, end);
  }
  return Vec2{text_start_x(line) + row_offset(line, pos->row) + laid.x_or_end(pos->row, target), point.y};
}

PointOrder FormattedTextElement::order_points(Vec2 a, Vec2 b) {
  if (!origin_ || !size_) return PointOrder::unknown;
  return order_points_in_box(*bounds(), a, b, [&](Vec2 pa, Vec2 pb) {
    // The same flags as in selection_ranges, so points are ordered by the positions that a
    // selection would use.
    const HitTest flags{.snap = true, .nearest = true, .clamp = false};
    auto first = hit_test(pa, flags);
    auto second = hit_test(pb, flags);
    return first && second ? std::optional{std::pair{*first, *second}} : std::nullopt;
  });
}

std::optional<std::pair<Vec2, Vec2>> FormattedTextElement::smart_select(Vec2 point, const SmartSelectMatcher& matcher) {
  auto pos = hit_test(point, {});
  if (!pos) return std::nullopt;
  const LaidOutLine& line = laid_out_[pos->line];
  const auto rows = line.rows();
  if (rows.empty()) return std::nullopt;
  // The matcher works in byte offsets and the layout in character indices, so the position is
  // converted here and the span converted back below.
  auto span = matcher.find(line.full_text, text::byte_of_char(line.full_text, pos->index));
  if (!span) return std::nullopt;
  const text::LaidOutText laid(rows, true);
  // Each end of the match looks up its own row, so a match that wraps gets points at different
  // heights. If either end has no row, there is no selection.
  auto locate = [&](std::size_t i) -> std::optional<Vec2> {
    auto row = laid.line_of(i, true);
    if (!row) return std::nullopt;
    return text_origin(pos->line) + Vec2{row_offset(line, *row) + laid.x_or_end(*row, i), laid.line_top(*row)};
  };
  auto from = locate(text::char_of_byte(line.full_text, span->first));
  auto to = locate(text::char_of_byte(line.full_text, span->second));
  if (!from || !to) return std::nullopt;
  return std::pair{*from, *to};
}

}  // namespace kivoui::elements
