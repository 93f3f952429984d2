// A line layout for tests: every character is 10 points wide, wrapped text breaks at the last
// character that fits and at every line feed. Glyph ids are the characters' code points and glyph
// and caret indices count characters from the start of the whole text.
#pragma once

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "text_layout/text_layout.h"

namespace kivoui::testing {

class FixedAdvanceLayout : public text_layout::TextLayout {
 public:
  static constexpr float advance = 10;

  text_layout::Line layout_line(std::string_view text, const text_layout::LineStyle& style,
                                std::span<const text_layout::StyleRun> runs, float max_width,
                                std::uint8_t clip_setting) override {
    line_sizes.push_back(style.font_size);
    const auto chars = decode(text);
    return lay_out(chars, 0, chars.size(), style, runs, max_width, clip_setting);
  }
  text_layout::TextFrame layout_text(std::string_view text, const text_layout::LineStyle& style,
                                     std::span<const text_layout::StyleRun> runs, float max_width, float,
                                     std::uint8_t alignment, std::optional<float>) override {
    ++frames;
    const auto chars = decode(text);
    text_layout::TextFrame frame;
    frame.alignment = alignment;
    const std::size_t per_line =
        std::isfinite(max_width) ? std::max<std::size_t>(1, static_cast<std::size_t>(max_width / advance)) : chars.size() + 1;
    auto push = [&](std::size_t from, std::size_t to) {
      frame.lines.push_back(lay_out(chars, from, to, style, runs, max_width, 0));
      frame.max_width = std::max(frame.max_width, frame.lines.back().width);
    };
    std::size_t start = 0;
    while (start < chars.size()) {
      const std::size_t end = std::find(chars.begin() + start, chars.end(), U'\n') - chars.begin();
      if (end == start) {  // an empty paragraph: one row with its end caret
        push(start, start);
        frame.lines.back().caret_positions.push_back({0, start, start});
      }
      for (std::size_t from = start; from < end; from += per_line) push(from, std::min(end, from + per_line));
      start = end + 1;
    }
    return frame;
  }

  std::vector<float> line_sizes;  // font sizes of single lines, in request order
  int frames = 0;

 private:
  static std::vector<char32_t> decode(std::string_view s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
      auto c = static_cast<unsigned char>(s[i]);
      int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
      char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
      for (int k = 1; k <= extra && i + k < s.size(); ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
      out.push_back(cp);
      i += extra + 1;
    }
    return out;
  }

  // Characters [from, to) on one line.
  static text_layout::Line lay_out(const std::vector<char32_t>& chars, std::size_t from, std::size_t to,
                                   const text_layout::LineStyle& style, std::span<const text_layout::StyleRun> runs,
                                   float max_width, std::uint8_t clip_setting) {
    text_layout::Line line;
    line.font_size = style.font_size;
    line.line_height_ratio = style.line_height_ratio;
    line.baseline_ratio = style.baseline_ratio;
    float x = 0;
    for (const auto& r : runs) {
      text_layout::Run run;
      run.font_id = 7;
      run.styles = r.style;
      for (std::size_t i = std::max(r.start, from); i < std::min(r.end, to); ++i) {
        run.glyphs.push_back({static_cast<fonts::GlyphId>(chars[i]), {x, 0}, i});
        if (chars[i] == U'?') line.chars_with_missing_glyphs.push_back(U'?');  // no font draws it
        line.caret_positions.push_back({x, i, i});
        x += advance;
        run.width += advance;
      }
      if (!run.glyphs.empty()) line.runs.push_back(std::move(run));
    }
    line.width = std::min(x, max_width);
    if (x > max_width) line.clipped = clip_setting;
    return line;
  }
};

}  // namespace kivoui::testing
