// The element an editor view builds at every render: it lays out the display rows, paints the
// text, the selections, the cursors and the placeholder, and turns mouse, wheel, typed and
// input-method events into editor actions. It keeps nothing across frames: scroll, height and
// mouse state live in the view's shared cells.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/view/editor_view.h"
#include "elements/element.h"
#include "presenter/text_layout_cache.h"

namespace kivo::editor::view {

// Names other views find the editor's carets by, in the window's position cache.
std::string cursor_position_name(kivoui::EntityId view);
std::string first_cursor_position_name(kivoui::EntityId view);
std::string named_anchor_position_name(kivoui::EntityId view, std::string_view anchor);

// A visual row of the layout: the glyphs of columns [start, end) of one display row's laid-out
// line. Without soft wrap a display row is one visual row.
struct LaidOutRow {
  kivoui::presenter::SharedLine line;
  std::uint32_t display_row = 0;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  // The x of column `start` in the line.
  float x_start = 0;
  // The x of a column of this row, from the row's left edge: its glyph's left edge, or the
  // row's width past its end.
  float x_of(std::uint32_t column) const;
  // The column whose glyph holds x, or `end` past the last glyph.
  std::uint32_t column_at(float x) const;
  // The column past the row's last glyph (a display column).
  std::uint32_t columns() const { return end; }
  float width() const;
};

// Splits a display row's line into visual rows no wider than `wrap_width`, breaking after white
// space where a row has some.
void wrap_line(const kivoui::presenter::SharedLine& line, std::uint32_t display_row, std::string_view text,
               float wrap_width, std::vector<LaidOutRow>& rows);

// The same breaks for a row of `text` not laid out yet, with every cell as wide as `columns`
// of them fill a visual row: the [start, end) column spans of its visual rows.
std::vector<std::pair<std::uint32_t, std::uint32_t>> wrap_columns(std::string_view text, std::uint32_t columns);

// Everything the laid-out text rows of a frame depend on. Equal keys show the same text: the
// buffer's version and the display map's count its edits, folds and tab sizes, and the host's
// styles are replaced whole at each change.
struct TextLayoutInputs {
  kivoui::EntityId buffer;
  buffer::VersionVector buffer_version;
  kivoui::EntityId display_map;
  std::uint64_t display_version = 0;
  std::shared_ptr<const TextStyles> styles;
  kivoui::fonts::FamilyId family = 0;
  float font_size = 0;
  float line_height_ratio = 0;
  float wrap_width = 0;
  friend bool operator==(const TextLayoutInputs&, const TextLayoutInputs&) = default;
};

struct LaidOutText {
  TextLayoutInputs inputs;
  // The display rows' texts the rows were laid out from.
  std::vector<std::string> texts;
  std::vector<LaidOutRow> rows;
  std::vector<std::uint32_t> first_rows;
  float widest_line = 0;
};

struct EditorElementLayout {
  std::vector<LaidOutRow> rows;
  // The first visual row of every display row.
  std::vector<std::uint32_t> first_rows;
  // (tail, head) of every selection, read once per frame.
  std::vector<std::pair<DisplayPoint, DisplayPoint>> selections;
  // The autosuggestion's lines, or the placeholder's while the buffer is empty.
  std::vector<kivoui::presenter::SharedLine> extra_lines;
  bool extra_is_suggestion = false;
  std::uint32_t first_visible_row = 0;
  std::uint32_t last_visible_row = 0;
  float width = 0;
  float height = 0;
  float widest_line = 0;
  bool horizontal_autoscroll = false;
};

class EditorElement final : public kivoui::elements::Element {
 public:
  EditorElement(const EditorView& view, const kivoui::core::AppContext& app);

  kivoui::Vec2 layout(const kivoui::elements::SizeConstraint& constraint, kivoui::elements::LayoutContext& ctx,
                      const kivoui::core::AppContext& app) override;
  void after_layout(kivoui::elements::AfterLayoutContext& ctx, const kivoui::core::AppContext& app) override;
  void paint(kivoui::Vec2 origin, kivoui::elements::PaintContext& ctx, const kivoui::core::AppContext& app) override;
  std::optional<kivoui::Vec2> size() const override;
  std::optional<kivoui::elements::ElementOrigin> origin() const override { return origin_; }
  bool dispatch_event(const kivoui::event::Event& event, kivoui::elements::EventContext& ctx,
                      const kivoui::core::AppContext& app) override;

  // The display point under a window position with the given scroll.
  EditorPosition point_for_position(kivoui::Vec2 position, kivoui::Vec2 scroll) const;
  const std::optional<EditorElementLayout>& laid_out() const { return layout_; }
  float line_height() const { return line_height_; }
  // The visual row a display point is shown on.
  std::uint32_t visual_row(DisplayPoint point) const;

 private:
  kivoui::Vec2 read_scroll() const;
  // A pointer move: after a rest of the hover delay the token under it asks for its x-ray.
  bool hover(kivoui::Vec2 position, kivoui::elements::EventContext& ctx, const kivoui::core::AppContext& app);
  kivoui::Vec2 scroll_limit() const;
  kivoui::Vec2 drag_scroll(kivoui::Vec2 position) const;
  float content_width() const;
  float x_offset_limit() const;
  void autoscroll_vertically(float visible_rows);
  void autoscroll_horizontally();
  // `styles`: one per character of `text`, or none for the plain style.
  kivoui::presenter::SharedLine lay_out_text(std::string_view text, kivoui::elements::LayoutContext& ctx,
                                             const kivoui::core::AppContext& app,
                                             const kivoui::text_layout::TextStyle* styles = nullptr) const;
  // The style of each character of the text, the host's where it still applies, and each
  // display row's first one (none for a folded row). A row with tabs has its styles in `shown`,
  // one per display column.
  struct RowStyles {
    std::vector<kivoui::text_layout::TextStyle> chars;
    std::vector<kivoui::text_layout::TextStyle> shown;
    std::vector<const kivoui::text_layout::TextStyle*> rows;
  };
  RowStyles row_styles(const EditorModel& model, const std::vector<std::string>& rows,
                       const kivoui::core::AppContext& app) const;
  // The text's visual rows at the wrap width: those of the last frame when nothing they depend on
  // changed, else laid out anew.
  std::shared_ptr<const LaidOutText> text_rows(const EditorModel& model, float wrap_width,
                                               kivoui::elements::LayoutContext& ctx,
                                               const kivoui::core::AppContext& app) const;

  kivoui::core::ModelHandle<EditorModel> model_;
  std::shared_ptr<EditorShared> shared_;
  std::shared_ptr<const std::string> placeholder_;
  std::shared_ptr<const Autosuggestion> autosuggestion_;
  EditorStyle style_;
  kivoui::EntityId view_id_;
  kivoui::fonts::FamilyId family_;
  float font_size_;
  float line_height_ratio_;
  float line_height_;
  float cell_width_ = 0;
  CursorDisplayType cursor_type_;
  std::optional<vim::VimMode> vim_mode_;
  bool size_to_content_;
  bool soft_wrap_;
  bool host_types_;
  std::shared_ptr<const TextStyles> text_styles_;
  std::shared_ptr<const EditorView::NamedAnchors> named_anchors_;
  bool show_cursor_;
  bool mouse_selectable_;
  bool text_enabled_;
  std::optional<EditorElementLayout> layout_;
  std::optional<kivoui::elements::ElementOrigin> origin_;
};

}  // namespace kivo::editor::view
