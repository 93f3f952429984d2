/*
 * Lays out, paints and handles input for an editor's text. layout turns the model's display rows
 * into visual rows, cut by wrap_line when soft wrap is on, and settles the vertical scroll;
 * after_layout settles the horizontal one; paint draws the result and records the origin that
 * dispatch_event needs to map the mouse back to text. Events do not edit the model here: they
 * become EditorViewAction values sent through the context. Scroll offsets, the cached rows, hover
 * state and the caret rectangle live in shared_ and outlast a single layout; scroll is counted in
 * cells across and rows down, not in pixels.
 */
#include "editor/view/editor_element.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include <utf8proc.h>

#include "elements/text/text.h"
#include "fonts/cache.h"
#include "log.h"
#include "presenter/contexts.h"
#include "text/utf8.h"

namespace kivo::editor::view {

using kivoui::Rect;
using kivoui::Vec2;
using kivoui::core::AppContext;
using kivoui::presenter::SharedLine;
namespace event = kivoui::event;
namespace scene = kivoui::scene;

namespace {

auto logger() { return kivo::log::get("kivo::editor::view::element"); }

constexpr std::uint32_t kNoRow = std::numeric_limits<std::uint32_t>::max();
constexpr float kBarWidth = 3;
// A cursor past a row's last glyph: 8 px at a 12 pt font, scaled with the font.
constexpr float kDefaultCursorWidthPer12Points = 8;

// Converting a negative, NaN or too large float to an unsigned integer is undefined, so those
// cases are settled first. The negated test catches NaN, and the bound is the largest float below
// 2^32; from there on the result is kNoRow.
std::uint32_t saturate(float value) {
  if (!(value > 0)) return 0;
  if (value >= 4294967040.0f) return kNoRow;
  return static_cast<std::uint32_t>(value);
}

struct CursorRecord {
  Vec2 origin;
  float width = 0;
};

// Up to 32 carets without touching the heap; more spill over.
class CursorList {
 public:
  // Fills the inline array first and the vector afterwards, so for_each visits the records in the
  // order they were pushed.
  void push(CursorRecord record) {
    if (count_ < inline_.size()) {
      inline_[count_++] = record;
    } else {
      spilled_.push_back(record);
    }
  }
  template <class F>
  void for_each(F&& f) const {
    for (std::size_t i = 0; i < count_; ++i) f(inline_[i]);
    for (const auto& record : spilled_) f(record);
  }

