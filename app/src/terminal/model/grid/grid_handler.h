// One terminal grid: its rows (row buffer and flat storage), cursor, modes, scroll region, tab
// stops and the bookkeeping the post-output steps read.
//
// Rows are numbered from the oldest stored row: with the `FlatStorage` flag on, the flat rows come
// first and the row buffer holds only the screen; with it off, the row buffer holds history too.
// The flag is read at each operation. The screen is always the last `visible_rows()` rows.
//
// Printing is the hot path: `input_ascii` writes a run of printable ASCII straight into the
// cursor row without table lookups or allocation, `input_text` a run of decoded narrow and wide
// characters the same way, and the dirty range is extended from cursor moves only, never per
// character.
//
// The analysers are classes of their own that read the rows through `GridRows`: the grid owns
// their state (`GridSecrets`, `GridFilter`, the image map) and makes `GridText` and `GridLinks`
// views per query; its own calls for them only forward.
//
// Invariants: columns >= 1, visible rows >= 1, the cursor inside the screen (a pending wrap keeps
// it on the last column), scroll region start < end <= visible rows, one tab stop per column.
// Threading: no lock of its own; every access happens under the terminal model's lock.
#pragma once

#include <algorithm>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "model/grid/flat_storage/flat_storage.h"
#include "model/grid/row.h"
#include "model/indexing.h"
#include "semantic_selection/semantic_selection.h"
#include "terminal/model/ansi/handler.h"
#include "terminal/model/grid/filtering.h"
#include "terminal/model/grid/grid_event.h"
#include "terminal/model/grid/grid_links.h"
#include "terminal/model/grid/grid_rows.h"
#include "terminal/model/grid/grid_secrets.h"
#include "terminal/model/grid/grid_text.h"
#include "terminal/model/grid/selection_range.h"
#include "terminal/model/grid/storage.h"
#include "terminal/model/image_map/image_map.h"
#include "terminal/model/secrets.h"

namespace kivo::terminal::model::grid {

using kivo_terminal::model::grid::CellType;
using kivo_terminal::model::grid::flat_storage::FlatStorage;
using kivo_terminal::model::Column;
using kivo_terminal::model::VisibleRow;

namespace term_mode {
inline constexpr std::uint32_t SHOW_CURSOR = 0x1;
inline constexpr std::uint32_t APP_CURSOR = 0x2;
inline constexpr std::uint32_t APP_KEYPAD = 0x4;
inline constexpr std::uint32_t MOUSE_REPORT_CLICK = 0x8;
inline constexpr std::uint32_t BRACKETED_PASTE = 0x10;
inline constexpr std::uint32_t SGR_MOUSE = 0x20;
inline constexpr std::uint32_t MOUSE_MOTION = 0x40;
inline constexpr std::uint32_t LINE_WRAP = 0x80;
inline constexpr std::uint32_t LINE_FEED_NEW_LINE = 0x100;
inline constexpr std::uint32_t ORIGIN = 0x200;
inline constexpr std::uint32_t INSERT = 0x400;
inline constexpr std::uint32_t FOCUS_IN_OUT = 0x800;
inline constexpr std::uint32_t MOUSE_DRAG = 0x2000;
inline constexpr std::uint32_t UTF8_MOUSE = 0x4000;
inline constexpr std::uint32_t ALTERNATE_SCROLL = 0x8000;
inline constexpr std::uint32_t URGENCY_HINTS = 0x20000;
inline constexpr std::uint32_t MOUSE_MODES = MOUSE_REPORT_CLICK | MOUSE_MOTION | MOUSE_DRAG;
inline constexpr std::uint32_t INITIAL = 0x28081;
}  // namespace term_mode

struct GridSize {
  std::uint64_t lines = 24;
  std::uint64_t columns = 80;
  float cell_width_px = 0;
  float cell_height_px = 0;
};

struct ScrollRegion {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

struct DirtyRange {
  Point start;
  Point end;
};

// No cell at the point a walk should start from.
struct NoCellAt {
  Point point;
};

class GridHandler final : public ansi::GridOperations, public GridRows {
 public:
  GridHandler(GridSize size, std::uint64_t max_scroll_limit, GridEventSink events,
              bool is_alt_screen, bool skip_secret_scan, bool reset_done);
  GridHandler(const GridHandler&) = default;
  GridHandler& operator=(const GridHandler&) = default;
  GridHandler(GridHandler&&) = default;
  GridHandler& operator=(GridHandler&&) = default;

