/*
 * Turns pointer moves into effects for the caller to apply: a URL is underlined at once, while any
 * other cell yields a path request whose answer comes back through set_hovered_link.
 */
#include "terminal/view/link_hover.h"

namespace kivo::terminal::view {

bool HoveredLink::contains(const HoveredPoint& p) const {
  if (p.grid != grid) return false;
  if (grid != HoverGrid::AltScreen && p.block_index != block_index) return false;
  return start <= p.point && p.point <= end;
}

HoverEffects LinkHover::update(std::optional<HoveredPoint> point, bool has_selection, const UrlFinder& find_url) {
  // Returns before last_point_ is touched, so that keeps its earlier value during a selection.
  if (has_selection) return {};
  if (!point) {
    last_point_.reset();
    return set_hovered_link(std::nullopt);
  }
  last_point_ = point;
  if (hovered_ && hovered_->contains(*point)) return {};
  if (auto url = find_url(*point)) return set_hovered_link(std::move(url));
  // File paths need the file system: the task answers through set_hovered_link.
  HoverEffects effects;
  // The previous link stays in hovered_ until the lookup answers.
  effects.resolve_path_at = point;
  return effects;
}

HoverEffects LinkHover::set_hovered_link(std::optional<HoveredLink> link) {
  HoverEffects effects;
  effects.clear_highlights = true;
  if (hovered_) {
    hovered_.reset();
    effects.cursor = kivoui::CursorShape::Arrow;
    effects.redraw = true;
  }
  if (link) {
    hovered_ = link;
    effects.highlight = std::move(link);
    // Overrides the arrow set above when one link directly replaces another.
    effects.cursor = kivoui::CursorShape::PointingHand;
    effects.redraw = true;
  }
  return effects;
}

}  // namespace kivo::terminal::view