 private:
  std::array<CursorRecord, 32> inline_{};
  std::size_t count_ = 0;
  std::vector<CursorRecord> spilled_;
};

const std::unordered_map<std::size_t, kivoui::Color>& no_char_colors() {
  static const std::unordered_map<std::size_t, kivoui::Color> none;
  return none;
}

}  // namespace

std::string cursor_position_name(kivoui::EntityId view) { return "editor:cursor_" + std::to_string(view.value); }
std::string named_anchor_position_name(kivoui::EntityId view, std::string_view anchor) {
  return "editor_" + std::to_string(view.value) + ":" + std::string(anchor);
}

std::string first_cursor_position_name(kivoui::EntityId view) {
  return "editor:first_cursor_" + std::to_string(view.value);
}

// ---- Rows ----

float LaidOutRow::x_of(std::uint32_t column) const {
  // Takes the first glyph, in run order, at or past both the column and the row's start. A column
  // inside a ligature has no glyph of its own and so gets the x of the next one; past the row's
  // end the answer is the row's width.
  for (const auto& run : line->runs) {
    for (const auto& glyph : run.glyphs) {
      if (glyph.index >= column && glyph.index >= start) {
        return glyph.index < end ? glyph.position_along_baseline.x - x_start : width();
      }
    }
  }
  return width();
}

float LaidOutRow::width() const {
  // A row that is a piece of a wrapped line ends where the first glyph of the next piece starts.
  // The last piece has no such glyph and ends at the width of the whole line.
  for (const auto& run : line->runs) {
    for (const auto& glyph : run.glyphs) {
      if (glyph.index >= end) return glyph.position_along_baseline.x - x_start;
    }
  }
  return line->width - x_start;
}

std::uint32_t LaidOutRow::column_at(float x) const {
  // Remembers the last glyph that starts at or before x. With glyphs at 0, 8 and 16 in a row 24
  // wide, x = 10 gives column 1, and x = 24 gives the end column 3. An x before the first glyph
  // gives the row's start.
  std::optional<std::uint32_t> column;
  for (const auto& run : line->runs) {
    for (const auto& glyph : run.glyphs) {
      if (glyph.index < start || glyph.index >= end) continue;
      if (glyph.position_along_baseline.x - x_start > x) return column.value_or(start);
      column = static_cast<std::uint32_t>(glyph.index);
    }
  }
  return x >= width() ? end : column.value_or(start);
}

void wrap_line(const kivoui::presenter::SharedLine& line, std::uint32_t display_row, std::string_view text,
               float wrap_width, std::vector<LaidOutRow>& rows) {
  // Columns count characters, taken from the highest glyph index because glyphs need not lie in
  // character order.
  std::uint32_t columns = 0;
  for (const auto& run : line->runs) {
    for (const auto& glyph : run.glyphs) columns = std::max(columns, static_cast<std::uint32_t>(glyph.index + 1));
  }
  // The negated comparison also keeps a line of NaN width whole. An empty line still adds one row,
  // so each display row has at least one visual row.
  if (!(line->width > wrap_width) || columns == 0) {
    rows.push_back(LaidOutRow{line, display_row, 0, columns, 0});
    return;
  }
  // The x of every column; columns a ligature covers take the x of the glyph after them.
  std::vector<float> xs(columns + 1, line->width);
  for (const auto& run : line->runs) {
    for (const auto& glyph : run.glyphs) xs[glyph.index] = glyph.position_along_baseline.x;
  }
  // Runs backwards so that a gap of several columns is filled from the right. The extra last
  // entry, the line's width, is the end of the last column and makes xs[c + 1] valid below.
  for (std::uint32_t c = columns; c-- > 0;) xs[c] = std::min(xs[c], xs[c + 1]);
  // Which columns are blanks: a break may follow them.
  std::vector<bool> blank(columns, false);
  std::uint32_t column = 0;
  for (std::size_t i = 0; i < text.size() && column < columns; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // UTF-8 continuation bytes are skipped, so column advances once per character and matches the
    // glyph indices.
    if ((byte & 0xC0) == 0x80) continue;
    blank[column++] = byte == ' ' || byte == '\t';
  }
  std::uint32_t start = 0;
  // The column after the latest blank of the row being filled; 0 while there is none.
  std::uint32_t last_break = 0;
  for (std::uint32_t c = 0; c < columns; ++c) {
    // Requiring c > start gives each row at least one column, even if that column alone is too
    // wide. With 8 px columns and a limit of 32, "ab cd" overflows at column 4 and is cut after
    // the blank into [0,3) and [3,5); "abcde" has no blank and is cut into [0,4) and [4,5).
    if (c > start && xs[c + 1] - xs[start] > wrap_width) {
      const std::uint32_t cut = last_break > start && last_break <= c ? last_break : c;
      rows.push_back(LaidOutRow{line, display_row, start, cut, xs[start]});
      start = cut;
      last_break = 0;
    }
    if (blank[c]) last_break = c + 1;
  }
  // The loop pushes a row only when the next one begins, so the last row is added here.
  rows.push_back(LaidOutRow{line, display_row, start, columns, xs[start]});
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> wrap_columns(std::string_view text, std::uint32_t columns) {
  // Breaks by the same rule as wrap_line, but measures in terminal-style cells instead of glyph
  // positions. The pairs returned are half-open ranges of characters, and an empty text gives the
  // single pair (0, 0).
  std::vector<int> widths;
  std::vector<bool> blank;
  for (std::size_t i = 0; i < text.size();) {
    utf8proc_int32_t c = 0;
    const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                                    static_cast<utf8proc_ssize_t>(text.size() - i), &c);
    // Invalid UTF-8 makes utf8proc_iterate return a negative count; moving on by one byte keeps
    // the loop going, and the bad byte counts as one cell.
    i += n > 0 ? static_cast<std::size_t>(n) : 1;
    widths.push_back(c < 0 ? 1 : std::max(0, utf8proc_charwidth(c)));
    blank.push_back(c == ' ' || c == '\t');
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> rows;
  std::uint32_t start = 0, last_break = 0;
  std::int64_t width = 0;  // of columns [start, c)
  for (std::uint32_t c = 0; c < widths.size(); ++c) {
    if (c > start && width + widths[c] > columns) {
      const std::uint32_t cut = last_break > start && last_break <= c ? last_break : c;
      rows.emplace_back(start, cut);
      // The columns from the cut up to c have already been counted and belong to the new row, so
      // only those before the cut are subtracted. For "ab cd" in 4 columns, width is 4 at the
      // overflow, the cut at 3 leaves 1, and the rows are (0,3) and (3,5).
      for (std::uint32_t k = start; k < cut; ++k) width -= widths[k];
      start = cut;
      last_break = 0;
    }
    width += widths[c];
    if (blank[c]) last_break = c + 1;
  }
  rows.emplace_back(start, static_cast<std::uint32_t>(widths.size()));
  return rows;
}

// ---- Construction ----

EditorElement::EditorElement(const EditorView& view, const AppContext& app)
    : model_(view.model()),
      shared_(view.shared()),
      placeholder_(view.placeholder()),
      autosuggestion_(view.autosuggestion()),
      style_(view.style(app)),
      view_id_(view.view_id()),
      family_(view.font_family(app)),
      font_size_(view.font_size(app)),
      line_height_ratio_(view.options().line_height_ratio),
      line_height_(view.font_size(app) * view.options().line_height_ratio),
      cursor_type_(view.cursor_display_type()),
      vim_mode_(view.vim_mode()),
      size_to_content_(view.options().size_to_content),
      soft_wrap_(view.options().soft_wrap),
      host_types_(view.options().host_delivers_typed_text),
      text_styles_(view.text_styles()),
      named_anchors_(view.named_anchors()),
      show_cursor_(view.cursor_visible()),
      mouse_selectable_(app.read_model(view.model()).interaction_mode() != InteractionMode::ReadOnly),
      text_enabled_(app.read_model(view.model()).interaction_mode() != InteractionMode::ReadOnly) {}

SharedLine EditorElement::lay_out_text(std::string_view text, kivoui::elements::LayoutContext& ctx,
                                       const AppContext& app, const kivoui::text_layout::TextStyle* styles) const {
  kivoui::text_layout::LineStyle style{font_size_, line_height_ratio_, 0.8f};
  // Style runs are ranges of characters, so the length is counted in code points and not in bytes.
  const std::size_t chars = kivo::text::code_point_count(text);
  if (!styles || chars == 0) {
    const kivoui::text_layout::StyleRun run{0, chars, family_, {}, {}};
    // Laid out with no width limit, since wrap_line does the cutting afterwards from the glyph
    // positions.
    return ctx.text_layouts().layout_line(*app.text_layout(), text, style, std::span(&run, 1),
                                          std::numeric_limits<float>::infinity(), 0);
  }
  // One run per stretch of characters in the same style.
  std::vector<kivoui::text_layout::StyleRun> runs;
  // Neighbouring characters of equal style share a run: styles A, A, B give the runs [0,2) and
  // [2,3).
  for (std::size_t c = 0; c < chars; ++c) {
    if (runs.empty() || runs.back().style != styles[c]) {
      runs.push_back({c, c + 1, family_, styles[c], {}});
    } else {
      runs.back().end = c + 1;
    }
  }
  return ctx.text_layouts().layout_line(*app.text_layout(), text, style, runs, std::numeric_limits<float>::infinity(),
                                        0);
}

EditorElement::RowStyles EditorElement::row_styles(const EditorModel& model, const std::vector<std::string>& rows,
                                                  const AppContext& app) const {
  RowStyles out;
  // A null entry makes lay_out_text use one plain run for that row. The other entries point into
  // out.chars or out.shown, so neither may be resized once its pointers are taken.
  out.rows.assign(rows.size(), nullptr);
  if (!text_styles_ || text_styles_->chars.empty()) return out;
  const std::string text = model.buffer_text(app);
  const std::string& styled = text_styles_->for_text;
  const auto is_continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
  // Until the host styles the text again, the characters before and after what was typed or
  // deleted keep their styles, as they would if the styles travelled with the text.
  std::size_t same = 0;
  while (same < text.size() && same < styled.size() && text[same] == styled[same]) ++same;
  while (same > 0 && same < text.size() && is_continuation(text[same])) --same;
  std::size_t tail = 0;
  // The tail may not reach back into the matched head, or characters would be claimed twice. Going
  // from "ls foo" to "ls xfoo", the head is "ls " and the tail is at most 3 bytes, "foo"; the
  // typed x belongs to neither and gets a default style.
  const std::size_t tail_max = std::min(text.size(), styled.size()) - same;
  while (tail < tail_max && text[text.size() - 1 - tail] == styled[styled.size() - 1 - tail]) ++tail;
  while (tail > 0 && is_continuation(text[text.size() - tail])) --tail;
  const std::vector<kivoui::text_layout::TextStyle>& old = text_styles_->chars;
  const std::string_view all(text);
  const std::size_t total = kivo::text::code_point_count(all);
  // Both counts are also held to the number of styles the host gave, which may be smaller than the
  // number of characters, so the copies below stay inside old.
  const std::size_t head = std::min(kivo::text::code_point_count(all.substr(0, same)), old.size());
  const std::size_t kept_tail = std::min(kivo::text::code_point_count(all.substr(text.size() - tail)), old.size() - head);
  // Sized for the whole text first: the head is copied to the front and the tail to the back, and
  // what lies between keeps the default style.
  out.chars.resize(total);
  std::copy_n(old.begin(), head, out.chars.begin());
  std::copy_n(old.end() - static_cast<std::ptrdiff_t>(kept_tail), kept_tail,
              out.chars.end() - static_cast<std::ptrdiff_t>(kept_tail));
  const display_map::DisplayMap& map = model.active_display_map(app);
  // Rows whose tabs are shown as spaces: their styles start at these offsets of `out.shown`.
  std::vector<std::pair<std::size_t, std::size_t>> expanded;
  std::size_t line_start = 0;
  std::uint64_t char_start = 0;
  for (std::size_t row = 0; row < rows.size() && line_start <= text.size(); ++row) {
    // For the last line find returns npos, and the minimum turns that into the end of the text.
    const std::size_t line_end = std::min(text.find('\n', line_start), text.size());
    const std::string_view line(text.data() + line_start, line_end - line_start);
    const std::uint64_t n = kivo::text::code_point_count(line);
    if (char_start + n <= total) {
      // Display row and buffer line are paired by number, and styles are used only when the two
      // texts agree. This stops one line's styles from being laid over another row's characters.
      if (line == rows[row]) {
        out.rows[row] = out.chars.data() + char_start;
      } else if (line.find('\t') != std::string_view::npos) {
        // Each space a tab is shown as takes the tab's style.
        const std::size_t at = out.shown.size();
        std::string shown;
        std::uint64_t column = 0;
        std::uint64_t c = char_start;
        for (const char byte : line) {
          if (is_continuation(byte)) {
            // Styles are per character, so a continuation byte extends the text but takes no style
            // and advances no column.
            shown.push_back(byte);
            continue;
          }
          // A tab's width depends on the column it starts in. If tab_width(1) returns 3, then
          // "a<tab>b" becomes "a", three spaces and "b", with the tab's style repeated three
          // times.
          const std::uint64_t width = byte == '\t' ? map.tab_width(column) : 1;
          shown.append(byte == '\t' ? std::string(width, ' ') : std::string(1, byte));
          out.shown.insert(out.shown.end(), width, out.chars[c++]);
          column += width;
        }
        if (shown == rows[row]) {
          expanded.emplace_back(row, at);
        } else {
          // The expanded text is not what the row shows, so the styles just added are taken off
          // again.
          out.shown.resize(at);
        }
      }
    }
    // Any other row shown otherwise than typed (a fold) keeps the plain style.
    line_start = line_end + 1;
    // The extra one stands for the newline, which has a style entry of its own in out.chars.
    char_start += n + 1;
  }
  // Pointers into out.shown are taken only now that it has stopped growing; taken inside the loop,
  // they would dangle after a reallocation.
  for (const auto& [row, at] : expanded) out.rows[row] = out.shown.data() + at;
  return out;
}

// ---- Layout ----

std::shared_ptr<const LaidOutText> EditorElement::text_rows(const EditorModel& model, float wrap_width,
                                                            kivoui::elements::LayoutContext& ctx,
                                                            const AppContext& app) const {
  const BufferPair& pair = model.active_pair();
  // Gathers what the rows depend on: buffer and display map with their versions, styles, font and
  // wrap width. Anything new that changes the laid-out rows must join these inputs, or an outdated
  // result would be reused.
  TextLayoutInputs inputs{pair.buffer.id(), app.read_model(pair.buffer).version(),
                          pair.display_map.id(), app.read_model(pair.display_map).version(),
                          text_styles_, family_, font_size_, line_height_ratio_, wrap_width};
  {
    std::lock_guard guard(shared_->text_lock);
    if (shared_->text && shared_->text->inputs == inputs) return shared_->text;
  }
  // The lock is not held while laying out. Two callers that both miss each build their own text,
  // and the later one to finish is the one kept.
  auto text = std::make_shared<LaidOutText>();
  text->inputs = std::move(inputs);
  const DisplayPoint max_point = model.max_display_point(app);
  auto texts = model.display_rows(app, 0, max_point.row + 1);
  const auto styles = row_styles(model, texts, app);
  text->rows.reserve(texts.size());
  text->first_rows.reserve(texts.size());
  // A character no font had is drawn once a fallback font arrives, in a later layout: such a
  // text is not kept.
  bool missing_glyphs = false;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SharedLine line = lay_out_text(texts[i], ctx, app, styles.rows[i]);
    missing_glyphs = missing_glyphs || !line->chars_with_missing_glyphs.empty();
    // Recorded before wrap_line appends, so it is the index of this display row's first piece. If
    // row 0 wraps into two pieces, first_rows begins 0, 2.
    text->first_rows.push_back(static_cast<std::uint32_t>(text->rows.size()));
    wrap_line(line, static_cast<std::uint32_t>(i), texts[i], wrap_width, text->rows);
    text->widest_line = std::max(text->widest_line, std::min(line->width, wrap_width));
  }
  text->texts = std::move(texts);
  std::lock_guard guard(shared_->text_lock);
  shared_->text = missing_glyphs ? nullptr : text;
  return text;
}

Vec2 EditorElement::layout(const kivoui::elements::SizeConstraint& constraint, kivoui::elements::LayoutContext& ctx,
                           const AppContext& app) {
  // Without a text layout layout_ is not set here; the methods that paint, report a size or take
  // events test for it before use.
  if (!app.text_layout()) return constraint.max;
  const EditorModel& model = app.read_model(model_);
  EditorElementLayout out;
  cell_width_ = lay_out_text("m", ctx, app)->width;
  if (!(cell_width_ > 0)) cell_width_ = font_size_ * 0.6f;

  // Soft wrap at the width given; an unbounded width wraps nothing.
  const float wrap_width = soft_wrap_ && std::isfinite(constraint.max.x) ? std::max(constraint.max.x, cell_width_)
                                                                         : std::numeric_limits<float>::max();
  const std::shared_ptr<const LaidOutText> text = text_rows(model, wrap_width, ctx, app);
  // Copied, because the shared text may serve other layouts and the fallback below can add a row.
  out.rows = text->rows;
  out.first_rows = text->first_rows;
  out.widest_line = text->widest_line;
  {
    // Up and Down follow these rows, which the glyphs' own widths broke.
    std::lock_guard guard(shared_->wrap_lock);
    auto& wrapped = shared_->wrapped;
    // Cleared first, so that rows from an earlier wrapped layout do not linger when this one does
    // not wrap.
    wrapped = {};
    if (soft_wrap_ && std::isfinite(constraint.max.x)) {
      wrapped.text = text;
      wrapped.columns = std::max(1u, static_cast<std::uint32_t>(wrap_width / cell_width_));
    }
  }
  // Guarantees at least one row: later code uses rows.back() and rows.size() - 1 without checking.
  if (out.rows.empty()) {
    out.first_rows.push_back(0);
    out.rows.push_back(LaidOutRow{lay_out_text("", ctx, app), 0, 0, 0, 0});
  }

  out.selections = model.selection_display_points(app);
  const bool empty = model.active_buffer(app).len() == 0;
  const bool suggesting = autosuggestion_ && !autosuggestion_->text.empty();
  // A suggestion wins over the placeholder, which appears only while the buffer is empty.
  if (suggesting || (empty && placeholder_ && !placeholder_->empty())) {
    out.extra_is_suggestion = suggesting;
    std::string_view rest = suggesting ? std::string_view(autosuggestion_->text) : std::string_view(*placeholder_);
    // Splits at each newline and lays out the empty pieces too, so a text ending in a newline gets
    // a blank last line. With no newline left, cut is npos and substr takes the rest.
    while (true) {
      const std::size_t cut = rest.find('\n');
      out.extra_lines.push_back(lay_out_text(rest.substr(0, cut), ctx, app));
      float width = out.extra_lines.back()->width;
      // The suggestion's first line follows the last row.
      if (suggesting && out.extra_lines.size() == 1) width += out.rows.back().width();
      out.widest_line = std::max(out.widest_line, width);
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 1);
    }
  }