  // --- size and rows -------------------------------------------------------------------------
  std::uint64_t columns() const override { return storage_.columns(); }
  std::uint64_t visible_rows() const { return storage_.lines(); }
  std::uint64_t history_size() const override {
    return flat_on() ? flat_storage_.row_count() : storage_.history_size();
  }
  std::uint64_t total_rows() const override { return history_size() + visible_rows(); }
  RowRef row(std::uint64_t r) const override;
  bool row_wraps(std::uint64_t r) const override;
  std::optional<CellType> cell_type(std::uint64_t r, std::uint64_t col) const;
  bool row_has_content(std::uint64_t r) const;
  // Any row holds a non-blank cell (spaces and tabs count as blank, whatever their colours).
  bool has_content() const;
  void set_mark(std::uint64_t r, std::uint64_t col, std::uint8_t value);
  std::optional<Point> find_mark() const;
  std::pair<std::vector<Row>, std::vector<Row>> rows_split(std::uint64_t start, std::uint64_t end,
                                                           std::uint64_t split) const;
  std::uint64_t estimated_bytes() const { return storage_.estimated_bytes(); }
  // A new limit on the rows of history; a lower one drops the oldest rows at once.
  void set_max_scroll_limit(std::uint64_t limit);
  // Rows dropped from the top of the history over the grid's life: absolute row + dropped rows is
  // a stable row that survives the dropping (image anchors). With flat scrollback only what flat
  // storage dropped at its limit counts: the row buffer counts every row it hands over to flat
  // storage as dropped, though the row lives on there.
  std::uint64_t dropped_rows() const {
    return uses_flat() ? flat_storage_.truncated_rows() : storage_.dropped_rows();
  }
  // Changes whenever rows already in history may have moved or changed (a resize, a clear, the
  // cut when output ends), never for rows appended or dropped from the top: while it stays, what
  // a reader saw of the history rows still there holds. No two grids start with the same value.
  std::uint64_t history_epoch() const { return history_epoch_; }

  // --- images -----------------------------------------------------------------------------------
  image_map::ImageMap& image_map() { return image_map_; }
  const image_map::ImageMap& image_map() const { return image_map_; }
  // The tallest image placed since the map was last cleared, in rows.
  std::uint64_t max_image_rows() const { return image_map_.max_height_rows(); }
  // Text written or erased over an inline image's anchor removes the image; kitty placements
  // stay. Points are absolute; both are no-ops while the grid holds no image.
  void evict_inline_images_at_cursor() {
    if (image_map_.empty()) return;
    static constexpr image_map::ImageProtocol kInline[] = {image_map::ImageProtocol::ITerm};
    image_map_.evict_at_point({cursor_absolute_row() + dropped_rows(), cursor().point.col}, kInline);
  }
  void evict_inline_images_between(Point start, Point end) {
    if (image_map_.empty()) return;
    static constexpr image_map::ImageProtocol kInline[] = {image_map::ImageProtocol::ITerm};
    const std::uint64_t dropped = dropped_rows();
    image_map_.evict_between({start.row + dropped, start.col}, {end.row + dropped, end.col}, kInline);
  }
  // An image that ends at the right edge leaves the cursor as a character there would.
  void set_pending_wrap() { storage_.cursor.input_needs_wrap = true; }

