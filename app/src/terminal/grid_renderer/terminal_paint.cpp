/*
 * Turns terminal grids into calls to render_rows, which draws their rows into the paint target.
 * For a whole session, the alternate screen or each shown block passes through paint_grid, which
 * clips the grid to the rows on screen, attaches filter, find matches, link, secrets and images,
 * and draws the cursor last. Block positions are kept in rows and turned into pixels by the line
 * height just before painting. The other entry points paint chosen grids without that clipping and
 * without a cursor. Secret and image lookups hold references to the grid and caches they were made
 * from, so those must outlive the painting.
 */
#include "terminal/grid_renderer/terminal_paint.h"

#include <type_traits>

#include "terminal/model/blocks/block_list.h"
#include "terminal/model/grid/grid_handler.h"
#include "terminal/model/terminal_model.h"

namespace kivo::terminal::grid_renderer {

namespace {

// A cursor that the terminal mode hides does not count, whatever its shape. The answer only
// informs the row painter; the cursor itself is drawn by paint_grid_cursor.
bool shows_block_cursor(const model::grid::GridHandler& grid) {
  return (grid.mode() & model::grid::term_mode::SHOW_CURSOR) &&
         grid.cursor_style().shape == model::ansi::TerminalCursorShape::Block;
}

// The grid's secrets as the painter reads them: the one place that knows the grid's secret map.
SecretLookup secrets_of(const model::grid::GridHandler& grid) {
  // The lookup captures the grid by reference and copies out only the handle, range and revealed
  // flag, so it must not be kept longer than the grid.
  return [&grid](GridPoint p) -> std::optional<SecretAt> {
    const auto found = grid.secret_at(p);
    if (!found) return std::nullopt;
    const auto& [handle, secret] = *found;
    return SecretAt{handle, GridRange{secret->start, secret->end, false}, secret->is_revealed};
  };
}

// The grid's output filter as the painter reads it, when the grid is filtered.
std::optional<FilteredRows> filter_of(const model::grid::GridHandler& grid) {
  const auto* shown = grid.displayed_output();
  // Both parts are needed: the displayed output says which rows remain, the filter holds the
  // matches to mark in them. With either missing the grid is painted unfiltered.
  if (!shown || !grid.filter()) return std::nullopt;
  FilteredRows rows;
  for (const auto& range : shown->ranges()) {
    // A range from row 5 to row 5 is kept; one from 5 to 4 is empty and dropped.
    if (range.end >= range.start) rows.shown.emplace_back(range.start, range.end);
  }
  for (const auto& match : grid.filter()->matches) rows.matches.push_back({match.start, match.end, false});
  rows.context_lines = grid.filter()->context_lines;
  // The two counts differ under a filter: this one is the height as shown and replaces the
  // caller's row count in paint_grid, the next one is the height of the unfiltered content.
  rows.displayed_rows = shown->displayed_row_count();
  rows.content_rows = content_rows(grid);
  return rows;
}

// The grid's find highlights, asked for only when some of its rows are on screen.
struct FindRequest {
  // May be null, or point to an empty function when the caller has no find open; paint_grid checks
  // both before calling.
  const FindHighlightsFor* find = nullptr;
  std::optional<std::size_t> block;
  bool output = false;
};

void paint_grid(const model::grid::GridHandler& grid, kivoui::Vec2 origin, kivoui::Vec2 visible, std::uint64_t rows,
                bool cursor, const ImageSource& images, const RenderParams& params, PaintTarget& target,
                FindRequest find = {}, std::optional<GridRange> link = std::nullopt) {
  auto filter = filter_of(grid);
  // Clipping must use the filtered height, since the rows on screen are then counted among the
  // displayed ones and not among all rows of the grid.
  if (filter) rows = filter->displayed_rows;
  const auto [first, end] = visible_rows(rows, origin, visible, params);
  RowsToPaint paint{.grid = grid, .first = first, .end = end, .origin = origin,
                    .block_cursor = cursor && shows_block_cursor(grid)};
  // Declared outside the condition so that the ranges live until render_rows returns, and
  // paint.find may refer to them.
  GridFindHighlights highlights;
  // With first equal to end the grid has no row on screen, and the matches are not even asked for.
  // This saves the request for each block scrolled out of view.
  if (find.find && *find.find && first < end) {
    highlights = (*find.find)(find.block, find.output);
    paint.find = FindMatches{highlights.ranges, highlights.last_first};
    paint.focused_match = highlights.focused;
  }
  paint.filter = std::move(filter);
  paint.link = link;
  // The lookup stays unset when secrets are to be shown or the grid has none, so the row painter
  // has nothing to mask.
  if (!params.secrets_revealed && !grid.secret_index().empty()) paint.secrets = secrets_of(grid);
  if (!grid.image_map().empty()) paint.images = images;
  render_rows(paint, params, target);
  // Comes after the rows so that the cursor lies on top of them.
  if (cursor) paint_grid_cursor(grid, origin, params, target);
}

// Column of the row's last non-blank cell; 0 when the row is blank.
std::uint64_t last_used_column(const model::grid::GridHandler& grid, std::uint64_t r) {
  const model::grid::RowRef row = grid.row(r);
  if (!row) return 0;
  const std::uint64_t end = row->text_end(grid.columns());
  // text_end is one past the last used cell, so an end of 10 gives column 9. A row with only its
  // first cell used gives 0, the same as a blank row.
  return end == 0 ? 0 : end - 1;
}

// The command-grid row that the right prompt shares, by where the prompt ended.
std::uint64_t rprompt_row(const model::block::Block& block) {
  const auto& command = block.command_grid().grid();
  return std::visit(
      [&](const auto& end) -> std::uint64_t {
        using E = std::decay_t<decltype(end)>;
        if constexpr (std::is_same_v<E, model::block::prompt_end::Empty>) {
          return 0;
        } else if constexpr (std::is_same_v<E, model::block::prompt_end::At>) {
          // A prompt ending on row 2 with a line break puts the typed command on row 3, and the
          // right prompt goes there with it.
          return end.point.row + (end.ends_with_line_break ? 1 : 0);
        } else {
          // The end of the prompt is not known as a point here, so the cursor's current row stands
          // in for it.
          return command.cursor_point().row;
        }
      },
      block.header().prompt_end());
}

}  // namespace

std::optional<RpromptPlace> rprompt_place(const model::block::Block& block, float cell_width) {
  const auto& rprompt = block.rprompt_grid();
  const auto furthest = rprompt.grid().max_cursor_point();
  // An unfinished right prompt, or one whose cursor never left the first cell, has no place.
  if (!rprompt.finished() || (furthest.line == 0 && furthest.col == 0)) return std::nullopt;
  const auto& command = block.command_grid().grid();
  const std::uint64_t row = rprompt_row(block);
  const std::uint64_t used = last_used_column(command, row);
  const std::uint64_t width = furthest.col;
  const std::uint64_t last = command.columns() == 0 ? 0 : command.columns() - 1;
  const float limit = static_cast<float>(last) * cell_width - static_cast<float>(width) * cell_width;
  // With 80 columns and a right prompt 20 wide, the last column is 79 and the start is 59: text up
  // to column 58 fits, text reaching 59 does not. A prompt wider than the grid makes the limit
  // negative, so this also keeps the unsigned subtraction below from wrapping.
  if (!(static_cast<float>(used) * cell_width < limit)) return std::nullopt;
  return RpromptPlace{row, last - width};
}

// Asks rprompt_place, the same function paint_rprompt uses, so the answer agrees with what gets
// painted.
bool rprompt_fits(const model::block::Block& block, float cell_width) {
  return rprompt_place(block, cell_width).has_value();
}

namespace {

// The right prompt beside its prompt row, painted as it stands; `command_top_left` is where the
// command grid's first row is painted.
void paint_rprompt(const model::block::Block& block, kivoui::Vec2 command_top_left, kivoui::Vec2 visible,
                   const RenderParams& params, PaintTarget& target) {
  const auto place = rprompt_place(block, params.cell.width);
  if (!place) return;
  // The place is in cells of the command grid: column 59 at a cell width of 8 starts 472 pixels
  // right of the grid's left edge.
  const kivoui::Vec2 top_left{command_top_left.x + static_cast<float>(place->column) * params.cell.width,
                              command_top_left.y + static_cast<float>(place->row) * params.cell.line_height};
  paint_whole_grid(block.rprompt_grid().grid(), top_left, visible, params, target);
}

}  // namespace

ImageSource cached_images(kivoui::assets::AssetCache& assets, kivoui::image_cache::ImageCache& images,
                          std::vector<kivoui::assets::AssetHandle>& requests) {
  return [&assets, &images, &requests](std::uint32_t id, RasterSize size) -> std::optional<ImageLoad> {
    using State = kivoui::assets::AssetState<kivoui::image_cache::CachedImage>;
    State state = images.load(kivoui::assets::AssetSource::raw(std::to_string(id)), {size.width, size.height},
                              kivoui::image_cache::ImageFit::Stretch, false, std::nullopt, assets);
    if (const auto* loading = std::get_if<State::Loading>(&state.value)) {
      // An image asked for twice while it loads is listed twice; the list is only appended to
      // here.
      requests.push_back(loading->handle);
      return image_load::Pending{};
    }
    // Never filed, or dropped from the cache since: as if the store lacked it.
    if (std::holds_alternative<State::Evicted>(state.value)) return std::nullopt;
    const auto* loaded = std::get_if<State::Loaded>(&state.value);
    // Neither loading, evicted nor loaded, which leaves a load that ended without an image.
    if (!loaded) return image_load::Failed{};
    if (const auto* still = std::get_if<kivoui::scene::SharedBitmap>(loaded->value.get())) return image_load::Ready{*still};
    return image_load::Animated{};
  };
}

void paint_terminal(model::TerminalModel& model, const model::blocks::BlockList& blocks, const TerminalPaint& paint,
                    const RenderParams& params, PaintTarget& target) {
  const float h = params.cell.line_height;
  // The alternate screen replaces the block list entirely: its height is the grid's visible rows,
  // find is asked without a block index, and only the alternate screen's own link applies.
  if (model.is_alt_screen_active()) {
    const auto& grid = model.alt_screen();
    paint_grid(grid, paint.origin, paint.visible, grid.visible_rows(), paint.show_cursor, paint.images, params,
               target, {&paint.find, std::nullopt, false}, paint.alt_screen_link);
    return;
  }
  const auto& all = blocks.blocks();
  const auto paint_block = [&](std::size_t i, double top) {
    const model::block::Block& block = all[i];
    const bool active = i + 1 == all.size();
    // Before it runs, the active block receives in its command grid (prompt and typed command).
    const bool cursor_in_command = block.state() == model::block::BlockState::BeforeExecution;
    // Adds in rows and in double, then converts once to a float pixel. A block at row 100.5 with a
    // grid offset of 1 and a line height of 20 lands 2030 pixels below the origin.
    const auto at = [&](double offset) {
      return kivoui::Vec2{paint.origin.x, paint.origin.y + static_cast<float>((top + offset) * h)};
    };
    const auto& command = block.command_grid().grid();
    const auto& output = block.output_grid().grid();
    const auto link_in = [&](bool in_output) -> std::optional<GridRange> {
      // The link belongs to one grid, so both the block and the side must match; otherwise it
      // would be underlined at the same cells of other grids.
      if (!paint.link || paint.link->block != i || paint.link->output != in_output) return std::nullopt;
      return paint.link->range;
    };
    // The cursor conditions of this call and of the output call below exclude each other, so at
    // most one grid of the active block gets a cursor.
    paint_grid(command, at(block.command_grid_top()), paint.visible, content_rows(command),
               paint.show_cursor && active && cursor_in_command, paint.images, params, target, {&paint.find, i, false},
               link_in(false));
    paint_rprompt(block, at(block.command_grid_top()), paint.visible, params, target);
    paint_grid(output, at(block.output_grid_top()), paint.visible, content_rows(output),
               paint.show_cursor && active && !cursor_in_command, paint.images, params, target, {&paint.find, i, true},
               link_in(true));
  };
  // A finished block of no height has nothing to show: what its grids hold (a prompt left by a
  // change of prompt) would overlap the next block. The active block paints before it counts rows,
  // but the prompt the shell printed for the command being typed is the input's, not the list's.
  const auto shown = [&](std::size_t i) {
    if (i >= all.size() || all[i].is_hidden()) return false;
    if (all[i].height_in_lines() > 0) return true;
    return i + 1 == all.size() && all[i].state() != model::block::BlockState::BeforeExecution;
  };
  if (paint.blocks != nullptr) {
    for (const auto& [i, top] : *paint.blocks) {
      // The caller's index is tested again by shown, which rejects one past the end of the list.
      // The tops are used as given.
      if (shown(i)) paint_block(i, top);
    }
    return;
  }
  double top = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (!shown(i)) continue;
    paint_block(i, top);
    // Hidden and empty finished blocks were skipped above and take no room. A running block still
    // of height 0 is painted and adds nothing.
    top += all[i].height_in_lines();
  }
}

