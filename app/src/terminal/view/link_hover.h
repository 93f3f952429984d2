// The terminal view's hovered-link state: which URL or resolved file path under the pointer is
// underlined, and what each pointer move asks of the model (highlight slots), the window (cursor
// shape, redraw) and the path-resolution task. The view applies the returned effects, taking the
// model's lock for the highlight. UI thread.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "core/cursor.h"
#include "terminal/view/path_resolver.h"

namespace kivo::terminal::view {

enum class HoverGrid : std::uint8_t { BlockCommand, BlockOutput, AltScreen };

struct HoveredPoint {
  HoverGrid grid = HoverGrid::BlockOutput;
  std::size_t block_index = 0;  // unused for the alternate screen
  GridPoint point;
  bool operator==(const HoveredPoint&) const = default;
};

// A found link: its grid and its range of displayed points, both ends inclusive.
struct HoveredLink {
  enum class Kind : std::uint8_t { Url, Path };
  HoverGrid grid = HoverGrid::BlockOutput;
  std::size_t block_index = 0;
  GridPoint start;
  GridPoint end;
  Kind kind = Kind::Url;
  std::string target;  // the URL or the absolute path
  bool operator==(const HoveredLink&) const = default;

  bool contains(const HoveredPoint& p) const;
};

// What one hover step asks the caller to do, in this order.
struct HoverEffects {
  bool clear_highlights = false;                // both of the model's slots
  std::optional<HoveredLink> highlight;         // into the slot of its grid
  std::optional<kivoui::CursorShape> cursor;
  bool redraw = false;
  std::optional<HoveredPoint> resolve_path_at;  // hand to the path-resolution task
  bool operator==(const HoverEffects&) const = default;
};

class LinkHover {
 public:
  // The URL at a point, as a link, when the grid has one there.
  using UrlFinder = std::function<std::optional<HoveredLink>(const HoveredPoint&)>;

  // A pointer move over the grids (`point` empty when off them). With text selected nothing
  // changes; inside the link already underlined nothing is asked again.
  HoverEffects update(std::optional<HoveredPoint> point, bool has_selection, const UrlFinder& find_url);
  // The path task's answer (or nothing): replaces whatever is underlined.
  HoverEffects set_hovered_link(std::optional<HoveredLink> link);

  const std::optional<HoveredLink>& hovered() const { return hovered_; }
  const std::optional<HoveredPoint>& last_point() const { return last_point_; }

 private:
  std::optional<HoveredLink> hovered_;
  std::optional<HoveredPoint> last_point_;
};

}  // namespace kivo::terminal::view