  // --- cursor and state -----------------------------------------------------------------------
  Point cursor_point() const;
  std::uint64_t cursor_absolute_row() const;
  void track_cursor();
  const Cursor& cursor() const { return storage_.cursor; }
  const Cursor& saved_cursor() const { return storage_.saved_cursor; }
  void set_saved_cursor(const Cursor& cursor) { storage_.saved_cursor = cursor; }
  ScreenPoint max_cursor_point() const { return storage_.max_cursor_point; }
  std::uint64_t last_written_row() const override;
  std::optional<std::uint64_t> open_row() const override {
    return finished_ ? std::nullopt : std::optional<std::uint64_t>(cursor_absolute_row());
  }
  std::uint64_t first_unquiet_row(std::uint64_t from, std::uint64_t last) const override;
  std::uint32_t mode() const { return mode_; }
  ScrollRegion scroll_region() const { return scroll_region_; }
  const std::vector<bool>& tabs() const { return tabs_; }
  DirtyRange dirty_range() const { return dirty_range_; }
  void set_dirty_range(DirtyRange range) { dirty_range_ = range; }
  ansi::CursorStyle cursor_style() const { return cursor_style_; }
  std::uint64_t cell_width_px() const { return cell_width_px_; }
  std::uint64_t cell_height_px() const { return cell_height_px_; }
  bool is_alt_screen() const { return is_alt_screen_; }
  bool finished() const { return finished_; }
  bool skip_secret_scan() const { return skip_secret_scan_; }
  void set_skip_secret_scan(bool skip) { skip_secret_scan_ = skip; }
  std::uint8_t reset_grid_state() const { return reset_grid_; }
  void set_reset_grid_state(std::uint8_t state) { reset_grid_ = state; }
  const std::optional<std::string>& marked_text() const { return marked_text_; }
  void set_marked_text(std::optional<std::string> text) { marked_text_ = std::move(text); }
  const FlatStorage& flat_storage() const override { return flat_storage_; }
  const Storage& storage() const { return storage_; }

  // --- Handler: printing and cursor movement --------------------------------------------------
  void set_cursor_style(std::optional<ansi::CursorStyle> style) override;
  void input(char32_t c) override;
  void input_ascii(std::string_view run) override;
  void input_text(const ansi::TextRun& run) override;
  void goto_point(VisibleRow line, Column col) override;
  void goto_line(VisibleRow line) override;
  void goto_col(Column col) override;
  void move_up(std::size_t n) override;
  void move_down(std::size_t n) override;
  void move_forward(std::size_t n) override;
  void move_backward(std::size_t n) override;
  void move_down_and_cr(std::size_t n) override;
  void move_up_and_cr(std::size_t n) override;
  void put_tab(std::size_t count) override;
  void backspace() override;
  void carriage_return() override;
  void linefeed() override;
  void bell() override;
  void set_horizontal_tabstop() override;
  void scroll_up(std::size_t n) override;
  void scroll_down(std::size_t n) override;
  void move_backward_tabs(std::size_t count) override;
  void move_forward_tabs(std::size_t count) override;
  void clear_tabs(ansi::TabulationClearMode mode) override;
  void reverse_index() override;
  void set_active_charset(ansi::CharsetIndex index) override;
  void configure_charset(ansi::CharsetIndex index, ansi::StandardCharset charset) override;
  void set_keypad_application_mode() override { mode_ |= term_mode::APP_KEYPAD; }
  void unset_keypad_application_mode() override { mode_ &= ~term_mode::APP_KEYPAD; }
  void wrap();
  void scroll_up_relative(std::uint64_t origin, std::uint64_t end, std::uint64_t n);
  // Copies the source's rows in at the cursor, its first row from column `first_col` on.
  void append_grid(const GridHandler& source, std::uint64_t first_col = 0);

  // --- Handler: erasing and line editing ------------------------------------------------------
  void insert_blank(std::size_t n) override;
  void erase_chars(std::size_t n) override;
  void delete_chars(std::size_t n) override;
  void clear_line(ansi::LineClearMode mode) override;
  void clear_screen(ansi::ClearMode mode) override;
  // The shell's reset-grid request: keeps only the cursor's line (the prompt being edited).
  void reset_and_clear();
  // Empties the grid for a fresh prompt: rows, history, secrets, charset, blinking, region, tabs.
  void clear_for_prompt();
  void decaln() override;
  void insert_blank_lines(std::size_t n) override;
  void delete_lines(std::size_t n) override;
  void save_cursor_position() override;
  void restore_cursor_position() override;
  void terminal_attribute(const ansi::Attr& attr) override;
  void terminal_attributes(std::span<const ansi::Attr> attrs) override;

