// Paints a whole terminal session: the alternate screen when it is up, else the visible blocks
// of the block list stacked by their heights (command grid, then output grid), and the cursor in
// the grid that receives output. The caller holds the terminal model's lock.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "assets/asset_cache.h"
#include "image_cache/image_cache.h"
#include "terminal/grid_renderer/grid_renderer.h"

namespace kivo::terminal::model {
class TerminalModel;
namespace block {
class Block;
}
namespace blocks {
class BlockList;
}
}  // namespace kivo::terminal::model

namespace kivo::terminal::grid_renderer {

// The find matches to highlight in one grid, and the focused one.
struct GridFindHighlights {
  std::vector<GridRange> ranges;  // ascending, unless `last_first`
  bool last_first = false;
  std::optional<GridRange> focused;
};
// Asked only for grids with rows on screen: the alternate screen (no block), or a block's command
// grid or output grid.
using FindHighlightsFor = std::function<GridFindHighlights(std::optional<std::size_t> block, bool output)>;

struct TerminalPaint {
  kivoui::Vec2 origin;
  // Top-left of the visible region; rows above it and below `params.bounds_height` are skipped.
  kivoui::Vec2 visible;
  bool show_cursor = true;
  // The session's images, for grids that place any.
  ImageSource images;
  // Unset: no find highlights.
  FindHighlightsFor find = {};
  // Blocks to paint with their tops in rows of the list, when the caller walked the viewport;
  // none paints every block stacked by its height.
  const std::vector<std::pair<std::size_t, double>>* blocks = nullptr;
  // The link under the pointer, underlined: in block `block`'s output grid, else its command grid.
  struct Link {
    std::size_t block = 0;
    bool output = true;
    GridRange range;
  };
  std::optional<Link> link = std::nullopt;
  // The link under the pointer on the alternate screen.
  std::optional<GridRange> alt_screen_link = std::nullopt;
};

// The session's images as the painter asks for them: filed in the asset cache under their id in
// decimal when they arrived, rastered by the image cache. A load still running is added to
// `requests`, so the frame is painted again when it ends.
ImageSource cached_images(kivoui::assets::AssetCache& assets, kivoui::image_cache::ImageCache& images,
                          std::vector<kivoui::assets::AssetHandle>& requests);

void paint_terminal(model::TerminalModel& model, const model::blocks::BlockList& blocks, const TerminalPaint& paint,
                    const RenderParams& params, PaintTarget& target);

// Whether the block's right prompt fits beside its prompt row at this cell width: the row's last
// used column stays left of where the right prompt starts (one column short of the edge).
bool rprompt_fits(const model::block::Block& block, float cell_width);
// The command-grid row the right prompt shares and the column it starts at.
struct RpromptPlace {
  std::uint64_t row = 0;
  std::uint64_t column = 0;
};
std::optional<RpromptPlace> rprompt_place(const model::block::Block& block, float cell_width);

// Rows [first, end) of one grid with row 0 at `origin`, unfiltered, without find matches, links
// or a cursor; secrets masked unless the parameters reveal them.
void paint_grid_rows(const model::grid::GridHandler& grid, std::uint64_t first, std::uint64_t end, kivoui::Vec2 origin,
                     const RenderParams& params, PaintTarget& target);
// One block on its own: its command grid, then its output grid, every row.
void paint_single_block(const model::block::Block& block, kivoui::Vec2 origin, const RenderParams& params,
                        PaintTarget& target);

// A block's prompt and command rows at `origin` (the block's top-left), for the sticky header,
// with the find's matches in them.
void paint_block_command(const model::block::Block& block, std::size_t block_index, kivoui::Vec2 origin,
                         const FindHighlightsFor& find, const RenderParams& params, PaintTarget& target);

}  // namespace kivo::terminal::grid_renderer
