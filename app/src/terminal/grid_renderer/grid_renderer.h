// Paints the rows of one terminal grid into the scene while an element paints: backgrounds as
// merged runs, the text (one shaped line per row, or one glyph per cell), block elements and
// powerline separators as exact shapes, underlines and strikeouts, and the block cursor.
//
// Runs on the UI thread with the session's terminal-model lock held by the caller; the grid is
// only read, through its rows, cells and cursor. Nothing is kept between calls but what the
// caller owns (the shape bitmaps).
//
// Drawing order of one call: per row, the background runs that close while its cells are
// walked (a run goes on over row ends while the colour stays), then in shaped mode the row's
// glyphs; after the last row the run still open, the block elements and separators, then the
// underline and strikeout bars.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/geometry.h"
#include "fonts/cache.h"
#include "model/indexing.h"
#include "presenter/position_cache.h"
#include "presenter/text_layout_cache.h"
#include "scene/scene.h"
#include "terminal/grid_renderer/cell_colors.h"
#include "terminal/grid_renderer/stretchable_glyphs.h"
#include "ui/theme/kivo_theme.h"

namespace kivo::terminal::model::grid {
class GridHandler;
}

namespace kivo::terminal::grid_renderer {

using GridPoint = kivo_terminal::model::Point;

// Points from `start` to `end`, `end` itself included unless `end_exclusive`.
struct GridRange {
  GridPoint start;
  GridPoint end;
  bool end_exclusive = false;
  bool contains(GridPoint p) const { return start <= p && (end_exclusive ? p < end : p <= end); }
};

// The find matches of one grid in ascending grid order, or, for the alternate screen, stored
// last match first.
struct FindMatches {
  std::span<const GridRange> ranges;
  bool last_first = false;
};

struct CellSize {
  float width = 0;
  float line_height = 0;
};

// What the element paints with, built once per paint.
struct RenderParams {
  Palette palette{};
  ColorOverrides overrides{};
  kivo_core::ui::theme::KivoTheme theme;
  // The theme's cursor fill; the accent stands in when it has none.
  std::optional<kivo_core::ui::color::Fill> cursor_fill;
  kivoui::fonts::FamilyId font_family = 0;
  float font_size = 13;
  float line_height_ratio = 1.2f;
  CellSize cell;
  // From the top of a cell to the baseline of its glyphs.
  float baseline = 0;
  float horizontal_offset = 0;
  // Height of the painting element; rows below it are not painted.
  float bounds_height = 0;
  bool shaped_rows = true;
  // Secret redaction is off: secrets are drawn as text.
  bool secrets_revealed = false;
  MinimumContrast minimum_contrast = MinimumContrast::OnlyNamedColors;

  Rgba cursor_color() const { return cursor_fill.value_or(theme.accent).to_color(); }
};

// Where a paint goes: the scene and the services an element reaches while painting.
struct PaintTarget {
  kivoui::scene::Scene& scene;
  kivoui::fonts::Cache& fonts;
  ShapeBitmaps& shapes;
  kivoui::presenter::PositionCache* positions = nullptr;
  // Rows whose text and fonts are as in the last frame reuse its layout.
  kivoui::presenter::TextLayoutCache* text_layouts = nullptr;
};

// A secret the grid found, as the painter needs it.
struct SecretAt {
  std::uint64_t handle = 0;
  GridRange range;
  bool revealed = false;
};
// The secret covering a grid point, if any.
using SecretLookup = std::function<std::optional<SecretAt>(GridPoint)>;

inline constexpr std::string_view first_cell_in_secret_position = "terminal_view:first_cell_in_secret_";
inline constexpr std::string_view secret_icon = "bundled/svg/lock.svg";

// A grid painted through its output filter: the grid rows it shows and what it matched.
struct FilteredRows {
  // Inclusive ranges of grid rows, ascending.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> shown;
  // The filter's matches, latest first as the filter keeps them.
  std::vector<GridRange> matches;
  // With context lines around matches, dashed separators mark where rows are hidden.
  std::uint64_t context_lines = 0;
  std::uint64_t displayed_rows = 0;
  // Rows of the grid with content, shown or not.
  std::uint64_t content_rows = 0;
};

namespace image_load {
struct Ready {
  kivoui::scene::SharedBitmap bitmap;
};
// Decoded, but an animation: the grid only shows still images.
struct Animated {};
// Still decoding; a later frame draws it.
struct Pending {};
struct Failed {};
}  // namespace image_load
using ImageLoad = std::variant<image_load::Ready, image_load::Animated, image_load::Pending, image_load::Failed>;

// Pixel size of an image raster.
struct RasterSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const RasterSize&) const = default;
};
// No image in the grid is rendered larger than this on either side or in area: a placement can
// ask for any display size, and the raster is what memory and the GPU have to hold.
inline constexpr std::uint32_t max_image_raster_side = 8192;
inline constexpr std::uint64_t max_image_raster_pixels = 8192ull * 4096ull;
// The raster for a display size at a scale: rounded half to even, then shrunk keeping its
// aspect ratio to the caps; at least 1 pixel a side.
RasterSize image_raster_size(float width, float height, float scale);