  // --- Handler: modes, region, replies ---------------------------------------------------------
  void set_mode(const ansi::Mode& mode) override;
  void unset_mode(const ansi::Mode& mode) override;
  void set_scrolling_region(VisibleRow top, std::optional<VisibleRow> bottom) override;
  void identify_terminal(ansi::ReplyWriter& writer, std::optional<char> intermediate) override;
  void device_status(ansi::ReplyWriter& writer, std::size_t code) override;
  void text_area_size_pixels(ansi::ReplyWriter& writer) override;
  void text_area_size_chars(ansi::ReplyWriter& writer) override;
  void clipboard_store(ansi::ClipboardSelector selector, std::string_view base64) override;
  void clipboard_load(ansi::ClipboardSelector selector, std::string_view terminator) override;

  // --- post-output step, secrets -------------------------------------------------------------
  // Scans what the cursor passed since the last step for secrets (unless scanning is off) and
  // brings the filter up to date.
  void apply_filter();
  void after_bytes_processed(std::string_view bytes) override;
  std::size_t visible_cells() override { return visible_rows() * columns(); }
  std::size_t visible_columns() override { return columns(); }
  const GridSecrets& secrets() const { return secrets_; }
  void scan_secrets(Point start, Point end) { secrets_.scan(*this, start, end); }
  std::expected<void, secrets::SecretError> reveal_secret(secrets::SecretHandle handle) {
    return secrets_.reveal(handle);
  }
  std::expected<void, secrets::SecretError> obfuscate_secret(secrets::SecretHandle handle) {
    return secrets_.obfuscate(handle);
  }
  std::optional<std::pair<secrets::SecretHandle, const secrets::Secret*>> secret_at(Point p) const {
    return secrets_.at(p);
  }
  const secrets::SecretIndex& secret_index() const { return secrets_.index(); }
  bool secrets_up_to_date() const { return secrets_.up_to_date(); }
  void set_obfuscation_disabled(bool off) { secrets_.set_obfuscation_disabled(off); }

  // --- output filter -----------------------------------------------------------------------------
  void set_filter(std::shared_ptr<const re2::RE2> pattern, std::uint64_t context_lines, bool inverted) {
    filter_ = GridFilter::over(*this, std::move(pattern), context_lines, inverted);
  }
  void clear_filter() { filter_.reset(); }
  const std::optional<GridFilter>& filter() const { return filter_; }
  // The rows the filter shows; absent while no filter is set.
  const DisplayedOutput* displayed_output() const { return filter_ ? &filter_->displayed : nullptr; }

  // --- displayed and stored positions (identity without a filter; columns never change) --------
  // A row the map does not know is logged and used as given. Stable rows add dropped_rows().
  Point displayed_point(Point absolute) const;
  std::uint64_t displayed_to_absolute_row(std::uint64_t displayed) const;
  Point displayed_to_absolute_point(Point displayed) const;
  Point displayed_to_stable_point(Point displayed) const;
  std::pair<std::uint64_t, std::uint64_t> displayed_to_stable_rows(std::uint64_t start, std::uint64_t end) const;
  // Absent when the row has left storage.
  std::optional<Point> stable_to_displayed_point(Point stable) const;
  std::optional<std::pair<secrets::SecretHandle, const secrets::Secret*>> secret_at_displayed_point(
      Point point, bool is_absolute) const;
  // Width-independent positions: (logical line index, cell offset from the line's first cell).
  std::optional<Point> point_at_logical_line(std::uint64_t line, std::uint64_t offset) const;
  Point logical_line_point(Point absolute) const;
  // The displayed range a selection of this grid covers, by its type.
  std::optional<SelectedRange> selection_to_displayed_range(
      const GridSelection& selection, const kivo_core::semantic_selection::SemanticSelection& settings) const;

