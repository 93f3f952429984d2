// Shows one string in one font family and size, on one line or wrapped, with highlighted
// character ranges and per-character colours. Positions are character indices.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "elements/element.h"
#include "text_layout/line.h"

namespace kivoui::elements {

struct TextHighlight {
  std::vector<std::size_t> char_indices;  // ascending, not empty
  text_layout::TextStyle style;
  fonts::Properties properties;
};

class Text : public ElementBase {
 public:
  Text(std::string text, fonts::FamilyId family, float font_size)
      : text_(std::move(text)), family_(family), font_size_(font_size) {}

  Text& with_color(Color c) { color_ = c; return *this; }
  Text& with_line_height_ratio(float r) { line_height_ratio_ = r; return *this; }
  Text& with_highlight(TextHighlight h) { highlights_.push_back(std::move(h)); return *this; }
  Text& soft_wrap(bool on = true) { soft_wrap_ = on; return *this; }
  Text& clip(std::uint8_t setting) { clip_ = setting; return *this; }
  Text& with_char_colors(std::unordered_map<std::size_t, Color> colors) { char_colors_ = std::move(colors); return *this; }
  ElementPtr finish() { return std::make_unique<Text>(std::move(*this)); }

  Vec2 layout(const SizeConstraint& constraint, LayoutContext& ctx, const AppContext& app) override;
  void paint(Vec2 origin, PaintContext& ctx, const AppContext& app) override;

  const std::vector<text_layout::Line>& lines() const { return lines_; }
  // The style runs the layout is asked for: highlighted ranges split out of the default run.
  std::vector<text_layout::StyleRun> style_runs() const;

 private:
  float line_height() const { return font_size_ * line_height_ratio_; }

  std::string text_;
  fonts::FamilyId family_;
  float font_size_;
  float line_height_ratio_ = 1.2f;
  Color color_ = Color::black();
  fonts::Properties properties_;
  std::vector<TextHighlight> highlights_;
  bool soft_wrap_ = false;
  std::uint8_t clip_ = 0;
  std::unordered_map<std::size_t, Color> char_colors_;
  std::vector<text_layout::Line> lines_;
};

// Paints the glyphs of one laid-out line at `origin` (its top-left corner): a line cut at its end
// or start fades over 25 points; a glyph past the line's width ends the painting.
void paint_line(scene::Scene& scene, Vec2 origin, const text_layout::Line& line,
                const std::unordered_map<std::size_t, Color>& char_colors, Color default_color);

}  // namespace kivoui::elements