  // An unbounded width (a row of a horizontal list) takes the widest line and one cell.
  float width = constraint.max.x;
  if (!std::isfinite(width)) width = std::max(constraint.min.x, out.widest_line + cell_width_);

  const Vec2 scroll = read_scroll();
  // These two use the scroll as it was before autoscroll_vertically; paint works out its own range
  // from the settled scroll.
  out.last_visible_row = std::isfinite(constraint.max.y)
                             ? saturate(std::ceil((scroll.y * line_height_ + constraint.max.y) / line_height_))
                             : kNoRow;
  out.first_visible_row = saturate(std::floor(scroll.y));

  float height = constraint.max.y;
  if (!std::isfinite(constraint.max.y) || size_to_content_) {
    // A suggestion's first line shares the last text row and is not counted twice: 2 rows and a
    // 3-line suggestion make 4. A placeholder stands in for the text, so only its own lines count.
    const std::size_t rows = out.extra_lines.empty() ? out.rows.size()
                             : out.extra_is_suggestion ? out.rows.size() + out.extra_lines.size() - 1
                                                       : out.extra_lines.size();
    // std::clamp needs its upper bound not below the lower one, and this holds even if the
    // constraint's maximum is smaller than its minimum.
    const float max_y = std::max(constraint.min.y, constraint.max.y);
    const float wanted = std::clamp(static_cast<float>(rows) * line_height_ + 1, constraint.min.y, max_y);
    height = shared_->height.request(wanted, kivoui::monotonic_now());
    // Clamped again because the height that comes back need not fit this pass's limits.
    height = std::clamp(height, constraint.min.y, max_y);
  }
  out.width = width;
  out.height = height;
  // Must be stored before the next call, which reads the rows and selections through layout_.
  layout_ = std::move(out);
  autoscroll_vertically(height / line_height_);
  return {width, height};
}