void paint_grid_rows(const model::grid::GridHandler& grid, std::uint64_t first, std::uint64_t end, kivoui::Vec2 origin,
                     const RenderParams& params, PaintTarget& target) {
  // Images are left unset here too, and the given row range is passed on without clipping it to a
  // visible region.
  RowsToPaint rows{.grid = grid, .first = first, .end = end, .origin = origin};
  if (!params.secrets_revealed && !grid.secret_index().empty()) rows.secrets = secrets_of(grid);
  render_rows(rows, params, target);
}

void paint_single_block(const model::block::Block& block, kivoui::Vec2 origin, const RenderParams& params,
                        PaintTarget& target) {
  const float h = params.cell.line_height;
  const auto& command = block.command_grid().grid();
  const auto& output = block.output_grid().grid();
  const std::uint64_t command_rows = content_rows(command);
  paint_grid_rows(command, 0, command_rows, origin, params, target);
  // The output follows directly below the command's rows, ignoring the offsets the block has in
  // the list: 3 command rows at a line height of 20 put it 60 pixels down.
  paint_grid_rows(output, 0, content_rows(output), {origin.x, origin.y + static_cast<float>(command_rows) * h}, params,
                  target);
}

void paint_block_command(const model::block::Block& block, std::size_t block_index, kivoui::Vec2 origin,
                         const FindHighlightsFor& find, const RenderParams& params, PaintTarget& target) {
  const auto& command = block.command_grid().grid();
  // Unlike paint_single_block, this keeps the block's own offset above its command grid, so the
  // rows sit below the block's top edge as they do in the list.
  const float top = origin.y + static_cast<float>(block.command_grid_top()) * params.cell.line_height;
  RowsToPaint rows{.grid = command, .first = 0, .end = content_rows(command), .origin = {origin.x, top}};
  GridFindHighlights highlights;
  if (find) {
    // False asks for the command grid's matches only, as the output is not painted here.
    highlights = find(block_index, false);
    rows.find = FindMatches{highlights.ranges, highlights.last_first};
    rows.focused_match = highlights.focused;
  }
  if (!params.secrets_revealed && !command.secret_index().empty()) rows.secrets = secrets_of(command);
  render_rows(rows, params, target);
  paint_rprompt(block, {origin.x, top}, {0, 0}, params, target);
}

}  // namespace kivo::terminal::grid_renderer
