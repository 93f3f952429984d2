/*
 * Turns a string with highlights into laid-out lines and draws their glyphs. `style_runs` cuts the
 * text into runs of equal style, `layout` hands them to the text layout service and keeps the
 * resulting lines, and `paint` draws those lines one below the other through `paint_line`. Paint
 * uses the stored lines as they are, so layout must come first and must run again after the text
 * or its style changes. `paint_line` takes all it needs as arguments and can draw a line without a
 * `Text`.
 */
#include "elements/text.h"

#include "core/app_context.h"
#include "fatal.h"
#include "presenter/contexts.h"

namespace kivoui::elements {

namespace {

constexpr float fade_length = 25;  // points of fade at a cut end of a line

// Counts UTF-8 code points by skipping continuation bytes, those of the form 10xxxxxx; "é" takes
// two bytes and counts once.
std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The distance from a line's top to its baseline.
float baseline_offset(const text_layout::Line& line) {
  return line.font_size * line.line_height_ratio * line.baseline_ratio;
}

}  // namespace

// The runs cover the text without gaps, each end exclusive: five characters with a highlight on 1
// and 2 give 0-1, 1-3 and 3-5. Where highlights overlap the one added last wins, indices past the
// end are ignored, and an empty text gives no runs.
std::vector<text_layout::StyleRun> Text::style_runs() const {
  std::size_t n = char_count(text_);
  // -1: default style; otherwise the index of the highlight that covers the character.
  std::vector<int> owner(n, -1);
  for (std::size_t h = 0; h < highlights_.size(); ++h)
    for (std::size_t i : highlights_[h].char_indices)
      if (i < n) owner[i] = static_cast<int>(h);
  std::vector<text_layout::StyleRun> runs;
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i;
    while (j < n && owner[j] == owner[i]) ++j;
    text_layout::StyleRun run;
    run.start = i;
    run.end = j;
    run.family = family_;
    if (owner[i] >= 0) {
      run.style = highlights_[owner[i]].style;
      run.properties = highlights_[owner[i]].properties;
    } else {
      run.properties = properties_;
    }
    runs.push_back(std::move(run));
    i = j;
  }
  return runs;
}

Vec2 Text::layout(const SizeConstraint& c, LayoutContext&, const AppContext& app) {
  text_layout::TextLayout* layout = app.text_layout();
  if (!layout) kivo::fatal("text layout should be available to lay out text");
  text_layout::LineStyle style{font_size_, line_height_ratio_, 0.8f};
  auto runs = style_runs();
  auto stripped = text_layout::strip_leading_bom(text_, runs);
  // Dropping a leading byte order mark moves the characters, so the shifted runs replace the
  // original ones when present. `used` only views them; `runs` and `stripped` must stay alive
  // until the layout call is done.
  std::span<const text_layout::StyleRun> used = stripped.shifted_runs ? *stripped.shifted_runs : runs;
  lines_.clear();
  if (soft_wrap_) {
    lines_ = layout->layout_text(stripped.text, style, used, c.max.x, c.max.y, 0, std::nullopt).lines;
  } else {
    lines_.push_back(layout->layout_line(stripped.text, style, used, c.max.x, clip_));
  }
  float width = 0;
  for (const auto& line : lines_) width = std::max(width, line.width);
  // Empty text still takes the height of one line. Two lines at size 10 and ratio 1.2 are 24 high,
  // and the incoming minimum can enlarge either dimension.
  Vec2 size{std::min(width, c.max.x), line_height() * static_cast<float>(std::max<std::size_t>(lines_.size(), 1))};
  size_ = size.max(c.min);
  return *size_;
}

void Text::paint(Vec2 origin, PaintContext& ctx, const AppContext&) {
  record_origin(ctx.scene, origin);
  if (!size_) kivo::fatal("size must be set before paint");
  Vec2 at = origin;
  for (const auto& line : lines_) {
    paint_line(ctx.scene, at, line, char_colors_, color_);
    at.y += line_height();
  }
}

void paint_line(scene::Scene& scene, Vec2 origin, const text_layout::Line& line,
                const std::unordered_map<std::size_t, Color>& char_colors, Color default_color) {
  std::optional<scene::HorizontalFade> fade;
  if (line.clipped) {
    bool cut_at_end = *line.clipped != 1;  // 1: cut at its start
    if (cut_at_end) {
      // The second coordinate is the cut edge. For a line of width 100 at x = 10, a cut end fades
      // from 85 to 110 and a cut start from 35 back to 10.
      fade = scene::HorizontalFade{std::max(origin.x + line.width - fade_length, 0.0f), origin.x + line.width};
    } else {
      fade = scene::HorizontalFade{origin.x + std::min(line.width, fade_length), origin.x};
    }
  }
  Vec2 baseline = origin + Vec2{0, baseline_offset(line)};
  for (const auto& run : line.runs) {
    Color run_color = run.styles.foreground_color ? *run.styles.foreground_color
                      : run.styles.syntax_color   ? *run.styles.syntax_color
                                                  : default_color;
    for (const auto& glyph : run.glyphs) {
      // Leaves the whole function, not just this run, so it relies on the runs and their glyphs
      // being in left-to-right order.
      if (glyph.position_along_baseline.x > line.width) return;
      auto special = char_colors.find(glyph.index);
      // A colour set for the single character overrides the run's, which was chosen as foreground
      // first, then syntax colour, then the default.
      Color color = special != char_colors.end() ? special->second : run_color;
      scene::Glyph& g = scene.draw_glyph(baseline + glyph.position_along_baseline, glyph.id, run.font_id, line.font_size, color);
      g.fade = fade;
    }
  }
}

}  // namespace kivoui::elements