void EditorElement::autoscroll_vertically(float visible) {
  EditorElementLayout& layout = *layout_;
  const float total = static_cast<float>(layout.rows.size());
  bool requested = false;
  {
    std::lock_guard guard(shared_->autoscroll.lock);
    // The request is read and cleared under one lock, so it moves the view in one layout and does
    // not pull it back after the user scrolls away.
    requested = shared_->autoscroll.requested;
    shared_->autoscroll.requested = false;
  }
  std::lock_guard guard(shared_->scroll.lock);
  float& y = shared_->scroll.vertical;
  // Done on each layout, since the text may have shrunk. With 10 rows and 4 visible, y stays
  // within 0 to 6; with fewer rows than fit it becomes 0.
  y = std::max(std::min(y, total - visible), 0.0f);
  layout.horizontal_autoscroll = false;
  if (!requested) return;
  const auto& points = layout.selections;
  if (points.empty()) return;
  const float top = static_cast<float>(visual_row(points.front().second));
  const float bottom = static_cast<float>(visual_row(points.back().second)) + 1;
  // Keeps up to 3 rows free around the carets, fewer in a small view. With one caret row, 10
  // visible rows give min(4, 3) = 3 and 4 visible rows give 1. A negative result means the carets
  // span more rows than fit, and the scroll is left alone.
  const float margin = std::min(std::floor((visible - (bottom - top)) * 0.5f), 3.0f);
  if (margin < 0) return;
  // Wrapped lines fit the width: only unwrapped ones scroll sideways to the caret.
  layout.horizontal_autoscroll = !soft_wrap_;
  const float t = std::max(top - margin, 0.0f);
  const float limit = std::max(total - visible, 0.0f);
  // Moves no further than needed. With 20 rows, 10 visible and a margin of 3, a caret on row 4 at
  // y = 5 scrolls up to 1; a caret on row 8 at y = 0 has its bottom at 9 and scrolls down to 12 -
  // 10 = 2.
  if (y > t) {
    y = std::min(t, limit);
  } else if (bottom + margin >= y + visible) {
    y = std::min(bottom + margin - visible, limit);
  }
}

void EditorElement::after_layout(kivoui::elements::AfterLayoutContext&, const AppContext&) {
  if (!layout_) return;
  {
    std::lock_guard guard(shared_->scroll.lock);
    float& x = shared_->scroll.horizontal;
    const float limit = x_offset_limit();
    // A NaN offset becomes the right-hand limit; it needs its own test because std::min would
    // return the NaN.
    x = std::isnan(x) ? limit : std::min(x, limit);
  }
  if (layout_->horizontal_autoscroll) autoscroll_horizontally();
}

