// Shows one string in one font family and size, on one line or wrapped: highlighted character
// ranges with their own colours and decorations, click and hover handlers on character ranges,
// saved character positions, and text selection. Positions are character indices.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/cursor.h"
#include "elements/hoverable.h"
#include "elements/selection.h"
#include "elements/text/laid_out_text.h"
#include "presenter/text_layout_cache.h"

namespace kivoui::elements {

struct TextHighlight {
  std::vector<std::size_t> char_indices;  // ascending, not empty
  std::optional<text_layout::TextStyle> style;
  fonts::Properties properties;
};

using ClickHandler = std::function<void(const event::ModifiersState&, EventContext&, const AppContext&)>;
using HoverHandler = std::function<void(bool hovered, EventContext&, const AppContext&)>;

struct ClickableRange {
  ClickHandler handler;
  std::size_t start = 0;
  std::size_t end = 0;  // exclusive
};

struct HoverableRange {
  HoverHandler handler;
  MouseStateHandle mouse_state;
  std::size_t start = 0;
  std::size_t end = 0;  // exclusive
  std::optional<CursorShape> cursor;
};

struct SavedCharPosition {
  std::string position_id;
  std::size_t index = 0;
};

class Text : public ElementBase, public SelectableElement {
 public:
  Text(std::string text, fonts::FamilyId family, float font_size)
      : text_(std::move(text)), family_(family), font_size_(font_size) {}

  Text& with_color(Color c) { color_ = c; return *this; }
  Text& with_line_height_ratio(float r) { line_height_ratio_ = r; return *this; }
  Text& with_properties(fonts::Properties p) { properties_ = p; return *this; }
  Text& with_highlight(TextHighlight h) { highlights_.push_back(std::move(h)); return *this; }
  Text& with_highlights(std::vector<TextHighlight> h) { highlights_ = std::move(h); return *this; }
  Text& soft_wrap(bool on = true) { soft_wrap_ = on; return *this; }
  Text& clip(std::uint8_t setting) { clip_ = setting; return *this; }
  Text& with_minimum_font_size(float size) { minimum_font_size_ = size; return *this; }
  Text& with_char_colors(std::unordered_map<std::size_t, Color> colors) { char_colors_ = std::move(colors); return *this; }
  Text& with_selectable(bool on, Color selection_color) {
    selectable_ = on;
    selection_color_ = selection_color;
    return *this;
  }
  Text& with_clickable_range(ClickHandler handler, std::size_t start, std::size_t end) {
    click_ranges_.push_back({std::move(handler), start, end});
    return *this;
  }
  Text& with_hoverable_range(MouseStateHandle state, std::size_t start, std::size_t end,
                             std::optional<CursorShape> cursor, HoverHandler handler) {
    hover_ranges_.push_back({std::move(handler), std::move(state), start, end, cursor});
    return *this;
  }
  Text& with_saved_char_position(std::string position_id, std::size_t index) {
    saved_positions_.push_back({std::move(position_id), index});
    return *this;
  }
  ElementPtr finish() { return std::make_unique<Text>(std::move(*this)); }
  // Replaces the bytes [start, end) of the text; both must lie on character boundaries, in order
  // (anything else is a programming error that stops the program).
  void replace_text_range(std::size_t start, std::size_t end, std::string_view replacement);
  const std::string& text() const { return text_; }

  Vec2 layout(const SizeConstraint& constraint, LayoutContext& ctx, const AppContext& app) override;
  void paint(Vec2 origin, PaintContext& ctx, const AppContext& app) override;
  SelectableElement* as_selectable() override { return selectable_ ? this : nullptr; }
  bool dispatch_event(const Event& event, EventContext& ctx, const AppContext& app) override;

  std::optional<std::vector<SelectedFragment>> selected_text(Vec2 start, Vec2 end, bool linear) override;
  std::optional<Vec2> snap_selection_point(Vec2 point, bool is_start, SelectionUnit unit,
                                           const WordBoundaryPolicy& policy) override;
  PointOrder order_points(Vec2 a, Vec2 b) override;
  std::optional<std::pair<Vec2, Vec2>> smart_select(Vec2 point, const SmartSelectMatcher& matcher) override;
  std::vector<Rect> selection_rects(const Selection& selection) override;

  // The laid-out lines: none before layout or when the text did not fit.
  std::span<const text_layout::Line> lines() const;
  // The style runs the layout is asked for: highlighted ranges split out of the default run.
  std::vector<text_layout::StyleRun> style_runs() const;
  // Sorted, with touching or overlapping highlights joined; each group keeps its first style.
  static std::vector<TextHighlight> merge_highlights(std::vector<TextHighlight> highlights);

 private:
  text::LaidOutText laid_out() const { return text::LaidOutText(lines(), soft_wrap_); }
  bool ready() const { return origin_ && size_ && !std::holds_alternative<std::monostate>(layout_); }
  // Ranges of (line, character) positions covered by the selection, ordered.
  std::vector<std::pair<text::TextPosition, text::TextPosition>> selection_ranges(const Selection& selection) const;
  std::vector<Rect> ranges_to_rects(const std::vector<std::pair<text::TextPosition, text::TextPosition>>& ranges) const;
  void update_hover(Vec2 position, EventContext& ctx, const AppContext& app);

  std::string text_;
  fonts::FamilyId family_;
  float font_size_;
  float line_height_ratio_ = 1.2f;
  Color color_ = Color::black();
  fonts::Properties properties_;
  std::vector<TextHighlight> highlights_;
  bool soft_wrap_ = false;
  std::uint8_t clip_ = 0;
  std::optional<float> minimum_font_size_;
  std::unordered_map<std::size_t, Color> char_colors_;
  bool selectable_ = false;
  Color selection_color_ = Color::black();
  std::vector<ClickableRange> click_ranges_;
  std::vector<HoverableRange> hover_ranges_;
  std::vector<SavedCharPosition> saved_positions_;
  std::variant<std::monostate, presenter::SharedLine, presenter::SharedFrame> layout_;
};

// Paints the glyphs of one laid-out line at `origin` (its top-left corner), then each run's
// background, border and line decorations: a line cut at its end or start fades over 25 points;
// a glyph past the line's width ends the painting.
void paint_line(scene::Scene& scene, Vec2 origin, const text_layout::Line& line,
                const std::unordered_map<std::size_t, Color>& char_colors, Color default_color);

}  // namespace kivoui::elements
