/*
 * Paints a range of grid rows into a scene. Each render_rows call builds a Painter, which visits
 * cells in reading order and carries state between them: match cursors that only move forward,
 * marked text still to place, and one open background run. Glyphs are drawn cell by cell, or in
 * shaped mode gathered as a row's text and laid out when the row ends. Block shapes and underlines
 * wait in lists until the last row is done. The free functions work out which rows hold content
 * and are in view, and draw the cursor itself.
 */
#include "terminal/grid_renderer/grid_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include "features/feature_flag.h"
#include "log.h"
#include "terminal/model/grid/grid_handler.h"
#include "text/utf8.h"
#include "text_layout/text_layout.h"
#include "ui/theme/theme_colors.h"
#include <utf8proc.h>
#include "terminal/grid_renderer/code_points.h"

namespace kivo::terminal::grid_renderer {

namespace {

using kivoui::Rect;
using kivoui::Vec2;
using kivoui::fonts::FontId;
using kivoui::fonts::Properties;
using kivoui::fonts::Style;
using kivoui::fonts::Weight;
using kivo_terminal::model::grid::Row;
namespace flags = kivo_terminal::model::grid::flags;

// Neither kind of spacer gets a glyph or a character of its own. Only WIDE_SPACER makes paint_cell
// return early.
constexpr std::uint16_t spacer_flags = flags::WIDE_SPACER | flags::LEADING_WIDE_SPACER;
constexpr char32_t replacement_mark = 0xFFFD;

// Covers 0x00-0x1F and 0x7F-0x9F. Marked text shows these as the replacement mark, so that each
// still fills a cell.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

auto logger() { return kivo::log::get("kivo::terminal::grid_renderer"); }

// The code points of a cell's grapheme; invalid bytes end it.
std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  for_each_code_point(text, [&](char32_t c) { out.push_back(c); });
  return out;
}

// A never-written cell in the default style: nothing of it is drawn. Bold, italic, wide and dim
// alone leave a cell blank.
bool is_blank(const Cell& cell) {
  // A written space has c == ' ' and so is not blank: it keeps a background run open and counts as
  // row content.
  return cell.c == 0 && cell.fg_bits == 0 && cell.bg_bits == 0 && (cell.flags & flags::NON_EMPTY_MASK) == 0;
}

// Clamps before the cast, because converting a double outside the integer's range is undefined in
// C++. The literal rounds to 2^64 as a double, so each value that passes the test fits.
std::uint64_t saturating_row(double value) {
  if (!(value > 0)) return 0;  // negative and NaN
  if (value >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

// The y of the grid origin, rounded half away from zero, so rows land on whole pixels.
float rounded(float y) { return std::round(y); }

// Font variant of a cell: bold for bold text and for every cell of a filter match.
std::size_t variant_of(const Cell& cell, const Highlight& h) {
  // The result is a two-bit index, bold in bit 0 and italic in bit 1: plain 0, bold 1, italic 2,
  // both 3. variant_properties and the fonts_ array rely on this numbering.
  const bool bold = (cell.flags & flags::BOLD) || h.in_filter_match;
  const bool italic = cell.flags & flags::ITALIC;
  return static_cast<std::size_t>(bold) | static_cast<std::size_t>(italic) << 1;
}

// Only variant 0 takes the caller's regular properties; the other three have fixed weights, so a
// regular font of another weight does not change them.
Properties variant_properties(std::size_t variant, Properties regular) {
  switch (variant) {
    case 1: return {Style::Normal, Weight::Bold};
    case 2: return {Style::Italic, Weight::Normal};
    case 3: return {Style::Italic, Weight::Bold};
    default: return regular;
  }
}

// A bar queued by add_decoration while the cells are walked, and drawn by paint() after the rows.
struct Decoration {
  Rect rect;
  Rgba color;
};

// Walks the find matches forward only: the current match is the first that does not end before
// the point asked about.
class MatchCursor {
 public:
  explicit MatchCursor(FindMatches matches) : matches_(matches) {}
  // Points must be asked in ascending order, since next_ never moves back, and the ranges as read
  // through at() must ascend too. A match is dropped only when its end lies before p: one ending
  // at column 5 is still current when column 5 is asked about, and is passed at column 6. Over a
  // whole paint each match is stepped over at most once.
  bool contains(GridPoint p) {
    while (next_ < matches_.ranges.size() && at(next_).end < p) ++next_;
    return next_ < matches_.ranges.size() && at(next_).contains(p);
  }

 private:
  // Gives the i-th match in ascending order whichever way the list is stored. With three ranges
  // stored last first, i = 0 reads ranges[2].
  const GridRange& at(std::size_t i) const {
    return matches_.last_first ? matches_.ranges[matches_.ranges.size() - 1 - i] : matches_.ranges[i];
  }
  FindMatches matches_;
  std::size_t next_ = 0;
};

// The text of one row in shaped mode: the characters, the column and colour each came from,
// and runs of one font. Colours do not split runs: shaping a row costs per run, and a glyph
// takes the colour of the cell its first character came from.
struct RowText {
  // UTF-8, so byte offsets differ from the character indexes used by `columns`, `colors` and the
  // runs as soon as a character is not ASCII.
  std::string text;
  // One entry per character pushed, not per cell: the characters of one grapheme repeat their
  // column, and a wide character's second column has no entry.
  std::vector<std::uint64_t> columns;
  std::vector<Rgba> colors;
  std::vector<kivoui::text_layout::StyleRun> runs;
  // Index of the first character not yet covered by a run in `runs`.
  std::size_t run_start = 0;
  std::optional<Properties> properties;

  void clear() {
    text.clear();
    columns.clear();
    colors.clear();
    runs.clear();
    run_start = 0;
    properties.reset();
  }
  // Turns the characters pushed since the last run into a run, with an exclusive end. With nothing
  // pushed no run is added, so changing the font twice in a row leaves no empty run behind.
  void close_run(kivoui::fonts::FamilyId family) {
    if (properties && columns.size() > run_start) {
      kivoui::text_layout::StyleRun run;
      run.start = run_start;
      run.end = columns.size();
      run.family = family;
      run.properties = *properties;
      runs.push_back(std::move(run));
    }
    run_start = columns.size();
  }
  // Must come before the push of the characters it applies to: the open run is closed with the old
  // properties first, and only then are the new ones stored.
  void set_font(Properties font, kivoui::fonts::FamilyId family) {
    if (properties == font) return;
    close_run(family);
    properties = font;
  }
  void push(char32_t c, std::uint64_t column, Rgba color) {
    kivo::text::append_utf8(text, c);
    columns.push_back(column);
    colors.push_back(color);
  }
};

class Painter {
 public:
  // Keeps references to all three arguments, so they must outlive the painter. Members are
  // initialised in the order they are declared, and columns_ reads grid_ while last_column_ reads
  // columns_, so those declarations must stay in this order. The filter's matches are handed over
  // as stored last first.
  Painter(const RowsToPaint& rows, const RenderParams& params, PaintTarget& target)
      : rows_(rows),
        params_(params),
        target_(target),
        grid_(rows.grid),
        palette_{params.palette, params.overrides},
        matches_(rows.find),
        filter_matches_(FindMatches{rows.filter ? std::span<const GridRange>(rows.filter->matches)
                                                : std::span<const GridRange>(),
                                    true}),
        x0_(rows.origin.x + params.horizontal_offset),
        y0_(rounded(rows.origin.y)),
        w_(params.cell.width),
        h_(params.cell.line_height),
        columns_(grid_.columns()),
        last_column_(columns_ == 0 ? 0 : columns_ - 1),
        cursor_(grid_.cursor_point()),
        cursor_color_(params.cursor_color()),
        thickness_(std::max(std::round(params.cell.width), 1.0f) * 0.15f) {
    // Links only count when they lie wholly inside the painted rows.
    const auto inside = [&](const std::optional<GridRange>& range) -> std::optional<GridRange> {
      if (range && range->start.row >= rows.first && range->end.row <= rows.end) return range;
      return std::nullopt;
    };
    link_ = inside(rows.link);
    announced_link_ = inside(rows.announced_link);
    fonts_[0] = target.fonts.select_font(params.font_family, rows.regular_font);
    // Shaped rows do not show marked text.
    if (!params.shaped_rows && grid_.marked_text()) {
      // When the marked text decodes to nothing, marked_ stays empty and paint_cell goes on using
      // the grid's own cursor point.
      marked_ = code_points(*grid_.marked_text());
      if (!marked_.empty()) cursor_after_marked_ = cursor_point_after_marked_text(grid_);
    }
  }

  // Meant to run once per painter: the match cursors, the marked text position and the queued
  // shapes are not reset.
  void paint() {
    // A filtered grid shows no images: its rows are not where the placements were made.
    if (rows_.images && !rows_.filter && kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::ITermImages)) {
      paint_images();
    }
    reserve_glyphs();
    if (rows_.filter) {
      // The k-th shown row after the skipped ones is displayed at first + k.
      std::uint64_t displayed = 0;
      for (const auto& [start, last] : rows_.filter->shown) {
        // Both ends of a shown range are included. With ranges 0-2 and 10-12, first = 2 and end =
        // 5, displayed rows 0 and 1 are only counted, then grid rows 2, 10 and 11 are painted as
        // displayed rows 2, 3 and 4.
        for (std::uint64_t g = start; g <= last && displayed < rows_.end; ++g, ++displayed) {
          if (displayed >= rows_.first) paint_row(g, displayed);
        }
      }
    } else {
      for (std::uint64_t r = rows_.first; r < rows_.end; ++r) paint_row(r, r);
    }
    // A run is drawn only once something ends it, so the one still open after the last row has to
    // be flushed here or its background would be lost.
    close_run();
    for (const StretchableGlyph& glyph : stretchable_) draw_stretchable_glyph(glyph, target_.scene, target_.shapes);
    for (const Decoration& d : decorations_) {
      target_.scene.draw_rect_without_hit_recording(d.rect).with_background(d.color);
    }
  }

 private:
  // Room for a glyph per cell up front: a dense screen would otherwise grow the list many times
  // over. Growth stays geometric when several grids paint into one layer.
  void reserve_glyphs() {
    auto& glyphs = target_.scene.current_layer().glyphs;
    // The caps bound what one call asks for in advance; a larger grid still paints, and the list
    // grows as needed. For 50 rows of 200 columns the request is room for 10,000 more glyphs.
    const std::uint64_t rows = std::min<std::uint64_t>(rows_.end - rows_.first, 1024);
    const std::size_t wanted = glyphs.size() + static_cast<std::size_t>(rows * std::min<std::uint64_t>(columns_, 4096));
    // With 10,000 glyphs already filling the list and 100 more wanted, this reserves 20,000 and
    // not 10,100, so the next small grid need not move the list again.
    if (wanted > glyphs.capacity()) glyphs.reserve(std::max(wanted, 2 * glyphs.capacity()));
  }

  // Grid row `g` drawn as displayed row `d` (the same without a filter).
  void paint_row(std::uint64_t g, std::uint64_t d) {
    const auto row_ref = grid_.row(g);
    if (!row_ref) {
      if (params_.shaped_rows) logger()->error("grid_renderer should not try to render an out-of-bounds row");
      return;
    }
    const Row& row = *row_ref;
    // A stored row may be shorter or longer than the grid is wide; only cells that exist and lie
    // within the columns are visited.
    const std::uint64_t n = std::min<std::uint64_t>(columns_, row.size());
    std::uint64_t last_content = 0;
    if (params_.shaped_rows) {
      // Finds the end of the row's content, so that trailing blanks are not shaped. The cells a,
      // blank, b, blank, blank give end = 3 and last_content = 2.
      std::uint64_t end = n;
      while (end > 0 && is_blank(row[end - 1])) --end;
      if (end == 0) {
        // No cell of this row will be visited, so the background run from the row above must end
        // here; otherwise a later cell of the same colour would stretch it across the empty row.
        close_run();
        draw_filter_separators(g, d);
        return;
      }
      last_content = end - 1;
      text_.clear();
    }
    for (std::uint64_t c = 0; c < n; ++c) paint_cell(row, g, d, c, last_content);
    if (params_.shaped_rows) paint_row_text(d);
    draw_filter_separators(g, d);
  }

  // Dashed lines where the filter hides rows: above a row after a gap (or after hidden first
  // rows), and below the last shown row when content follows it.
  void draw_filter_separators(std::uint64_t g, std::uint64_t d) {
    if (!rows_.filter || rows_.filter->context_lines == 0) return;
    // The box is one row high but has only a top border, so passing the row's top draws a line
    // above it, and passing top + h_ draws one below it.
    const auto separator = [&](float top) {
      kivoui::scene::Border border;
      border.fill = kivo_core::ui::theme::foreground_overlay_15(params_.theme);
      border.width = 1.0f;
      border.dash = {4.0f, 4.0f, kivoui::scene::DashMode::exact_gap};
      border.top = true;
      target_.scene.draw_rect_without_hit_recording(
          Rect::from_origin_size({x0_, top}, {static_cast<float>(columns_) * w_, h_})).with_border(border);
    };
    const float top = y0_ + static_cast<float>(d) * h_;
    // A difference of 1 means neighbouring rows. After grid row 4, row 6 gives 2: row 5 is hidden
    // between them and the line is drawn.
    if (previous_grid_row_ ? g - *previous_grid_row_ >= 2 : g != 0) separator(top);
    // If the last shown row is grid row 7, a line follows it when there are 10 content rows, but
    // not when there are 8, as then nothing is left below it.
    if (d + 1 == rows_.filter->displayed_rows && rows_.filter->content_rows > g + 1) separator(top + h_);
    previous_grid_row_ = g;
  }

  // Marked text overlays the grid from the cursor on, one cell per character (two for a wide one).
  // True when the cell was covered.
  bool paint_marked_text(GridPoint p, std::uint64_t d) {
    // Call this once per cell in reading order, because each call that covers a cell uses up a
    // character or the second half of a wide one. On true, paint_cell returns at once and the
    // grid's own cell is not drawn.
    if (p < cursor_) return false;
    if (skip_next_) {
      // The second cell of a wide marked character: covered by its background, nothing else.
      skip_next_ = false;
      if (run_) extend_run(d, p.col, run_->color);
      return true;
    }
    // Once the characters run out, the remaining cells are painted from the grid as usual.
    if (marked_next_ >= marked_.size()) return false;
    const char32_t c = marked_[marked_next_++];
    Cell cell;
    cell.c = is_control(c) ? replacement_mark : c;
    cell.flags = flags::UNDERLINE;
    // Uses the same width rule as cursor_point_after_marked_text, which keeps the cursor directly
    // after the text drawn here.
    if (marked_text_cells(c) == 2) {
      cell.flags |= flags::WIDE;
      skip_next_ = true;
    }
    Highlight h;
    h.marked_text = true;
    const Vec2 top_left{x0_ + static_cast<float>(p.col) * w_, y0_ + static_cast<float>(d) * h_};
    const bool under_cursor = rows_.block_cursor && p == cursor_after_marked_;
    const CellColors colors = cell_colors(cell, palette_, h, rows_.text_alpha, params_.minimum_contrast, contrast_,
                                          under_cursor ? std::optional(cursor_color_) : std::nullopt);
    extend_run(d, p.col, colors.background);
    // paint_cell_glyph reads the row only for a cell's extra data. This cell was made here with
    // just a character and flags, so an empty row will do.
    paint_cell_glyph(Row(), 0, cell, h, colors.text, top_left);
    add_decoration(cell, h, colors.text, top_left);
    return true;
  }

  // Find and filter matches, secrets and marked text count in grid rows; links, the cursor and
  // the geometry in displayed rows.
  void paint_cell(const Row& row, std::uint64_t g, std::uint64_t d, std::uint64_t c, std::uint64_t last_content) {
    // The order matters: marked text replaces the cell outright, highlights are settled before the
    // early returns that depend on them, and the background run is extended before any text is
    // added.
    const Cell& cell = row[c];
    const GridPoint p{g, c};
    const GridPoint shown{d, c};
    if (!marked_.empty() && paint_marked_text(p, d)) return;
    Highlight h;
    h.in_filter_match = filter_matches_.contains(p);
    if (rows_.focused_match && rows_.focused_match->contains(p)) {
      h.find = Highlight::Find::Focused;
      // The result is not needed here; the call only moves the cursor along with the walk.
      matches_.contains(p);
    } else if (matches_.contains(p)) {
      h.find = Highlight::Find::Match;
    }
    // The second half of a wide character is normally left out, without closing the run: with the
    // character in column 4 and its spacer in 5, a cell of the same colour in column 6 extends the
    // run across both. Inside a match it goes on, so that the highlight covers it.
    if ((cell.flags & flags::WIDE_SPACER) && h.find == Highlight::Find::None && !h.in_filter_match) return;
    if (is_blank(cell)) {
      close_run();
      // In shaped mode a blank between written cells goes on, so that add_text puts a space in the
      // row's text. Blanks after the last content are dropped, as in cell-by-cell mode all blanks
      // are.
      if (!params_.shaped_rows || c > last_content) return;
    }
    h.in_link = (link_ && link_->contains(shown)) || (announced_link_ && announced_link_->contains(shown));
    std::optional<SecretAt> secret;
    // The callback may be unset. The assignment inside the condition keeps the secret's range and
    // handle for the steps below.
    if (rows_.secrets && (secret = rows_.secrets(p))) {
      h.secret = rows_.hovered_secret && rows_.hovered_secret->contains(p) ? Highlight::Secret::Hovered
                                                                            : Highlight::Secret::Other;
      h.secret_hidden = !secret->revealed;
    }
    const Vec2 top_left{x0_ + static_cast<float>(c) * w_, y0_ + static_cast<float>(d) * h_};
    const bool wide = cell.flags & flags::WIDE;
    // Saved at most once per paint, at the first cell of the announced link that gets this far.
    if (announced_link_ && !link_announced_ && announced_link_->contains(shown)) {
      link_announced_ = true;
      if (target_.positions) {
        const float width = !params_.shaped_rows && wide ? 2 * w_ : w_;
        target_.positions->save_position(std::string(first_cell_in_link_position),
                                         Rect::from_origin_size(top_left, {width, h_}));
      }
    }
    const bool under_cursor = rows_.block_cursor && shown == (marked_.empty() ? cursor_ : cursor_after_marked_);
    const CellColors colors = colors_of(cell, h, under_cursor);
    extend_run(d, c, colors.background);

    // Compared in grid rows, as the secret's range is. Only this cell saves the position, so a
    // secret of many cells has a single anchor.
    const bool first_of_secret = secret && secret->range.start == p;
    const bool hidden = secret && h.secret_hidden;
    // Concealed text keeps its background and shows nothing else.
    const bool concealed = cell.flags & flags::HIDDEN;
    if (params_.shaped_rows) {
      // Shaped mode draws the lock over the cell, while add_text puts only a space in the text, so
      // the hidden characters never reach the layout. The icon also saves the position, which in
      // this mode happens only for a hidden secret.
      if (hidden && !(cell.flags & spacer_flags)) paint_secret_icon(*secret, first_of_secret, wide, colors.text, top_left);
      add_text(row, c, cell, h, colors.text, top_left);
    } else {
      if (!concealed) paint_cell_glyph(row, c, cell, h, colors.text, top_left);
      // In cell-by-cell mode the position is saved for revealed secrets as well as hidden ones.
      if (first_of_secret) save_secret_position(*secret, Rect::from_origin_size(top_left, {wide ? 2 * w_ : w_, h_}));
    }
    if (!concealed) add_decoration(cell, h, colors.text, top_left);
  }

  // Neighbouring cells mostly share a style: the colours of the last plain cell are reused.
  CellColors colors_of(const Cell& cell, const Highlight& h, bool under_cursor) {
    // A cell is plain when no highlight and no cursor takes part in its colours. Only then does
    // the result follow from the key alone, as text alpha, palette and contrast mode are fixed for
    // the paint. If cell_colors comes to read another field of the cell, that field must join the
    // key.
    const bool plain = !under_cursor && !h.in_link && !h.in_filter_match && !h.marked_text &&
                       h.find == Highlight::Find::None && h.secret == Highlight::Secret::None;
    const auto key = std::tuple(cell.fg_bits, cell.bg_bits, cell.flags);
    if (plain && last_plain_ && last_plain_->first == key) return last_plain_->second;
    const CellColors colors = cell_colors(cell, palette_, h, rows_.text_alpha, params_.minimum_contrast, contrast_,
                                          under_cursor ? std::optional(cursor_color_) : std::nullopt);
    if (plain) last_plain_.emplace(key, colors);
    return colors;
  }

  void save_secret_position(const SecretAt& secret, Rect rect) {
    if (target_.positions) {
      // The handle is part of the name, so several secrets on screen do not overwrite each other's
      // positions.
      target_.positions->save_position(std::string(first_cell_in_secret_position) + std::to_string(secret.handle), rect);
    }
  }

  // Below the text go the placements with a negative stacking index, into the current layer; the
  // rest into a layer of their own above it.
  void paint_images() {
    // Placements are anchored in rows that still count the ones dropped from the grid, so the
    // dropped count is added before the lookup. With 100 dropped rows, painting rows 0 to 23 asks
    // for anchors in 100 to 123. The `end - 1` relies on render_rows having turned away an empty
    // range.
    const auto& map = grid_.image_map();
    if (map.empty()) return;
    const std::uint64_t dropped = grid_.dropped_rows();
    const auto placements = map.placements_in_rows(rows_.first + dropped, rows_.end - 1 + dropped);
    // Splits the list at the first index that is not negative, which separates the two groups only
    // while the placements come sorted by z_index.
    const auto upper = std::find_if(placements.begin(), placements.end(), [](const auto& p) { return p.z_index >= 0; });
    for (auto it = placements.begin(); it != upper; ++it) paint_image(*it, dropped);
    // Returning here avoids opening a layer with nothing in it. Past this point start_layer and
    // stop_layer must stay paired.
    if (upper == placements.end()) return;
    target_.scene.start_layer(kivoui::scene::ClipBounds::none);
    for (auto it = upper; it != placements.end(); ++it) paint_image(*it, dropped);
    target_.scene.stop_layer();
  }

  void paint_image(const model::image_map::PaintedPlacement& placement, std::uint64_t dropped) {
    const auto& info = grid_.image_map().placement_info();
    const auto found = info.find({placement.image_id, placement.placement_id});
    // An anchor above the first kept row would make the unsigned subtraction below wrap round to a
    // huge row, so such a placement is not drawn.
    if (found == info.end() || placement.anchor.row < dropped) return;
    const float width = static_cast<float>(found->second.width_px);
    const float height = static_cast<float>(found->second.height_px);
    const float scale = target_.scene.scale_factor();
    // The raster is asked for in device pixels, while the rectangle below stays in layout units,
    // so a higher scale factor gives a sharper image of the same size.
    const RasterSize size = image_raster_size(width, height, scale);
    const auto loaded = rows_.images(placement.image_id, size);
    // No result yet means nothing is drawn in this paint, and nothing is logged.
    if (!loaded) return;
    if (const auto* ready = std::get_if<image_load::Ready>(&*loaded)) {
      if (!ready->bitmap) return;
      const Vec2 at{x0_ + static_cast<float>(placement.anchor.column) * w_,
                    y0_ + static_cast<float>(placement.anchor.row - dropped) * h_};
      // Shown at the placement's size, whatever the raster was capped to.
      target_.scene.draw_image(Rect::from_origin_size(at, {width, height}), ready->bitmap, 1.0f);
    } else if (std::holds_alternative<image_load::Animated>(*loaded)) {
      logger()->warn("Image should be static");
    } else if (std::holds_alternative<image_load::Failed>(*loaded)) {
      logger()->warn("Could not load image to render (image id = {})", placement.image_id);
    }
  }

  // A lock in place of each hidden cell; the secret's first cell also anchors its tooltip.
  void paint_secret_icon(const SecretAt& secret, bool first, bool wide, Rgba color, Vec2 top_left) {
    const Vec2 box{wide ? 2 * w_ : w_, h_};
    const float scale = target_.scene.scale_factor();
    // At least one pixel per side, so that a very small cell still asks for a valid icon size.
    const auto px = [&](float v) { return static_cast<std::uint32_t>(std::max(1.0f, std::nearbyint(v * scale))); };
    const std::uint32_t width = px(box.x), height = px(box.y);
    auto icon = target_.shapes.get(secret_icon, width, height);
    if (!icon) {
      logger()->warn("Secret icon should be loaded");
      return;
    }
    // Comes after the icon check, so a secret whose icon could not be had saves no position.
    if (first) save_secret_position(secret, Rect::from_origin_size(top_left, box));
    // The icon is drawn at exactly the size of its pixels, not stretched to the cell. A cell 8.4
    // wide at scale 2 gives 17 pixels, or 8.5 units, and centring moves it 0.05 to the left.
    const Vec2 size{static_cast<float>(width) / scale, static_cast<float>(height) / scale};
    const Vec2 at{top_left.x + (box.x - size.x) * 0.5f, top_left.y + (box.y - size.y) * 0.5f};
    target_.scene.draw_icon(Rect::from_origin_size(at, size), std::move(icon), 1.0f, color);
  }

  // A run may wrap over several rows: only its end moves, and draw_background_run fills everything
  // between start and end. That is why whatever breaks the sequence of cells, such as a blank, has
  // to close the run first.
  void extend_run(std::uint64_t r, std::uint64_t c, Rgba color) {
    if (run_ && run_->color == color) {
      run_->end_row = static_cast<double>(r);
      run_->end_col = c;
      return;
    }
    close_run();
    // A fully transparent background opens no run, so an open run has a visible colour.
    if (color.a != 0) run_ = BackgroundRun{static_cast<double>(r), c, static_cast<double>(r), c, color};
  }

  // Does nothing without an open run, so callers need not check first.
  void close_run() {
    if (!run_) return;
    draw_background_run({x0_, y0_}, *run_, params_.cell, last_column_, target_.scene);
    run_.reset();
  }

  // A block element or separator goes to the shape list; true when the cell holds one.
  bool add_stretchable(const Cell& cell, Rgba color, Vec2 top_left) {
    // The shape fills the whole cell, or both cells of a wide character, and no font glyph is
    // used. Calling this already queues the shape, so callers must rule out hidden cells
    // beforehand.
    const StretchableClass glyph_class = stretchable_glyph_class(cell.c);
    if (glyph_class == not_stretchable) return false;
    const float width = (cell.flags & flags::WIDE) ? 2 * w_ : w_;
    stretchable_.push_back({Rect::from_origin_size(top_left, {width, h_}), color, glyph_class});
    return true;
  }

  void add_text(const Row& row, std::uint64_t c, const Cell& cell, const Highlight& h, Rgba color, Vec2 top_left) {
    text_.set_font(variant_properties(variant_of(cell, h), rows_.regular_font), params_.font_family);
    // A spacer adds no character. Later characters still land correctly, because each one carries
    // its own column.
    if (cell.flags & spacer_flags) return;
    const bool hidden_secret = h.secret != Highlight::Secret::None && h.secret_hidden;
    // The order of the tests matters: add_stretchable queues a shape as a side effect, so hidden
    // and concealed cells must be caught before it is reached. In all these cases a space holds
    // the cell's place in the text.
    if (hidden_secret || (cell.flags & flags::HIDDEN) || add_stretchable(cell, color, top_left) || cell.c == '\t') {
      text_.push(' ', c, color);
      return;
    }
    if (const auto* extra = cell.has_extra() ? row.extra(c) : nullptr; extra && extra->has_grapheme()) {
      // All characters of the cluster get the same column, which is how paint_row_text later knows
      // that their glyphs belong together.
      for (char32_t ch : code_points(extra->grapheme)) text_.push(ch, c, color);
      return;
    }
    text_.push(cell.c == 0 ? U' ' : cell.c, c, color);
  }

  // A font with the backend's table of plain ASCII glyphs, which is borrowed and not freed here. A
  // null table is remembered too, so an unsuitable font is asked about only once per paint.
  struct PlainFont {
    kivoui::fonts::FamilyId family = 0;
    Properties properties;
    FontId font = 0;
    const kivoui::fonts::PlainAscii* glyphs = nullptr;
  };
  // Returns a copy, because a later emplace_back may move the list and would leave a reference
  // dangling. A paint meets few fonts, so a linear search is enough.
  PlainFont plain_font(kivoui::fonts::FamilyId family, Properties properties) {
    for (const PlainFont& known : plain_fonts_)
      if (known.family == family && known.properties == properties) return known;
    auto& backend = target_.fonts.backend();
    const FontId font = backend.select_font(family, properties.style, properties.weight);
    return plain_fonts_.emplace_back(PlainFont{family, properties, font, backend.plain_ascii_glyphs(font)});
  }

  // A row of printable ASCII whose fonts shape it to their nominal glyphs draws them straight:
  // the line layout would give one glyph per character, in the run's font. False when it is not
  // such a row; nothing is drawn then.
  bool paint_plain_row_text(float y) {
    using kivoui::fonts::PlainAscii;
    const std::string& text = text_.text;
    // Each character adds one column entry but one or more bytes, so equal sizes prove that every
    // character is a single byte and that byte index and character index agree.
    if (text.size() != text_.columns.size()) return false;
    const auto slot = [](char c) { return static_cast<std::size_t>(static_cast<unsigned char>(c)) - PlainAscii::first; };
    for (const char c : text)
      if (slot(c) > PlainAscii::last - PlainAscii::first) return false;  // below the range wraps around
    std::size_t next = 0;
    plain_runs_.clear();
    for (const auto& run : text_.runs) {
      // The runs must cover the text from start to end without gaps or overlaps, since each
      // character is drawn in the font of its run. A gap would leave characters undrawn.
      if (run.start != next || run.end <= run.start || run.end > text.size()) return false;
      const PlainFont font = plain_font(run.family, run.properties);
      if (!font.glyphs) return false;
      for (std::size_t i = run.start; i < run.end; ++i)
        if (font.glyphs->glyph[slot(text[i])] == 0) return false;
      plain_runs_.push_back(font);
      next = run.end;
    }
    if (next != text.size()) return false;
    // Drawing starts only after the whole row has passed the checks. Were it mixed with them, a
    // late failure would send the row to the layout as well and draw its first glyphs twice.
    for (std::size_t r = 0; r < text_.runs.size(); ++r) {
      const PlainFont& font = plain_runs_[r];
      for (std::size_t i = text_.runs[r].start; i < text_.runs[r].end; ++i) {
        const float x = x0_ + static_cast<float>(text_.columns[i]) * w_;
        target_.scene.draw_glyph({x, y}, font.glyphs->glyph[slot(text[i])], font.font, params_.font_size,
                                 text_.colors[i]);
      }
    }
    return true;
  }

  void paint_row_text(std::uint64_t r) {
    // The last run is still open when the cells are done; without this its characters would belong
    // to no run.
    text_.close_run(params_.font_family);
    if (text_.runs.empty()) return;
    if (paint_plain_row_text(y0_ + static_cast<float>(r) * h_ + params_.baseline)) return;
    const kivoui::text_layout::LineStyle style{params_.font_size, params_.line_height_ratio, 0.8f};
    auto& layout = target_.fonts.backend().text_layout();
    const float max_width = static_cast<float>(columns_) * w_;
    kivoui::presenter::SharedLine cached;
    std::optional<kivoui::text_layout::Line> fresh;
    // The cache drops a leading byte-order mark, which would shift the glyphs off their columns.
    if (target_.text_layouts && !text_.text.starts_with("\xEF\xBB\xBF")) {
      cached = target_.text_layouts->layout_line(layout, text_.text, style, text_.runs, max_width, 0);
    } else {
      fresh.emplace(layout.layout_line(text_.text, style, text_.runs, max_width, 0));
    }
    const kivoui::text_layout::Line& line = cached ? *cached : *fresh;
    const float y = y0_ + static_cast<float>(r) * h_ + params_.baseline;
    // A glyph of the same cell as the one before it (a combining mark, a part of a cluster the
    // font does not join, in its font or a fallback's) keeps the layout's offset from that glyph:
    // marks are placed relative to their base, and drawn at the cell's left edge they would land
    // on the cell before.
    std::optional<std::uint64_t> previous_column;
    float previous_x = 0, previous_layout_x = 0;
    for (const auto& run : line.runs) {
      for (const auto& glyph : run.glyphs) {
        // The glyph's index counts characters and selects the column and colour. An index beyond
        // the text has neither, so the glyph is skipped.
        if (glyph.index >= text_.columns.size()) continue;
        const std::uint64_t column = text_.columns[glyph.index];
        const float layout_x = glyph.position_along_baseline.x;
        // Say column 3 is 8 wide and its base sits at layout x 24.5 with the mark at 27. The base
        // is drawn at x0_ + 24 and the mark 2.5 after it, at x0_ + 26.5.
        const float x = column == previous_column ? previous_x + (layout_x - previous_layout_x)
                                                  : x0_ + static_cast<float>(column) * w_;
        target_.scene.draw_glyph({x, y}, glyph.id, run.font_id, line.font_size, text_.colors[glyph.index]);
        previous_column = column;
        previous_x = x;
        previous_layout_x = layout_x;
      }
    }
  }

  // Selected on first use and kept for the paint. Slot 0 is already filled by the constructor.
  FontId font(std::size_t variant) {
    if (!fonts_[variant]) {
      fonts_[variant] = target_.fonts.select_font(params_.font_family, variant_properties(variant, rows_.regular_font));
    }
    return *fonts_[variant];
  }

  void paint_cell_glyph(const Row& row, std::uint64_t c, const Cell& cell, const Highlight& h, Rgba color,
                        Vec2 top_left) {
    if (cell.flags & spacer_flags) return;
    const FontId cell_font = font(variant_of(cell, h));
    const Vec2 at{top_left.x, top_left.y + params_.baseline};
    // Tested before the shapes and graphemes below, so that a hidden cell shows an asterisk
    // whatever it holds.
    if (h.secret != Highlight::Secret::None && h.secret_hidden) {
      if (auto glyph = target_.fonts.glyph_for_char(cell_font, '*', true)) {
        // The lookup returns the font along with the glyph, and the glyph has to be drawn in that
        // font, which need not be cell_font.
        target_.scene.draw_glyph(at, glyph->second, glyph->first, params_.font_size, color);
      }
      return;
    }
    if (add_stretchable(cell, color, top_left)) return;
    if (const auto* extra = cell.has_extra() ? row.extra(c) : nullptr; extra && extra->has_grapheme()) {
      // A cluster draws only when the font makes one glyph of it.
      kivoui::text_layout::StyleRun run;
      // The end of the run is counted in code points, not in bytes of the grapheme.
      run.end = code_points(extra->grapheme).size();
      run.family = params_.font_family;
      run.properties = variant_properties(variant_of(cell, h), rows_.regular_font);
      const auto line = target_.fonts.backend().text_layout().layout_line(
          extra->grapheme, {params_.font_size, params_.line_height_ratio, 0.8f}, std::span(&run, 1), 4 * w_, 0);
      if (line.runs.size() == 1 && line.runs[0].glyphs.size() == 1) {
        target_.scene.draw_glyph(at, line.runs[0].glyphs[0].id, line.runs[0].font_id, params_.font_size, color);
      }
      // Returns even when nothing was drawn; the cell's base character is not used in place of the
      // cluster.
      return;
    }
    if (cell.c == 0 || cell.c == ' ' || cell.c == '\t') return;
    if (auto glyph = target_.fonts.glyph_for_char(cell_font, cell.c, true)) {
      target_.scene.draw_glyph(at, glyph->second, glyph->first, params_.font_size, color);
    }
  }

  // At most one bar per cell, the first that applies: an underline hides a strike, and either
  // hides the link line. With h_ = 20 and thickness_ = 1.2, an underline starts at 18.8, a double
  // one at 17.6 as one bar of twice the thickness, and a strike at 8.8.
  void add_decoration(const Cell& cell, const Highlight& h, Rgba text_color, Vec2 top_left) {
    const float width = (cell.flags & flags::WIDE) ? 2 * w_ : w_;
    const auto bar = [&](float y, float height, Rgba color) {
      decorations_.push_back({Rect::from_origin_size({top_left.x, top_left.y + y}, {width, height}), color});
    };
    if (cell.flags & flags::DOUBLE_UNDERLINE) {
      bar(h_ - 2 * thickness_, 2 * thickness_, text_color);
    } else if (cell.flags & flags::UNDERLINE) {
      bar(h_ - thickness_, thickness_, text_color);
    } else if (cell.flags & flags::STRIKE) {
      bar(0.5f * h_ - thickness_, thickness_, text_color);
    } else if (h.in_link) {
      bar(h_ - thickness_, thickness_, link_color);
    }
  }

  const RowsToPaint& rows_;
  const RenderParams& params_;
  PaintTarget& target_;
  const model::grid::GridHandler& grid_;
  PaletteView palette_;
  MatchCursor matches_;
  MatchCursor filter_matches_;
  // The grid row last handled by draw_filter_separators; unset until the first one.
  std::optional<std::uint64_t> previous_grid_row_;
  // Left edge of column 0 with the horizontal offset applied, top of displayed row 0, and the
  // cell's size.
  float x0_, y0_, w_, h_;
  std::uint64_t columns_, last_column_;
  GridPoint cursor_;
  Rgba cursor_color_;
  float thickness_;
  std::optional<GridRange> link_, announced_link_;
  bool link_announced_ = false;
  ContrastCache contrast_;
  std::optional<std::pair<std::tuple<std::uint32_t, std::uint32_t, std::uint16_t>, CellColors>> last_plain_;
  // The background run not yet drawn; extend_run and close_run are the only ones to change it.
  std::optional<BackgroundRun> run_;
  std::vector<Decoration> decorations_;
  std::vector<StretchableGlyph> stretchable_;
  RowText text_;
  std::vector<PlainFont> plain_fonts_;  // fonts asked about in this paint
  std::vector<PlainFont> plain_runs_;   // the current row's
  // Indexed by the result of variant_of.
  std::array<std::optional<FontId>, 4> fonts_{};
  std::vector<char32_t> marked_;
  // Next character of marked_ to place. Together with skip_next_ it ties the painter to one
  // forward pass.
  std::size_t marked_next_ = 0;
  bool skip_next_ = false;
  GridPoint cursor_after_marked_;
};

}  // namespace

// Scales both sides by the same factor, so the proportions hold up to rounding. The smallest
// factor needed by the two side limits and the pixel limit wins, and an image within all of them
// keeps its size.
RasterSize image_raster_size(float width, float height, float scale) {
  const auto side = [&](float v) {
    const double px = std::nearbyint(double{v} * scale);  // half to even in the default mode
    // A size that is infinite or not a number becomes 1, and the upper bound is the largest value
    // the 32-bit result can hold.
    return std::clamp(std::isfinite(px) ? px : 1.0, 1.0, 4294967295.0);
  };
  double w = side(width), h = side(height);
  double shrink = std::min({1.0, max_image_raster_side / w, max_image_raster_side / h});
  // The square root is there because the factor applies to both sides: four times too many pixels
  // needs a factor of 0.5, not 0.25.
  shrink = std::min(shrink, std::sqrt(static_cast<double>(max_image_raster_pixels) / (w * h)));
  if (shrink < 1.0) {
    // Rounded down, since rounding up could pass a limit again; the lower bound of 1 keeps a very
    // thin image from losing a side.
    w = std::max(1.0, std::floor(w * shrink));
    h = std::max(1.0, std::floor(h * shrink));
  }
  return {static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

void render_rows(const RowsToPaint& rows, const RenderParams& params, PaintTarget& target) {
  // Painter relies on this check: it subtracts first from end, and 1 from end, in unsigned numbers
  // that would wrap for an empty range.
  if (rows.first >= rows.end) return;
  Painter(rows, params, target).paint();
}

// Never returns 0: control characters and combining marks also take a cell in marked text, unlike
// in cell_count.
std::uint64_t marked_text_cells(char32_t c) {
  if (c < 0xA0) return 1;
  return utf8proc_charwidth(static_cast<utf8proc_int32_t>(c)) == 2 ? 2 : 1;
}

GridPoint cursor_point_after_marked_text(const model::grid::GridHandler& grid) {
  GridPoint p = grid.cursor_point();
  const std::uint64_t columns = grid.columns();
  // Without columns the division below would be by zero.
  if (!grid.marked_text() || columns == 0) return p;
  for (char32_t c : code_points(*grid.marked_text())) {
    // Wraps at the right edge. With 80 columns, a wide character at column 78 gives 80, which
    // becomes column 0 of the next row.
    const std::uint64_t col = p.col + marked_text_cells(c);
    p = {p.row + col / columns, col % columns};
  }
  return p;
}

std::uint64_t content_rows(const model::grid::GridHandler& grid) {
  const GridPoint cursor = cursor_point_after_marked_text(grid);
  // The cursor's row counts only when something stands before the cursor in it: at row 5 column 0
  // there are 5 rows, at column 3 there are 6.
  const std::uint64_t to_cursor = cursor.row + (cursor.col != 0 ? 1 : 0);
  if (grid.finished()) return to_cursor;
  // While output still arrives, a program may have moved the cursor back over rows it wrote (a
  // progress display redrawn from its top): they stay in view.
  const auto furthest = grid.max_cursor_point();
  return std::max(to_cursor, furthest.line + grid.history_size() + (furthest.col != 0 ? 1 : 0));
}

// Rows cut by an edge count as visible. With 100 rows of height 20, origin 0, visible y 50 and a
// view 300 high, the first row is floor(2.5) = 2. Below the view lie 82.5 rows, of which 82 are
// wholly hidden, so end is 18 and exclusive. A grid scrolled out of view can give first >= end,
// which render_rows ignores.
std::pair<std::uint64_t, std::uint64_t> visible_rows(std::uint64_t total_rows, Vec2 origin, Vec2 visible,
                                                     const RenderParams& params) {
  const double h = params.cell.line_height;
  // Written this way round so that a height that is not a number is refused too, before anything
  // is divided by it.
  if (!(h > 0)) return {0, 0};
  const std::uint64_t first = saturating_row(std::floor(std::max(0.0, (double{visible.y} - origin.y) / h)));
  const double below =
      ((double{origin.y} + static_cast<double>(total_rows) * h) - (double{visible.y} + params.bounds_height)) / h;
  const std::uint64_t hidden = saturating_row(std::trunc(below));
  const std::uint64_t end = hidden > total_rows ? 0 : total_rows - hidden;
  return {first, end};
}

void paint_whole_grid(const model::grid::GridHandler& grid, Vec2 origin, Vec2 visible, const RenderParams& params,
                      PaintTarget& target) {
  const auto [first, end] = visible_rows(content_rows(grid), origin, visible, params);
  // Only the grid, the range and the origin are set, so no matches, filter, links or images are
  // passed. The cursor has to be drawn separately with paint_grid_cursor.
  render_rows(RowsToPaint{.grid = grid, .first = first, .end = end, .origin = origin}, params, target);
}

// Draws up to three rectangles: the rest of the first row, a block of whole rows, and the start of
// the last row. A run from row 2 column 5 to row 4 column 3 in 80 columns gives 75 cells, one full
// row and 4 cells.
void draw_background_run(Vec2 origin, const BackgroundRun& run, CellSize cell, std::uint64_t last_column,
                         kivoui::scene::Scene& scene) {
  if (run.color.a == 0) return;
  const float w = cell.width, h = cell.line_height;
  const auto rect = [&](float row, std::uint64_t col, float cells, float lines) {
    scene.draw_rect_without_hit_recording(
             Rect::from_origin_size({origin.x + static_cast<float>(col) * w, origin.y + row * h}, {cells * w, lines * h}))
        .with_background(run.color);
  };
  const auto start_row = static_cast<float>(run.start_row), end_row = static_cast<float>(run.end_row);
  const auto span = [](std::uint64_t from, std::uint64_t to) {
    // Both columns are included, and an end before the start still gives one cell, where the
    // unsigned subtraction would wrap.
    return to < from ? 1.0f : static_cast<float>(to - from + 1);
  };
  // Rows are held as floating-point numbers, so equality is tested with a tolerance.
  if (std::abs(end_row - start_row) < 0.00001f) {
    rect(start_row, run.start_col, span(run.start_col, run.end_col), 1);
    return;
  }
  rect(start_row, run.start_col, span(run.start_col, last_column), 1);
  const float between = std::max(0.0f, end_row - start_row - 1);
  if (between > 0) rect(start_row + 1, 0, static_cast<float>(last_column + 1), between);
  rect(start_row + 1 + between, 0, static_cast<float>(run.end_col + 1), 1);
}

void paint_grid_cursor(const model::grid::GridHandler& grid, Vec2 origin, const RenderParams& params,
                       PaintTarget& target) {
  if (!(grid.mode() & model::grid::term_mode::SHOW_CURSOR)) return;
  const GridPoint p = cursor_point_after_marked_text(grid);
  const auto row = grid.row(p.row);
  // Null when the cursor stands on a row or column the grid has no cell for; the cursor is then
  // drawn one cell wide and without a character.
  const Cell* cell = row && p.col < row->size() ? &(*row)[p.col] : nullptr;
  const bool wide = cell && (cell->flags & flags::WIDE);
  const float w = params.cell.width, h = params.cell.line_height;
  const Vec2 top_left{origin.x + params.horizontal_offset + static_cast<float>(p.col) * w,
                      rounded(origin.y) + static_cast<float>(p.row) * h};
  const float width = wide ? 2 * w : w;
  const Rgba color = params.cursor_color();
  auto& scene = target.scene;
  switch (grid.cursor_style().shape) {
    case model::ansi::TerminalCursorShape::Beam:
      // One cell's share wide even on a wide character, and never thinner than 1: a cell 8 wide
      // gives 1.2, a cell 5 wide gives 1.
      scene.draw_rect_without_hit_recording(Rect::from_origin_size(top_left, {std::max(1.0f, w * 0.15f), h}))
          .with_background(color);
      return;
    case model::ansi::TerminalCursorShape::Underline: {
      const float bar = std::max(1.0f, std::round(w) * 0.15f);
      scene.draw_rect_without_hit_recording(Rect::from_origin_size({top_left.x, top_left.y + h - bar}, {width, bar}))
          .with_background(color);
      return;
    }
    case model::ansi::TerminalCursorShape::Block: break;
  }
  scene.draw_rect_without_hit_recording(Rect::from_origin_size(top_left, {width, h})).with_background(color);
  // The character under a block cursor is drawn again in the background colour, kept readable.
  if (!cell || cell->c == 0 || cell->c == ' ' || stretchable_glyph_class(cell->c) != not_stretchable) return;
  const PaletteView palette{params.palette, params.overrides};
  ContrastCache contrast;
  // Alpha is set to 255 because the character has to be opaque on the block, even if the
  // terminal's background colour is see-through.
  const Rgba text = contrast.adjusted(palette[257].with_alpha(255), color);
  const bool bold = cell->flags & flags::BOLD, italic = cell->flags & flags::ITALIC;
  const FontId font = target.fonts.select_font(
      params.font_family, {italic ? Style::Italic : Style::Normal, bold ? Weight::Bold : Weight::Normal});
  if (auto glyph = target.fonts.glyph_for_char(font, cell->c, true)) {
    scene.draw_glyph({top_left.x, top_left.y + params.baseline}, glyph->second, glyph->first, params.font_size, text);
  }
}

}  // namespace kivo::terminal::grid_renderer