// One cell more than the widest line leaves room for a caret after the last character.
float EditorElement::content_width() const { return layout_->widest_line + cell_width_; }

float EditorElement::x_offset_limit() const {
  // In cells: a widest line of 400 px, cells of 8 px and a view of 328 px give (408 - 328) / 8 =
  // 10.
  return std::max(0.0f, (content_width() - layout_->width) / cell_width_);
}

void EditorElement::autoscroll_horizontally() {
  const EditorElementLayout& layout = *layout_;
  float left = std::numeric_limits<float>::infinity();
  float right = 0;
  for (const auto& [tail, head] : layout.selections) {
    if (head.row >= layout.first_rows.size()) continue;
    const LaidOutRow& row = layout.rows[visual_row(head)];
    const std::uint32_t columns = row.columns();
    // Aims to show three columns on either side of each caret. The test before subtracting keeps
    // the unsigned column from wrapping below zero.
    left = std::min(left, row.x_of(std::max(row.start, head.column >= 3 ? head.column - 3 : 0)));
    right = std::max(right, row.x_of(std::min(columns, head.column + 3)) + cell_width_);
  }
  // Still infinite when no caret lies on a laid-out row, and then there is nothing to scroll to.
  if (!std::isfinite(left)) return;
  right = std::min(content_width(), right);
  std::lock_guard guard(shared_->scroll.lock);
  float& x = shared_->scroll.horizontal;
  // Carets too far apart to be shown together leave the scroll where it is.
  if (layout.width < right - left) return;
  if (left < x * cell_width_) {
    x = left / cell_width_;
  } else if (right > x * cell_width_ + layout.width) {
    // With 8 px columns, a view 80 px wide and a caret at column 12 of a longer line, right is 15
    // * 8 + 8 = 128, so x becomes (128 - 80) / 8 = 6.
    x = (right - layout.width) / cell_width_;
  }
}

std::optional<Vec2> EditorElement::size() const {
  if (!layout_) return std::nullopt;
  return Vec2{layout_->width, layout_->height};
}

Vec2 EditorElement::read_scroll() const {
  // Both offsets are read under one lock, so they belong to the same moment. The lock is released
  // on return; do not call this while holding it.
  std::lock_guard guard(shared_->scroll.lock);
  return {shared_->scroll.horizontal, shared_->scroll.vertical};
}

Vec2 EditorElement::scroll_limit() const {
  const float rows = static_cast<float>(layout_->rows.size());
  return {x_offset_limit(), std::max(0.0f, rows - layout_->height / line_height_)};
}

// ---- Paint ----

