/*
 * Lays out a string through the context's layout cache, paints the result and passes mouse events
 * to handlers on character ranges. Layout comes first: it keeps either one line or a wrapped
 * frame, plus the element's size, and painting without a size stops the program. Painting, hit
 * tests and selection all read that stored layout through the same line view. Events are ignored
 * until both an origin and a size are known.
 */
#include "elements/text/text.h"

#include <algorithm>
#include <cmath>

#include "core/app_context.h"
#include "fatal.h"
#include "presenter/contexts.h"

namespace kivoui::elements {

namespace {

// A height may exceed the limit by this much and still count as fitting, which absorbs float
// rounding.
constexpr float fit_tolerance = 0.001f;

}  // namespace

// Gives one view over both layout forms. The span points into the layout held by `layout_`, so it
// must not be kept past the next `layout` call.
std::span<const text_layout::Line> Text::lines() const {
  if (auto* line = std::get_if<presenter::SharedLine>(&layout_)) return {line->get(), 1};
  if (auto* frame = std::get_if<presenter::SharedFrame>(&layout_)) return (*frame)->lines;
  return {};
}

// Cuts each highlight into stretches of consecutive indices and fills the space between them with
// default runs. For 10 characters with 2, 3 and 6 highlighted, the runs are 0-2, 2-4, 4-6, 6-7 and
// 7-10, ends exclusive. Highlights must come in ascending order without overlap, as
// `merge_highlights` returns them; nothing is sorted here.
std::vector<text_layout::StyleRun> Text::style_runs() const {
  const std::size_t n = text::char_count(text_);
  std::vector<text_layout::StyleRun> runs;
  std::size_t previous_end = 0;
  auto push = [&](std::size_t start, std::size_t end, const TextHighlight* h) {
    text_layout::StyleRun run;
    run.start = start;
    run.end = end;
    run.family = family_;
    if (h) {
      // A highlight without a style keeps the run's default style, but its font properties still
      // replace the element's own.
      if (h->style) run.style = *h->style;
      run.properties = h->properties;
    } else {
      run.properties = properties_;
    }
    runs.push_back(std::move(run));
  };
  for (const TextHighlight& h : highlights_) {
    const auto& indices = h.char_indices;
    for (std::size_t i = 0; i < indices.size();) {
      std::size_t j = i + 1;
      while (j < indices.size() && indices[j] == indices[j - 1] + 1) ++j;
      std::size_t start = indices[i];
      std::size_t end = indices[j - 1] + 1;
      push(previous_end, std::max(previous_end, start), nullptr);  // the gap, even when empty
      push(start, end, &h);
      previous_end = end;
      i = j;
    }
  }
  if (previous_end < n) push(previous_end, n, nullptr);
  return runs;
}

std::vector<TextHighlight> Text::merge_highlights(std::vector<TextHighlight> highlights) {
  if (highlights.empty()) return {};
  for (const auto& h : highlights)
    if (h.char_indices.empty()) kivo::fatal("Expected non-empty range");
  // The stable sort keeps highlights with the same first index in the order given, which decides
  // whose style the joined group keeps.
  std::stable_sort(highlights.begin(), highlights.end(),
                   [](const TextHighlight& a, const TextHighlight& b) { return a.char_indices[0] < b.char_indices[0]; });
  std::vector<TextHighlight> merged;
  TextHighlight group = std::move(highlights[0]);
  for (std::size_t k = 1; k < highlights.size(); ++k) {
    TextHighlight& next = highlights[k];
    std::size_t last = group.char_indices.back();
    // A highlight ending at 4 joins one starting at 5, since 5 is not above 4 + 1; one starting at
    // 6 begins a new group.
    if (next.char_indices.front() > last + 1) {
      merged.push_back(std::move(group));
      group = std::move(next);
      continue;
    }
    // Starting after the group's last index keeps shared characters from being added twice; a
    // highlight that ends inside the group adds nothing.
    for (std::size_t i = last + 1; i <= next.char_indices.back(); ++i) group.char_indices.push_back(i);
  }
  merged.push_back(std::move(group));
  return merged;
}

Vec2 Text::layout(const SizeConstraint& c, LayoutContext& ctx, const AppContext& app) {
  text_layout::TextLayout* engine = app.text_layout();
  if (!engine) kivo::fatal("text layout should be available to lay out text");
  presenter::TextLayoutCache& cache = ctx.text_layouts();
  const auto runs = style_runs();
  text_layout::LineStyle style{font_size_, line_height_ratio_, 0.8f};
  // The earlier result is dropped first, so text that no longer fits leaves no stale lines to
  // paint or hit-test.
  layout_ = std::monostate{};
  float width = 0;
  float height = 0;
  if (soft_wrap_) {
    auto frame = cache.layout_text(*engine, text_, style, runs, c.max.x, c.max.y, 0, std::nullopt);
    for (const auto& line : frame->lines) height += text::line_height(line);
    width = frame->max_width;
    layout_ = std::move(frame);
  } else {
    auto line = cache.layout_line(*engine, text_, style, runs, c.max.x, clip_);
    height = text::line_height(*line);
    if (height - c.max.y > fit_tolerance) {
      presenter::SharedLine fitted;
      // Tries sizes upward from the minimum in steps of 1 and keeps the last that fits: with a
      // minimum of 10 and a size of 14 it tries 10, 11, 12 and 13, stopping at the first too tall.
      // Without a minimum the loop does not run, `fitted` stays null and the text gets no layout.
      for (float s = minimum_font_size_.value_or(font_size_); s < font_size_; s += 1) {
        auto smaller = cache.layout_line(*engine, text_, {s, line_height_ratio_, 0.8f}, runs, c.max.x, clip_);
        if (text::line_height(*smaller) - c.max.y > fit_tolerance) break;
        fitted = std::move(smaller);
      }
      line = std::move(fitted);
    }
    if (line) {
      width = line->width;
      height = text::line_height(*line);
      layout_ = std::move(line);
    } else {
      height = 0;
    }
  }
  if (std::holds_alternative<std::monostate>(layout_)) width = 0;
  // Characters no loaded font has: the font cache fetches a fallback family and lays this out again.
  for (const auto& line : lines())
    for (char32_t ch : line.chars_with_missing_glyphs) app.font_cache().record_pending_fallback(ch, fonts::PendingTextLayout{text_, runs});
  // The upper bound is applied last, so it wins over the lower one. With bounds of 50 and 200, a
  // width of 30 gives 50 and one of 300 gives 200; a NaN width counts as the lower bound.
  float w = std::min(c.max.x, std::max(c.min.x, std::isnan(width) ? c.min.x : width));
  if (std::isnan(w)) w = c.max.x;
  size_ = Vec2{w, height};
  return *size_;
}

void Text::paint(Vec2 origin, PaintContext& ctx, const AppContext&) {
  record_origin(ctx.scene, origin);
  if (!size_) kivo::fatal("size must be set before paint");
  const text::LaidOutText laid = laid_out();
  for (const SavedCharPosition& saved : saved_positions_) {
    // Characters without a line or an x are skipped. The others are saved as a box reaching to the
    // next character's start, or to the line's end after the last one.
    auto line = laid.line_of(saved.index, false);
    if (!line) continue;
    auto x = laid.x_of(*line, saved.index);
    if (!x) continue;
    float next = laid.x_or_end(*line, saved.index + 1);
    const auto& l = laid.lines()[*line];
    ctx.position_cache().save_position(
        saved.position_id,
        Rect::from_origin_size(origin + Vec2{*x, laid.line_top(*line)}, {next - *x, text::line_height(l)}));
  }
  if (auto* line = std::get_if<presenter::SharedLine>(&layout_)) {
    paint_line(ctx.scene, origin, **line, char_colors_, color_);
  } else if (auto* frame = std::get_if<presenter::SharedFrame>(&layout_)) {
    float y = origin.y;
    for (const auto& l : (*frame)->lines) {
      float shift = 0;
      // The spare width is shared out by alignment: for a line of 60 in a frame 100 wide, 1 shifts
      // by 20 and 2 by 40. Text with per-character colours is painted unshifted.
      if (char_colors_.empty()) {
        float spare = (*frame)->max_width - l.width;
        shift = (*frame)->alignment == 1 ? spare / 2 : (*frame)->alignment == 2 ? spare : 0;
      }
      paint_line(ctx.scene, {origin.x + shift, y}, l, char_colors_, color_);
      y += text::line_height(l);
    }
  }
  if (selectable_ && ctx.current_selection) {
    for (const Rect& r : selection_rects(*ctx.current_selection))
      ctx.scene.draw_rect_without_hit_recording(r).with_background(selection_color_);
  }
}

// Gives false on every path, even after a handler has run.
bool Text::dispatch_event(const Event& event, EventContext& ctx, const AppContext& app) {
  if (!origin_ || !size_) return false;
  auto position = event::mouse_position(event);
  // A move under a higher layer still reaches the hover handling, which then un-hovers.
  const bool moved = std::holds_alternative<event::MouseMoved>(event);
  if (position && !moved && ctx.is_covered(origin_->z_index, *position)) return false;
  if (auto* down = std::get_if<event::LeftMouseDown>(&event)) {
    // Only the first press of a click series runs handlers, so a double click does not fire them
    // twice.
    if (down->click_count != 1) return false;
    auto index = laid_out().char_at(down->position - origin_->position);
    if (!index) return false;
    // Overlapping ranges each get the click, in the order they were added.
    for (const ClickableRange& range : click_ranges_)
      if (range.start <= *index && *index < range.end) range.handler(down->modifiers, ctx, app);
  } else if (std::holds_alternative<event::MouseMoved>(event) || std::holds_alternative<event::LeftMouseDragged>(event)) {
    // A drag updates hover too, but unlike a plain move it has already been dropped above when a
    // higher layer covers the point.
    update_hover(*position, ctx, app);
  }
  return false;
}

void Text::update_hover(Vec2 position, EventContext& ctx, const AppContext& app) {
  if (!z_index()) kivo::fatal("z index should be set before dispatching");
  auto index = laid_out().char_at(position - origin_->position);
  bool covered = ctx.is_covered(*z_index(), position);
  for (HoverableRange& range : hover_ranges_) {
    bool hovered = index && !covered && range.start <= *index && *index < range.end;
    // Stores the new state and reports whether it flipped, so handlers run on entering and leaving
    // a range, not on each move within it. They are called after `with` returns, not from inside
    // it.
    bool changed = range.mouse_state.with([&](MouseState& s) {
      if (s.is_hovered == hovered) return false;
      s.is_hovered = hovered;
      return true;
    });
    if (!changed) continue;
    range.handler(hovered, ctx, app);
    // A range without a cursor shape leaves the cursor alone on both entering and leaving.
    if (!range.cursor) continue;
    if (hovered) {
      ctx.set_cursor(*range.cursor, *z_index());
    } else {
      ctx.reset_cursor_if_unset();
    }
  }
}

void Text::replace_text_range(std::size_t start, std::size_t end, std::string_view replacement) {
  // The end of the text is a boundary, as is any byte that does not continue a character: in "aé",
  // 0, 1 and 3 qualify and 2 does not.
  auto on_boundary = [&](std::size_t byte) {
    return byte == text_.size() || (byte < text_.size() && (static_cast<unsigned char>(text_[byte]) & 0xc0) != 0x80);
  };
  if (start > end || !on_boundary(start) || !on_boundary(end)) {
    kivo::fatal("byte range " + std::to_string(start) + ".." + std::to_string(end) + " is not on character boundaries");
  }
  // Equal offsets insert and an empty replacement deletes. Only the string changes: highlight,
  // click and hover indices and the stored layout stay as they were.
  text_.replace(start, end - start, replacement);
}

}  // namespace kivoui::elements
