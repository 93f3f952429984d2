// Painting of the formatted text element, and where its lines and rows are drawn.
#include <algorithm>

#include "elements/formatted_text_element/formatted_text_element.h"
#include "fatal.h"
#include "presenter/contexts.h"

namespace kivoui::elements {

namespace {

constexpr Color code_background{0x00, 0x00, 0x00, 0x55};
constexpr float code_corner_radius = 10;

// Zero without laid-out text, so that such a line is aligned as if it were an empty block.
float text_width(const LaidOutLine& line) { return line.text ? line.text->max_width : 0; }

}  // namespace

// Places the whole text block, as wide as its widest row; row_offset then places each row inside
// it. With an element 200 wide and text 120 wide, the block starts 40 from the left when centred
// and 80 when right-aligned. The line's shift counts only for left alignment. The origin and size
// must be set.
float FormattedTextElement::text_start_x(const LaidOutLine& line) const {
  const float x = origin_->position.x;
  const float width = size_->x;
  switch (alignment_) {
    case TextAlignment::Center:
      return x + (width - text_width(line)) * 0.5f;
    case TextAlignment::Right:
      return x + width - text_width(line);
    case TextAlignment::Left:
      break;
  }
  return x + line.shift;
}

// Sums the heights of the lines before this one. An index past the end gives the bottom of the
// last line.
float FormattedTextElement::line_top(std::size_t line) const {
  float y = origin_->position.y;
  for (std::size_t i = 0; i < line && i < laid_out_.size(); ++i) y += laid_out_[i].height();
  return y;
}

Vec2 FormattedTextElement::text_origin(std::size_t line) const {
  const LaidOutLine& l = laid_out_[line];
  return {text_start_x(l), line_top(line) + l.top_padding()};
}

// The share of the block's spare width to the left of one row. In a centred block 120 wide, a row
// 80 wide moves by 20; in an element 200 wide that adds to the block's 40 to give 60, which is
// where the row is centred in the element.
float FormattedTextElement::row_offset(const LaidOutLine& line, std::size_t row) const {
  const auto rows = line.rows();
  if (row >= rows.size()) return 0;
  const float spare = text_width(line) - rows[row].width;
  switch (alignment_) {
    case TextAlignment::Center:
      return spare * 0.5f;
    case TextAlignment::Right:
      return spare;
    case TextAlignment::Left:
      break;
  }
  return 0;
}

void FormattedTextElement::paint(Vec2 origin, PaintContext& ctx, const AppContext&) {
  if (!size_) kivo::fatal("Expected size to not be none");
  record_origin(ctx.scene, origin);

  for (const SavedPosition& saved : saved_positions_) {
    // A saved position may have no place in the current layout. It is then skipped, and nothing is
    // saved for it in this paint.
    if (!saved.resolved || saved.resolved->laid_out_line >= laid_out_.size()) continue;
    const auto& r = *saved.resolved;
    const LaidOutLine& line = laid_out_[r.laid_out_line];
    const auto rows = line.rows();
    if (r.row >= rows.size()) continue;
    const text::LaidOutText laid(rows, true);
    auto x = laid.x_of(r.row, r.index);
    if (!x) continue;
    // The saved rectangle is as wide as the distance to the next character.
    const float next = laid.x_or_end(r.row, r.index + 1);
    const Vec2 top = text_origin(r.laid_out_line) + Vec2{row_offset(line, r.row) + *x, laid.line_top(r.row)};
    ctx.position_cache().save_position(saved.position_id,
                                       Rect::from_origin_size(top, {next - *x, text::line_height(rows[r.row])}));
  }

  const float width = size_->x;
  float y = origin.y;
  for (LaidOutLine& line : laid_out_) {
    const float x = text_start_x(line);
    if (line.kind == LaidOutKind::Gap) {
      // Gaps need bounds as well, because hit_test gives up at the first line it meets without
      // them.
      line.painted_bounds = Rect::from_origin_size({x, y}, {width, LaidOutLine::gap_height});
      y += line.height();
      continue;
    }
    const float text_top = y + line.top_padding();
    const float rows_height = line.rows_height();
    // The bounds leave out the top padding. A point in the padding therefore belongs to no line,
    // unless hit_test is asked to snap.
    line.painted_bounds = Rect::from_origin_size({x, text_top}, {width, rows_height});
    if (line.kind == LaidOutKind::Code) {
      // Starts with the text and ends at the element's right edge.
      const float background_width = std::max(0.0f, std::min(width, origin.x + width - x));
      ctx.scene.draw_rect_with_hit_recording(Rect::from_origin_size({x, text_top}, {background_width, rows_height}))
          .with_background(code_background)
          .with_corner_radius(scene::CornerRadius::points(code_corner_radius));
    }
    float row_top = text_top;
    const auto rows = line.rows();
    for (std::size_t r = 0; r < rows.size(); ++r) {
      paint_line(ctx.scene, {x + row_offset(line, r), row_top}, rows[r], {}, text_color_);
      row_top += text::line_height(rows[r]);
    }
    // Adds the same height that line_top sums, which keeps selection rectangles and saved
    // positions on the painted rows.
    y += line.height();
  }

  // Must follow the loop above: selection_rects goes through hit_test, which reads the bounds that
  // the loop has just stored.
  if (selectable_ && ctx.current_selection) {
    for (const Rect& r : selection_rects(*ctx.current_selection))
      ctx.scene.draw_rect_without_hit_recording(r).with_background(selection_color_);
  }
}

}  // namespace kivoui::elements