void EditorElement::paint(Vec2 origin, kivoui::elements::PaintContext& ctx, const AppContext&) {
  if (const auto pending = shared_->height.pending_until()) {
    const auto now = kivoui::monotonic_now();
    // A height change still waiting needs another frame to show, so one is asked for when it falls
    // due, or at once if that time has passed.
    ctx.repaint_after(*pending > now ? *pending - now : kivoui::Duration::zero());
  }
  if (!layout_) return;
  scene::Scene& scene = ctx.scene;
  // Remembered for dispatch_event, which ignores events until the element has been painted.
  origin_ = kivoui::elements::ElementOrigin{scene.current_z_index(), origin};
  const EditorElementLayout& layout = *layout_;
  const Vec2 scroll = read_scroll();
  const float lh = line_height_;
  const std::uint32_t first = saturate(std::floor(scroll.y));
  // The part of the first row that is scrolled away. At y = 2.25 with 20 px rows, painting starts
  // at row 2, moved up 5 px.
  const float y_offset = (scroll.y - std::trunc(scroll.y)) * lh;
  const Vec2 text_origin{std::ceil(origin.x - scroll.x * cell_width_), std::ceil(origin.y - y_offset)};
  // One past the last row to paint: a view 100 px high at y = 2.25 with 20 px rows gives ceil(145
  // / 20) = 8, so rows 2 to 7, or fewer if the text ends sooner.
  const std::uint32_t last_visible =
      std::min<std::uint32_t>(static_cast<std::uint32_t>(layout.rows.size()),
                              saturate(std::ceil((layout.height + scroll.y * lh) / lh)));
  const float cursor_height = std::min(line_height_ratio_, 1.2f) * font_size_;
  const float baseline = kivoui::fonts::Cache::baseline_offset(font_size_, line_height_ratio_, 0.8f);
  // Puts the caret's top 0.96 of a font size above the baseline, but not above the top of the row.
  const float cursor_top = std::max(0.0f, baseline - font_size_ * 1.2f * 0.8f);
  const auto row_y = [&](std::uint32_t row) { return text_origin.y + static_cast<float>(row - first) * lh; };

  // Clips what follows to the element, since partly scrolled rows reach past its edges. The layer
  // stays open until stop_layer, so do not return in between.
  scene.start_layer(scene::ClipBounds::bounded_within_current, Rect::from_origin_size(origin, {layout.width, layout.height}));

  const bool visual = vim_mode_ && vim::is_visual(*vim_mode_);
  const bool linewise = vim_mode_ == vim::VimMode::VisualLinewise;
  CursorList cursors;
  bool first_cursor = true;
  for (auto [tail, head] : layout.selections) {
    if (head.row >= layout.first_rows.size()) {
      logger()->warn("Attempting to access line {}, but there are fewer lines in the layout.", head.row);
      continue;
    }
    const std::uint32_t head_visual = visual_row(head);
    const LaidOutRow& head_row = layout.rows[head_visual];
    const float x = head_row.x_of(head.column);
    // The caret is as wide as the character under it. After the last character, or where two
    // columns share an x, this is zero and the default applies, 10 px at font size 15.
    float width = head.column + 1 <= head_row.columns() ? head_row.x_of(head.column + 1) - x : 0;
    if (!(width > 0)) width = font_size_ / 12 * kDefaultCursorWidthPer12Points;
    const Vec2 cursor_origin{text_origin.x + x, row_y(head_visual) + cursor_top};
    if (head_visual >= first && head_visual < last_visible) {
      const Rect rect = Rect::from_origin_size(cursor_origin, {width, cursor_height});
      // Saved for each cursor: the last one shown keeps the name.
      ctx.position_cache().save_position(cursor_position_name(view_id_), rect);
      if (first_cursor) {
        // Saved only while the first selection's caret is in view. When it is scrolled away,
        // caret_rect keeps its last value.
        ctx.position_cache().save_position(first_cursor_position_name(view_id_), rect);
        std::lock_guard guard(shared_->caret_lock);
        shared_->caret_rect = rect;
      }
    }
    first_cursor = false;
    if (show_cursor_) cursors.push({cursor_origin, width});

    // The head lies before the tail when selecting backwards, so the ends are put in order before
    // drawing.
    DisplayPoint start = std::min(tail, head);
    DisplayPoint end = std::max(tail, head);
    if (visual) {
      if (linewise) {
        start.column = 0;
        // A column past any row's end makes visual_row pick the last piece of the line and x_of
        // return that piece's width, so the whole line is covered.
        end.column = std::numeric_limits<std::uint32_t>::max();
      } else {
        // Includes the character under the end, so a visual selection that has not moved still
        // covers one character.
        end.column += 1;
      }
    }
    if (start == end) continue;
    const std::uint32_t start_row = visual_row(start);
    const std::uint32_t end_row = end.row < layout.first_rows.size() ? visual_row(end) : static_cast<std::uint32_t>(layout.rows.size() - 1);
    for (std::uint32_t row = std::max(start_row, first); row <= end_row && row < last_visible; ++row) {
      const LaidOutRow& laid = layout.rows[row];
      // Only the first and last rows are cut at a column; rows between are covered from 0 to their
      // full width. An empty row has no width and draws nothing.
      const float from = row == start_row ? laid.x_of(start.column) : 0;
      const float to = row == end_row ? laid.x_of(end.column) : laid.width();
      if (to <= from) continue;
      scene.draw_rect_without_hit_recording(Rect::from_origin_size({text_origin.x + from, row_y(row)}, {to - from, lh}))
          .with_background(style_.selection);
    }
  }

  CursorDisplayType shape = cursor_type_;
  if (vim_mode_) {
    // The Vim mode overrides the configured shape: a bar for insert, an underline for replace and
    // a block for the other modes.
    shape = *vim_mode_ == vim::VimMode::Insert    ? CursorDisplayType::Bar
            : *vim_mode_ == vim::VimMode::Replace ? CursorDisplayType::Underline
                                                  : CursorDisplayType::Block;
  }
  cursors.for_each([&](const CursorRecord& cursor) {
    if (shape == CursorDisplayType::Bar) {
      scene.draw_rect_without_hit_recording(Rect::from_origin_size(cursor.origin, {kBarWidth, cursor_height}))
          .with_background(style_.cursor)
          .with_corner_radius(scene::CornerRadius::percentage(50));
    } else if (shape == CursorDisplayType::Block) {
      scene.draw_rect_without_hit_recording(Rect::from_origin_size(cursor.origin, {cursor.width, cursor_height}))
          .with_background(style_.cursor);
    } else {
      // The underline is what remains of the caret below one font size. At font size 10 and line
      // height ratio 1.2 the caret is 12 px high, so the bar starts 10 px down and is 2 px thick.
      scene.draw_rect_without_hit_recording(
               Rect::from_origin_size(cursor.origin + Vec2{0, font_size_}, {cursor.width, cursor_height - font_size_}))
          .with_background(style_.cursor);
    }
  });

  const kivoui::Color text_color = text_enabled_ ? style_.text : style_.disabled_text;
  for (std::uint32_t row = first; row < last_visible; ++row) {
    const LaidOutRow& laid = layout.rows[row];
    // A line that was not wrapped can be painted whole; the loop below is for pieces.
    if (laid.start == 0 && laid.end == laid.columns() && laid.x_start == 0 && laid.width() == laid.line->width) {
      kivoui::elements::paint_line(scene, {text_origin.x, row_y(row)}, *laid.line, no_char_colors(), text_color);
      continue;
    }
    // A piece of a wrapped line: its own glyphs, moved to the row's start.
    const kivoui::text_layout::Line& line = *laid.line;
    // Glyph positions count from the start of the whole line, so the pen goes left by the piece's
    // start. For a piece starting at 320, a glyph at 328 lands 8 px into the row.
    const Vec2 pen{text_origin.x - laid.x_start,
                   row_y(row) + kivoui::fonts::Cache::baseline_offset(line.font_size, line.line_height_ratio, line.baseline_ratio)};
    for (const auto& run : line.runs) {
      // An explicit foreground colour comes first, then the syntax colour, then the editor's text
      // colour.
      const kivoui::Color color = run.styles.foreground_color.value_or(run.styles.syntax_color.value_or(text_color));
      const auto draw = [&](const kivoui::text_layout::Glyph& glyph) {
        scene.draw_glyph(pen + glyph.position_along_baseline, glyph.id, run.font_id, line.font_size, color);
      };
      const auto& glyphs = run.glyphs;
      if (!glyphs.empty() && glyphs.front().index <= glyphs.back().index) {
        // A left-to-right run has its glyphs in character order, so the row's lie together: a
        // long wrapped line is not walked whole for each of its rows.
        auto glyph = std::partition_point(glyphs.begin(), glyphs.end(),
                                          [&](const auto& g) { return g.index < laid.start; });
        for (; glyph != glyphs.end() && glyph->index < laid.end; ++glyph) draw(*glyph);
        continue;
      }
      // Glyphs of a right-to-left run lie in descending order, where the binary search would not
      // work, so each one is tested.
      for (const auto& glyph : glyphs) {
        if (glyph.index >= laid.start && glyph.index < laid.end) draw(glyph);
      }
    }
  }
  // The placeholder from row 0; the suggestion after the last row's text, then on rows of its own.
  const auto anchor_row = layout.extra_is_suggestion ? static_cast<std::uint32_t>(layout.rows.size() - 1) : 0u;
  for (std::size_t i = 0; i < layout.extra_lines.size(); ++i) {
    const auto row = anchor_row + static_cast<std::uint32_t>(i);
    if (row < first || row > last_visible) continue;
    const float x = layout.extra_is_suggestion && i == 0 ? layout.rows.back().width() : 0;
    kivoui::elements::paint_line(scene, {text_origin.x + x, row_y(row)}, *layout.extra_lines[i], no_char_colors(),
                                 style_.hint_text);
  }
  // Anchors on rows shown this frame, where those rows are painted; the others are gone with
  // the next frame, so no popup points at a row scrolled away.
  if (named_anchors_) {
    for (const auto& [name, point] : *named_anchors_) {
      const std::uint32_t row = visual_row(point);
      if (row < first || row >= last_visible) continue;
      const LaidOutRow& laid = layout.rows[row];
      // An anchor past the last display row goes to the end of the last visual row, which is also
      // the row visual_row returns for it.
      const std::uint32_t column = point.row < layout.first_rows.size() ? std::min(point.column, laid.end) : laid.end;
      const Vec2 at{text_origin.x + laid.x_of(std::max(column, laid.start)), row_y(row) + cursor_top};
      ctx.position_cache().save_transient_position(named_anchor_position_name(view_id_, name),
                                                   Rect::from_origin_size(at, {3, cursor_height}));
    }
  }
  // Closes the clipping layer opened before the selections were drawn.
  scene.stop_layer();
}

