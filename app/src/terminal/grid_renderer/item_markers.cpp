/*
 * Picks the marker for a block list item: one function sorts a block into a group by its ids, the
 * other maps an item's key and kind to an opaque colour or none.
 */
#include "terminal/grid_renderer/item_markers.h"

namespace kivo::terminal::grid_renderer {

MarkerState block_marker_state(const MarkerGroups& groups, std::string_view block_id,
                               const std::optional<ItemId>& metadata_id) {
  // Tested first, so the current block is FirstGroup even when the groups are empty or group 0
  // holds it.
  if (metadata_id && groups.current && *metadata_id == *groups.current) return MarkerState::FirstGroup;
  if (groups.groups.empty()) return MarkerState::None;
  const auto in_group = [&](std::uint8_t group) {
    const auto found = groups.groups.find(group);
    return found != groups.groups.end() && found->second.contains(block_id);
  };
  // A block in both groups takes group 0's state.
  if (in_group(0)) return MarkerState::SecondGroup;
  if (in_group(1)) return MarkerState::FirstGroup;
  return MarkerState::None;
}

std::optional<kivo_core::ui::color::Color> item_marker_colour(const MarkedItems& marked, const ItemKey& item,
                                                               const MarkerColors& colors) {
  const bool both = marked.marking && marked.showing;
  const bool listed = marked.keys.contains(item.key);
  switch (item.tag) {
    case ItemKey::Tag::Block:
      if (listed && both) return colors.first.with_alpha(255);
      return std::nullopt;
    case ItemKey::Tag::RichItem:
      if (!listed) return std::nullopt;
      if (item.rich_kind <= 1) return both ? std::optional(colors.first.with_alpha(255)) : std::nullopt;
      // From kind 2 on, being listed is enough: kind 3 gets the second colour even with both flags
      // off.
      if (item.rich_kind == 2) return colors.first.with_alpha(255);
      return colors.second.with_alpha(255);
    case ItemKey::Tag::Other: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace kivo::terminal::grid_renderer