// The caller's image store: the image for an id at a raster size, none when the store lacks it.
using ImageSource = std::function<std::optional<ImageLoad>(std::uint32_t image_id, RasterSize size)>;

struct RowsToPaint {
  const model::grid::GridHandler& grid;
  std::uint64_t first = 0;
  std::uint64_t end = 0;
  // Top-left of the grid's row 0 in scene coordinates.
  kivoui::Vec2 origin;
  // Replaces the alpha of every text colour.
  std::uint8_t text_alpha = 255;
  kivoui::fonts::Properties regular_font{};
  std::optional<GridRange> link;
  // A hovered link whose first painted cell is announced for its tooltip.
  std::optional<GridRange> announced_link;
  FindMatches find;
  std::optional<GridRange> focused_match;
  // The grid shows a block cursor, whose cell's text stays readable against the cursor colour.
  bool block_cursor = false;
  // Unset while secrets are shown (redaction off): no secret handling at all.
  SecretLookup secrets;
  // The range of the secret under the pointer, drawn in the link colour.
  std::optional<GridRange> hovered_secret;
  // Set when the grid's output is filtered: `first` and `end` then count displayed rows.
  std::optional<FilteredRows> filter;
  // Images placed in the grid; unset: none are drawn.
  ImageSource images;
};

inline constexpr std::string_view first_cell_in_link_position = "terminal_view:first_cell_in_link";

// Paints rows [first, end) of the grid.
void render_rows(const RowsToPaint& rows, const RenderParams& params, PaintTarget& target);

// Rows of a grid that hold content: up to the cursor's row, that row included when the cursor
// has left its first column; while the grid is unfinished, at least up to the furthest point
// the cursor has reached.
std::uint64_t content_rows(const model::grid::GridHandler& grid);

// The rows of `grid`, drawn from `origin`, that meet the visible region starting at `visible`
// and `params.bounds_height` tall.
std::pair<std::uint64_t, std::uint64_t> visible_rows(std::uint64_t total_rows, kivoui::Vec2 origin,
                                                     kivoui::Vec2 visible, const RenderParams& params);

// Every visible content row of the grid without highlights, links or a block cursor.
void paint_whole_grid(const model::grid::GridHandler& grid, kivoui::Vec2 origin, kivoui::Vec2 visible,
                      const RenderParams& params, PaintTarget& target);

// One background run: a stretch of cells of one colour, possibly over several rows.
struct BackgroundRun {
  double start_row = 0;
  std::uint64_t start_col = 0;
  double end_row = 0;
  std::uint64_t end_col = 0;
  Rgba color;
};

// At most three rects: the rest of the first row, the full rows between, the start of the last.
void draw_background_run(kivoui::Vec2 origin, const BackgroundRun& run, CellSize cell, std::uint64_t last_column,
                         kivoui::scene::Scene& scene);

// Cells a character of marked (IME) text covers: 2 for East Asian wide and fullwidth characters
// from U+00A0 on, else 1. Control characters are never wide; they show a replacement mark.
std::uint64_t marked_text_cells(char32_t c);
// The cursor point moved past the grid's marked text, wrapping at the column count.
GridPoint cursor_point_after_marked_text(const model::grid::GridHandler& grid);

// The grid's cursor in its shape (block, underline or beam), when the grid shows it; a block
// cursor redraws its cell's character over it.
void paint_grid_cursor(const model::grid::GridHandler& grid, kivoui::Vec2 origin, const RenderParams& params,
                       PaintTarget& target);

}  // namespace kivo::terminal::grid_renderer