// ---- Events ----

EditorPosition EditorElement::point_for_position(Vec2 position, Vec2 scroll) const {
  // Maps a window position to a display row and column. The scroll is passed in because a drag
  // asks about the offset it is about to set, not the stored one.
  const EditorElementLayout& layout = *layout_;
  const Vec2 local = position - origin_->position;
  const float y = std::clamp(local.y, 0.0f, layout.height);
  const auto last_row = static_cast<std::uint32_t>(layout.rows.size() - 1);
  // At scroll row 2 with 20 px rows, y = 50 gives 2 + 2.5 = 4.5, so row 4. The clamped y makes a
  // drag above or below the element act on its edge; the result can still lie past the last row
  // and is limited next.
  const std::uint32_t computed = saturate(scroll.y + y / line_height_);
  const std::uint32_t row = std::min(computed, last_row);
  const float x = local.x + scroll.x * cell_width_;
  const LaidOutRow& laid = layout.rows[row];
  const std::uint32_t end = laid.columns();
  EditorPosition out;
  // The result names the display row, not the piece of it, since the pieces of a wrapped line
  // share one run of columns.
  out.point.row = laid.display_row;
  if (x < 0) {
    out.point.column = laid.start;
    out.clamped = true;
  } else if (x >= laid.width()) {
    out.point.column = end;
    out.clamped = true;
  } else {
    out.point.column = laid.column_at(x);
    // Below the last row the column still follows x, but the point is marked clamped because no
    // text is there.
    out.clamped = computed > last_row;
  }
  out.inside_row = out.point.column != end;
  return out;
}

std::uint32_t EditorElement::visual_row(DisplayPoint point) const {
  const EditorElementLayout& layout = *layout_;
  if (point.row >= layout.first_rows.size()) return static_cast<std::uint32_t>(layout.rows.size() - 1);
  // With pieces [0,4) and [4,8), column 4 stays on the first and column 5 goes to the second. The
  // walk also stops at the last piece, so a column past the end lands there.
  std::uint32_t row = layout.first_rows[point.row];
  // The first piece whose end is at or past the column: a caret at a wrap shows at its end.
  while (row + 1 < layout.rows.size() && layout.rows[row + 1].display_row == point.row &&
         layout.rows[row].end < point.column) {
    ++row;
  }
  return row;
}

Vec2 EditorElement::drag_scroll(Vec2 p) const {
  const Rect b = Rect::from_origin_size(origin_->position, {layout_->width, layout_->height});
  const Vec2 scroll = read_scroll();
  const float lh = line_height_;
  // The scrolling band is one line high but at most a third of the element, so the top and bottom
  // bands cannot overlap in a small view.
  const float mv = std::isnan(lh) ? b.height() / 3 : std::min(lh, b.height() / 3);
  float dy = 0;
  if (p.y < b.min.y + mv) dy = -std::pow(b.min.y + mv - p.y, 1.5f) / 100;
  // Speed grows with depth into the band. With 20 px lines, a pointer 5 px below the edge is 25 px
  // deep, and 25^1.5 / 100 = 1.25 rows.
  if (p.y > b.max.y - mv) dy = std::pow(p.y - (b.max.y - mv), 1.5f) / 100;
  const float mh = std::isnan(lh) ? b.width() / 3 : std::min(lh, b.width() / 3);
  float dx = 0;
  if (p.x < b.min.x + mh) dx = -std::pow(b.min.x + mh - p.x, 1.2f) / 300;
  if (p.x > b.max.x - mh) dx = std::pow(p.x - (b.max.x - mh), 1.2f) / 300;
  const Vec2 limit = scroll_limit();
  // Only computes the new offset; the caller sends it along with the selection action.
  return {std::clamp(scroll.x + dx, 0.0f, limit.x), std::clamp(scroll.y + dy, 0.0f, limit.y)};
}

bool EditorElement::hover(Vec2 position, kivoui::elements::EventContext& ctx, const AppContext& app) {
  using Kind = EditorViewAction::Kind;
  constexpr float tremor = 3;
  const Rect bounds = Rect::from_origin_size(origin_->position, {layout_->width, layout_->height});
  // Held for the whole call, while read_scroll below also takes the scroll lock. Code that holds
  // the scroll lock must therefore not wait for this one, or the two could deadlock.
  std::lock_guard guard(shared_->hover_lock);
  EditorShared::Hover& hover = shared_->hover;
  const auto restart = [&] {
    auto [timer, deadline] = ctx.notify_after(EditorView::hover_delay);
    hover.timer = timer;
    hover.deadline = deadline;
    // Only a restart sets this position, so movement is measured from where the wait began and a
    // slow drift adds up until it passes the tremor.
    hover.last_position = position;
    hover.shown = false;
    hover.reset = false;
  };
  const auto hide = [&] {
    if (hover.shown) ctx.dispatch_typed_action(EditorViewAction(Kind::HideXRay));
    ctx.cancel_timer(hover.timer);
  };
  const float moved = std::hypot(position.x - hover.last_position.x, position.y - hover.last_position.y);
  // After a reset, small movements are ignored until the pointer has really moved; then the wait
  // begins afresh.
  if (hover.deadline && hover.reset) {
    if (moved < tremor) return false;
    hide();
    restart();
    return false;
  }
  if (!bounds.contains(position)) {
    if (hover.deadline) {
      // Leaving the element hides what was shown and drops the deadline, so the next move inside
      // starts a new wait.
      hide();
      hover.deadline.reset();
    }
    return false;
  }
  if (!hover.deadline) {
    restart();
    return false;
  }
  const EditorPosition point = point_for_position(position, read_scroll());
  bool over = false;
  if (!point.clamped && shared_->xray_range) {
    const EditorModel& model = app.read_model(model_);
    const auto offset =
        model.active_display_map(app).to_buffer_offset(model.active_buffer(app), point.point).value_or(0);
    // The range is half-open, and a clamped point, which lies on no text, does not count as over
    // it.
    over = offset >= shared_->xray_range->start && offset < shared_->xray_range->end;
  }
  if (hover.shown) {
    // What is shown stays while the pointer keeps still or remains over the range; otherwise it is
    // hidden and the wait starts again.
    if (moved >= tremor && !over) {
      hide();
      restart();
    }
    return false;
  }
  if (moved >= tremor) {
    restart();
    return false;
  }
  // Reached only if the pointer has stayed within the tremor since the wait began. Marking it
  // shown keeps later moves from sending the action again.
  if (kivoui::monotonic_now() >= *hover.deadline && !point.clamped) {
    ctx.dispatch_typed_action(EditorViewAction::at(Kind::TryToShowXRay, point));
    ctx.cancel_timer(hover.timer);
    hover.shown = true;
    return true;
  }
  return false;
}

