// Shows rich text (headings, paragraphs, list items, code blocks and gaps) one line below the
// other, with hoverable and clickable link ranges, replaced secret ranges, highlighted
// characters, saved character positions and text selection.
//
// What must outlive a render (hover states, the highlighted link, secrets, highlights, click
// handlers) lives in the shared line states and the highlighted-hyperlink handle that the view
// keeps; the element itself is rebuilt at every render. Positions of ranges and highlights count
// characters of a line's own text, secret ranges count its bytes; the element adds the length of
// the list marker it puts before the text. UI thread only; the highlighted-hyperlink handle and
// the mouse states are locked because views and other elements share them.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ref_cell.h"
#include "elements/formatted_text_element/formatted_text.h"
#include "elements/text/laid_out_text.h"
#include "elements/text/text.h"

namespace kivoui::elements {

enum class TextAlignment : std::uint8_t { Left, Center, Right };

// Bytes [start, end) of the line's own text, on character boundaries, shown as `replacement`.
struct SecretRange {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string replacement;
};

struct FormattedTextLineState {
  std::vector<ClickableRange> clickable_ranges;
  std::vector<HoverableRange> hoverable_ranges;
  std::vector<SecretRange> secret_ranges;
  std::vector<TextHighlight> highlights;
  // The marker the element put before the line's text, written by layout.
  std::size_t prefix_chars = 0;
  std::size_t prefix_bytes = 0;
};

// Borrowed exclusively while the element uses it; a second borrow stops the program.
using SharedLineState = std::shared_ptr<RefCell<FormattedTextLineState>>;
inline SharedLineState make_line_state(FormattedTextLineState state = {}) {
  return std::make_shared<RefCell<FormattedTextLineState>>(std::move(state));
}

// The link range under the mouse: characters [start, end) of formatted-text line `line`.
struct HyperlinkLocation {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t line = 0;
  friend bool operator==(const HyperlinkLocation&, const HyperlinkLocation&) = default;
};

// Shared between the view and each frame's element.
class HighlightedHyperlink {
 public:
  HighlightedHyperlink() : shared_(std::make_shared<Shared>()) {}
  std::optional<HyperlinkLocation> get() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->value;
  }
  void set(std::optional<HyperlinkLocation> value) const {
    std::lock_guard lock(shared_->mutex);
    shared_->value = value;
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::optional<HyperlinkLocation> value;
  };
  std::shared_ptr<Shared> shared_;
};

// A position id saved for character `index` of formatted-text line `line`; layout resolves it
// to a laid-out line, a row and the index with the marker counted.
struct SavedPosition {
  struct Resolved {
    std::size_t laid_out_line = 0;
    std::size_t row = 0;
    std::size_t index = 0;
    friend bool operator==(const Resolved&, const Resolved&) = default;
  };
  std::size_t line = 0;
  std::size_t index = 0;
  std::string position_id;
  std::optional<Resolved> resolved;
};

enum class LaidOutKind : std::uint8_t { Paragraph, Code, ListItem, Gap };

struct LaidOutLine {
  static constexpr float gap_height = 13;
  static constexpr float list_top_padding = 4;

  LaidOutKind kind = LaidOutKind::Gap;
  std::size_t source_line = 0;  // index into the formatted text
  float font_size = 0;
  float spacing_after = 0;
  // How far the text stands right of the line's start: the list indent (font size × indent
  // count) or the code padding (the font size).
  float shift = 0;
  std::size_t indent_count = 0;
  presenter::SharedFrame text;  // none for gaps
  SharedLineState state;        // paragraphs and list items only
  std::string full_text;        // marker included, secrets replaced
  std::optional<Rect> painted_bounds;

  float top_padding() const { return kind == LaidOutKind::ListItem ? list_top_padding : 0; }
  std::span<const text_layout::Line> rows() const;
  float rows_height() const;
  // With the spacing after.
  float height() const;
};

class FormattedTextElement : public ElementBase, public SelectableElement {
 public:
  static constexpr float default_line_height_ratio = 1.4f;

  struct TextPosition {
    std::size_t line = 0;  // laid-out line
    std::size_t row = 0;
    std::size_t index = 0;  // character of the line's text, marker included
    friend auto operator<=>(const TextPosition&, const TextPosition&) = default;
  };
  struct HitTest {
    bool snap = false;     // a point between two lines maps to the start of the lower one
    bool nearest = false;  // the caret nearest to x, else the character under x
    bool clamp = false;    // one past a row's last character moves onto it
  };