  // --- text ----------------------------------------------------------------------------------------
  using TextOptions = ::kivo::terminal::model::grid::TextOptions;
  // The rows as text, secrets masked; rows are displayed rows while a filter is set.
  GridText text() const { return GridText(*this, tabs_, secrets_, displayed_output()); }
  std::optional<std::string> row_text(std::uint64_t r, std::uint64_t start_col, std::uint64_t end_col,
                                      bool last_row, TextOptions options) const {
    return text().row_text(r, start_col, end_col, last_row, options);
  }
  std::string text_in_rows(Point start, Point end, TextOptions options) const {
    return text().text_in_rows(start, end, options);
  }
  std::pair<Point, Point> word_range_at(Point point) const { return text().word_range_at(point); }
  std::vector<Fragment> row_fragments(std::uint64_t r, std::uint64_t start_col, std::uint64_t end_col,
                                      bool keep_start) const {
    return text().row_fragments(r, start_col, end_col, keep_start);
  }
  std::optional<RowRange> context_before(std::uint64_t r, std::uint64_t n,
                                         std::optional<std::uint64_t> previous_end) const {
    return text().context_before(r, n, previous_end);
  }
  std::optional<RowRange> context_after(std::uint64_t r, std::uint64_t n,
                                        std::optional<std::uint64_t> next_start) const {
    return text().context_after(r, n, next_start);
  }
  std::string base_text_between(Point start, Point end) const { return text().base_text_between(start, end); }

  // --- navigation (points are displayed points while an output filter shows rows) ---------------
  std::optional<Point> matching_bracket(Point point) const;
  std::expected<Point, NoCellAt> word_start(Point point) const;
  std::expected<Point, NoCellAt> word_end(Point point) const;
  // The inclusive range of the smart-selection token around `point`, if smart selection is on.
  std::optional<std::pair<Point, Point>> smart_select_range(
      Point point, const kivo_core::semantic_selection::SemanticSelection& selection) const;
  // The point reached after `bytes` UTF-8 bytes of base characters from `point`.
  Point point_after_bytes(Point point, std::uint64_t bytes) const;
  bool is_rest_of_row_blank(Point point) const;

  // --- links under the pointer (displayed points in and out) -------------------------------------
  GridLinks links() const { return GridLinks(*this, text(), displayed_output()); }
  std::optional<std::pair<Point, Point>> url_at_displayed_point(Point point) const { return links().url_at(point); }
  std::vector<FilePathCandidate> file_path_candidates_at_displayed_point(Point point) const {
    return links().file_path_candidates_at(point);
  }

  // --- splitting -----------------------------------------------------------------------------------
  // The rows above `split_row`, and the rest (absent when there is none), as new grids; this grid
  // stays as it is.
  std::pair<GridHandler, std::optional<GridHandler>> split_at_row(std::uint64_t split_row) const;
  // A grid of exactly `rows` (all visible), with this grid's settings, cursors and modes; this
  // grid's row `first_row` becomes row 0.
  GridHandler from_rows(std::vector<Row> rows, std::uint64_t first_row) const;

  // --- resize, finish ----------------------------------------------------------------------------
  // Without `reflow` the rows keep their breaks (a shared-session viewer follows the sharer's
  // layout); alternate screens never reflow.
  void resize(GridSize size, bool reflow = true);
  void resize_storage(std::uint64_t lines, std::uint64_t columns);
  void mark_finished();
  // A program may leave the cursor above or before text it printed (a progress line ended by a
  // carriage return, a cursor moved up): the cursor goes past the last text written up to the
  // furthest row reached, so that finishing, which cuts at the cursor, keeps that text.
  void move_cursor_past_written_text();
  void truncate_storage();
  void truncate_columns_to_cursor();

 private:
  struct MarkedPoint {
    bool after_content = false;
    std::uint64_t row = 0;
    std::uint64_t col = 0;
  };
  struct RestoredPoint {
    bool pending_wrap = false;
    std::uint64_t row = 0;
    std::uint64_t col = 0;
  };

