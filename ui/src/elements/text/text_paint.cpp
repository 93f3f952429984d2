// Glyphs and run decorations of one laid-out line.
#include <algorithm>

#include "elements/text/text.h"
#include "fonts/cache.h"
#include "text_layout/text_layout.h"

namespace kivoui::elements {

namespace {

constexpr float fade_length = 25;  // points of fade at a cut end of a line

// An explicit foreground wins over the syntax colour, which wins over the default.
Color text_color(const text_layout::TextStyle& style, Color default_color) {
  return style.foreground_color ? *style.foreground_color : style.syntax_color ? *style.syntax_color : default_color;
}

// `pen` is the run's first glyph on the baseline.
void paint_decorations(scene::Scene& scene, Vec2 pen, const text_layout::Run& run, const text_layout::Line& line,
                       Color default_color) {
  const auto& style = run.styles;
  const float f = line.font_size;
  const float w = run.width;
  if (style.border || style.background_color) {
    float p = style.border ? f / 10 : 0;
    // The override is a percentage, so 150 becomes a ratio of 1.5. It counts only together with a
    // border; a plain background uses the line's own ratio.
    float ratio = style.border && style.border->line_height_ratio_override
                      ? *style.border->line_height_ratio_override / 100.0f
                      : line.line_height_ratio;
    // Computed afresh from the chosen ratio, because an override changes how far the top of the
    // box lies above the baseline.
    float b = fonts::Cache::baseline_offset(f, ratio, line.baseline_ratio);
    Rect box = Rect::from_origin_size(pen - Vec2{2 * p, b + 2 * p}, {w + 2 * p, f * ratio + 2 * p});
    scene::SceneRect& rect = scene.draw_rect_with_hit_recording(box);
    if (style.border) {
      rect.with_corner_radius(scene::CornerRadius::points(style.border->radius));
      rect.with_border(scene::Border::all(style.border->width, style.border->color));
    }
    if (style.background_color) rect.with_background(*style.background_color);
  }
  if (style.error_underline_color) {
    scene::Border underline{*style.error_underline_color, 2, {4, 3, scene::DashMode::exact_gap}, false, false, true, false};
    scene.draw_rect_without_hit_recording(Rect::from_origin_size(pen, {w, 2 * f / 13 + 2})).with_border(underline);
  }
  if (style.show_strikethrough) {
    // Raised above the baseline by the font size over 2.5, so 8 points at size 20, and drawn in
    // the run's own text colour.
    scene.draw_rect_without_hit_recording(Rect::from_origin_size(pen - Vec2{0, f / 2.5f}, {w, 2}))
        .with_background(text_color(style, default_color));
  }
  if (style.underline_color) {
    // At size 13 the line starts 2 points below the baseline and is 2 thick, ending 4 below, the
    // same depth as the error underline's box.
    scene.draw_rect_without_hit_recording(Rect::from_origin_size(pen + Vec2{0, 2 * f / 13}, {w, 2}))
        .with_background(*style.underline_color);
  }
}

}  // namespace

void paint_line(scene::Scene& scene, Vec2 origin, const text_layout::Line& line,
                const std::unordered_map<std::size_t, Color>& char_colors, Color default_color) {
  std::optional<scene::HorizontalFade> fade;
  if (line.clipped) {
    const bool cut_at_end = *line.clipped != text_layout::clip_at_start;
    if (cut_at_end) {
      // With the line at x = 10 and 200 wide, the fade runs from 185 to 210.
      fade = scene::HorizontalFade{std::max(origin.x + line.width - fade_length, 0.0f), origin.x + line.width};
    } else {
      // A start cut runs the other way: for the same line, from 35 back to 10. A line shorter than
      // the fade length fades over its whole width.
      fade = scene::HorizontalFade{origin.x + std::min(line.width, fade_length), origin.x};
    }
  }
  // `origin` is the line's top, while glyph positions are relative to the baseline, so the shift
  // is worked out once for all runs.
  const Vec2 baseline =
      origin + Vec2{0, fonts::Cache::baseline_offset(line.font_size, line.line_height_ratio, line.baseline_ratio)};
  for (const auto& run : line.runs) {
    const Color run_color = text_color(run.styles, default_color);
    for (const auto& glyph : run.glyphs) {
      // Leaves the whole function, so the current run's decorations and all later runs are left
      // out too.
      if (glyph.position_along_baseline.x > line.width) return;
      // Looked up by character index in the whole text; a match overrides the colour from the
      // run's style.
      auto special = char_colors.find(glyph.index);
      Color color = special != char_colors.end() ? special->second : run_color;
      scene::Glyph& g = scene.draw_glyph(baseline + glyph.position_along_baseline, glyph.id, run.font_id, line.font_size, color);
      // Set on glyphs only, and empty for a line that is not clipped; decorations get no fade.
      g.fade = fade;
    }
    // Decorations start at the run's first glyph, so a run without glyphs has no place to draw
    // them and is skipped.
    if (!run.glyphs.empty()) paint_decorations(scene, baseline + run.glyphs.front().position_along_baseline, run, line, default_color);
  }
}

}  // namespace kivoui::elements