  FormattedTextElement(FormattedText text, float font_size, fonts::FamilyId family, fonts::FamilyId code_family,
                       Color text_color, Color selection_color, HighlightedHyperlink highlighted_hyperlink);
  // One line of one plain fragment in white; the family serves text and code alike, and the
  // mouse is ignored.
  static FormattedTextElement from_str(std::string text, float font_size, fonts::FamilyId family);

  FormattedTextElement& with_alignment(TextAlignment a) { alignment_ = a; return *this; }
  FormattedTextElement& with_line_height_ratio(float r) { line_height_ratio_ = r; return *this; }
  FormattedTextElement& set_selectable(bool on = true) { selectable_ = on; return *this; }
  FormattedTextElement& with_inline_code_colors(std::optional<Color> foreground, std::optional<Color> background) {
    inline_code_foreground_ = foreground;
    inline_code_background_ = background;
    return *this;
  }
  FormattedTextElement& disable_mouse_interaction(bool on = true) { mouse_interaction_disabled_ = on; return *this; }
  FormattedTextElement& with_line_states(std::vector<SharedLineState> states) {
    line_states_ = std::move(states);
    return *this;
  }
  FormattedTextElement& with_saved_position(std::size_t line, std::size_t index, std::string position_id) {
    saved_positions_.push_back({line, index, std::move(position_id), std::nullopt});
    return *this;
  }
  FormattedTextElement& with_hyperlink_color(Color c) { hyperlink_color_ = c; return *this; }
  ElementPtr finish() { return std::make_unique<FormattedTextElement>(std::move(*this)); }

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

  std::optional<TextPosition> hit_test(Vec2 point, HitTest flags) const;
  std::vector<std::pair<TextPosition, TextPosition>> selection_ranges(const Selection& selection) const;
  // Characters [start, end) of `text`; none when end < start or the text is shorter than end.
  static std::optional<std::string> character_substring(std::string_view text, std::size_t start, std::size_t end);

  const FormattedText& formatted_text() const { return text_; }
  const std::vector<SharedLineState>& line_states() const { return line_states_; }
  std::vector<SharedLineState>& mutable_line_states() { return line_states_; }
  const std::vector<LaidOutLine>& laid_out_lines() const { return laid_out_; }
  const std::vector<SavedPosition>& saved_positions() const { return saved_positions_; }
  const HighlightedHyperlink& highlighted_hyperlink() const { return highlighted_; }
  Color hyperlink_color() const { return hyperlink_color_; }

 private:
  struct LineLayout;
  LineLayout build_line(std::size_t index, std::vector<std::uint64_t>& list_counters, bool& stretch) const;
  std::vector<text_layout::StyleRun> style_runs(const LineLayout& line, const FormattedTextInline& fragments,
                                                fonts::FamilyId family, std::size_t prefix_chars,
                                                const std::vector<TextHighlight>* highlights) const;
  float text_start_x(const LaidOutLine& line) const;
  // The top-left corner of row 0 of a line's text, in window coordinates.
  Vec2 text_origin(std::size_t line) const;
  float row_offset(const LaidOutLine& line, std::size_t row) const;
  float line_top(std::size_t line) const;
  std::vector<Rect> ranges_to_rects(const std::vector<std::pair<TextPosition, TextPosition>>& ranges) const;
  bool unhover(const SharedLineState& state, EventContext& ctx, const AppContext& app);
  bool mouse_moved(Vec2 position, EventContext& ctx, const AppContext& app);
  void left_mouse_down(const event::LeftMouseDown& down, EventContext& ctx, const AppContext& app);
  const SharedLineState* state_of(std::size_t source_line) const;

  FormattedText text_;
  float font_size_;
  float line_height_ratio_ = default_line_height_ratio;
  fonts::FamilyId family_;
  fonts::FamilyId code_family_;
  Color text_color_;
  Color selection_color_;
  std::optional<Color> inline_code_foreground_;
  std::optional<Color> inline_code_background_;
  Color hyperlink_color_;
  TextAlignment alignment_ = TextAlignment::Left;
  bool selectable_ = false;
  bool mouse_interaction_disabled_ = false;
  HighlightedHyperlink highlighted_;
  std::vector<SharedLineState> line_states_;
  std::vector<SavedPosition> saved_positions_;
  std::vector<LaidOutLine> laid_out_;
};

// The font size of a heading: the base size times 1.95, 1.7 or 1.4 for sizes 1, 2 and 3. Any
// other size stops the program.
float heading_font_size(float base, std::uint8_t heading_size);

}  // namespace kivoui::elements