  static bool flat_on();
  bool uses_flat() const;
  static std::uint64_t next_history_epoch();
  void history_rewritten() { history_epoch_ = next_history_epoch(); }
  // Inline, as the next one: every cursor move calls them. Both select instead of branching, as
  // the points a redraw visits come in no predictable order.
  [[gnu::always_inline]] void remember_furthest() {
    const ScreenPoint& p = storage_.cursor.point;
    ScreenPoint& furthest = storage_.max_cursor_point;
    const bool further = (p.line < visible_rows()) &
                         ((p.line > furthest.line) | ((p.line == furthest.line) & (p.col > furthest.col)));
    furthest.line = further ? p.line : furthest.line;
    furthest.col = further ? p.col : furthest.col;
  }
  // track_cursor with the history size already at hand: a cursor move takes it once for both ends.
  [[gnu::always_inline]] void track_cursor_at(std::uint64_t history) {
    Point p{storage_.cursor.point.line + history, storage_.cursor.point.col};
    if (storage_.cursor.input_needs_wrap) p = p.add_one(columns());
    const auto before = [](const Point& a, const Point& b) {
      return (a.row < b.row) | ((a.row == b.row) & (a.col < b.col));
    };
    Point& start = dirty_range_.start;
    Point& end = dirty_range_.end;
    const bool lower = before(p, start), higher = before(end, p);
    start.row = lower ? p.row : start.row;
    start.col = lower ? p.col : start.col;
    end.row = higher ? p.row : end.row;
    end.col = higher ? p.col : end.col;
  }
  void goto_absolute(std::uint64_t line, std::uint64_t col);
  // The line a relative move of n lines up or down reaches, stopping at the margins.
  std::uint64_t line_up(std::size_t n) const;
  std::uint64_t line_down(std::size_t n) const;
  void write_cell(Row& row, std::uint64_t col, char32_t ch, std::uint16_t structural);
  void input_slow(char32_t ch, int width);
  void input_zero_width(char32_t ch);
  // input_zero_width for each of `n` joining characters, in one step while they cannot widen
  // the cell they join.
  void input_zero_widths(const char32_t* marks, std::size_t n);
  // input_text for a run of at most 64 characters that fits whole in the cursor row, as input_text
  // would write it, with its clusters decided from bit masks of its widths. False, with nothing
  // changed but a pending wrap taken, for any other run.
  bool input_short_text(const ansi::TextRun& run);
  void push_to_flat(const Row& row);
  void blank_screen();
  void resize_rows_reflow(std::uint64_t lines, std::uint64_t columns);
  void resize_rows_plain(std::uint64_t lines, std::uint64_t columns);
  MarkedPoint mark_point_for_reflow(std::uint64_t line, std::uint64_t col, bool pending_wrap);
  RestoredPoint point_for_content_offset(const FlatStorage& flat, bool after_content,
                                         std::uint64_t offset, std::uint64_t columns) const;

  FlatStorage flat_storage_;
  Storage storage_;
  std::vector<bool> tabs_;
  GridEventSink events_;
  std::uint64_t cell_width_px_ = 0;
  std::uint64_t cell_height_px_ = 0;
  ScrollRegion scroll_region_;
  DirtyRange dirty_range_;
  std::uint32_t mode_ = term_mode::INITIAL;
  ansi::CursorStyle cursor_style_;
  bool is_alt_screen_ = false;
  bool skip_secret_scan_ = false;
  std::uint8_t reset_grid_ = 0;
  std::uint8_t active_charset_ = 0;
  std::optional<std::string> marked_text_;
  // The analysers' state, kept beside the screen: they read it through GridRows.
  std::optional<GridFilter> filter_;
  GridSecrets secrets_;
  bool finished_ = false;
  image_map::ImageMap image_map_;
  std::uint64_t history_epoch_ = next_history_epoch();
};

// Saturating float-to-pixels conversion: negative and NaN give 0.
std::uint64_t saturating_pixels(float value);

}  // namespace kivo::terminal::model::grid