bool EditorElement::dispatch_event(const event::Event& e, kivoui::elements::EventContext& ctx, const AppContext& app) {
  // The origin comes from paint and the size from layout; without both, positions cannot be
  // mapped.
  if (!origin_ || !layout_) return false;
  using Kind = EditorViewAction::Kind;
  const Rect bounds = Rect::from_origin_size(origin_->position, {layout_->width, layout_->height});
  // Ignores mouse events over something drawn above. Moves, drags and releases pass, so that a
  // selection can go on and end over another element and hovering can notice that the pointer
  // left.
  if (auto position = event::mouse_position(e); position && !std::holds_alternative<event::MouseMoved>(e) &&
                                                 !std::holds_alternative<event::LeftMouseUp>(e) &&
                                                 !std::holds_alternative<event::LeftMouseDragged>(e) &&
                                                 ctx.is_covered(origin_->z_index, *position)) {
    return false;
  }
  const bool focused = shared_->focused;
  const auto inside = [&](Vec2 p) { return bounds.contains(p); };

  if (const auto* key = std::get_if<event::KeyDown>(&e)) {
    if (focused && (key->keystroke.ctrl || key->keystroke.cmd)) {
      EditorViewAction action(Kind::UnhandledModifierKey);
      action.keystroke = key->keystroke;
      ctx.dispatch_typed_action(std::move(action));
    }
    // Returns false even after sending the action, so the key is not claimed here.
    return false;
  }
  if (const auto* wheel = std::get_if<event::ScrollWheel>(&e)) {
    if (wheel->modifiers.cmd || !inside(wheel->position)) return false;
    const Vec2 scroll = read_scroll();
    // Precise deltas are pixels and are converted: 30 px over 20 px rows moves 1.5 rows. Other
    // deltas already count cells and rows.
    Vec2 next = wheel->precise ? Vec2{(scroll.x * cell_width_ - wheel->delta.x) / cell_width_,
                                      (scroll.y * line_height_ - wheel->delta.y) / line_height_}
                               : Vec2{scroll.x - wheel->delta.x, scroll.y - wheel->delta.y};
    const Vec2 limit = scroll_limit();
    next = {std::clamp(next.x, 0.0f, limit.x), std::clamp(next.y, 0.0f, limit.y)};
    // At the limit nothing changes and the event is left unhandled.
    if (next == scroll) return false;
    ctx.dispatch_typed_action(EditorViewAction::scroll_to(next));
    return true;
  }
  if (const auto* down = std::get_if<event::LeftMouseDown>(&e)) {
    if (!mouse_selectable_ || !inside(down->position)) return false;
    const EditorPosition point = point_for_position(down->position, read_scroll());
    if (down->click_count == 1) {
      ctx.dispatch_typed_action(EditorViewAction(Kind::Focus));
      ctx.dispatch_typed_action(EditorViewAction(Kind::ClearParentSelections));
      // Such a click gives focus and clears the parent's selections, but does not move the caret.
      if (down->is_first_mouse) return true;
      if (down->modifiers.shift) {
        ctx.dispatch_typed_action(
            EditorViewAction::select(EditorViewAction::SelectPhase::Extend, point, drag_scroll(down->position)));
      } else {
        ctx.dispatch_typed_action(
            EditorViewAction::select(EditorViewAction::SelectPhase::Begin, point, {}, down->modifiers.alt));
      }
    } else if (down->click_count == 2) {
      ctx.dispatch_typed_action(EditorViewAction::at(Kind::SelectWord, point));
    } else if (down->click_count == 3) {
      ctx.dispatch_typed_action(EditorViewAction::at(Kind::SelectLine, point));
    }
    // A fourth click and beyond is taken without any action.
    return true;
  }
  if (std::holds_alternative<event::LeftMouseUp>(e)) {
    if (!shared_->selecting) return false;
    ctx.dispatch_typed_action(EditorViewAction::select(EditorViewAction::SelectPhase::End));
    return true;
  }
  if (const auto* drag = std::get_if<event::LeftMouseDragged>(&e)) {
    if (!shared_->selecting) return false;
    // Past the edges the selection keeps growing and the text scrolls under it.
    const Vec2 scroll = drag_scroll(drag->position);
    // Point and scroll come from the same new offset, so the selection ends at the text that will
    // be under the pointer after scrolling.
    ctx.dispatch_typed_action(EditorViewAction::select(EditorViewAction::SelectPhase::Update,
                                                       point_for_position(drag->position, scroll), scroll));
    return true;
  }
  if (const auto* middle = std::get_if<event::MiddleMouseDown>(&e)) {
    if (!inside(middle->position)) return false;
    ctx.dispatch_typed_action(EditorViewAction(Kind::MiddleClickPaste));
    return true;
  }
  if (const auto* moved = std::get_if<event::MouseMoved>(&e)) return hover(moved->position, ctx, app);
  if (const auto* typed = std::get_if<event::TypedCharacters>(&e)) {
    // When the host delivers typed text itself, taking it here as well would insert it twice.
    if (!focused || host_types_) return false;
    ctx.dispatch_typed_action(EditorViewAction::with_text(vim_mode_ ? Kind::VimUserInsert : Kind::UserInsert, typed->chars));
    return true;
  }
  if (const auto* files = std::get_if<event::DragAndDropFiles>(&e)) {
    if (!focused || !inside(files->location)) return false;
    EditorViewAction action(Kind::InsertPaths);
    action.paths = files->paths;
    ctx.dispatch_typed_action(std::move(action));
    return true;
  }
  if (const auto* marked = std::get_if<event::SetMarkedText>(&e)) {
    if (!focused) return false;
    ctx.dispatch_typed_action(EditorViewAction::with_text(Kind::SetMarkedText, marked->marked_text));
    return true;
  }
  if (std::holds_alternative<event::ClearMarkedText>(e)) {
    if (!focused) return false;
    ctx.dispatch_typed_action(EditorViewAction(Kind::ClearMarkedText));
    return true;
  }
  return false;
}

}  // namespace kivo::editor::view
