// Which items of the block list carry a coloured stripe along their left edge, and in which
// colour. The block list element draws the stripe; the views that mark items fill the groups.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "ui/color/color.h"

namespace kivo::terminal::grid_renderer {

using ItemId = std::array<std::uint8_t, 16>;

// Blocks marked in two groups, and the block the current group follows.
struct MarkerGroups {
  std::optional<ItemId> current;
  std::map<std::uint8_t, std::set<std::string, std::less<>>> groups;
};

enum class MarkerState : std::uint8_t { SecondGroup = 0, FirstGroup = 1, None = 2 };

// `metadata_id` is the id of the block's metadata record, when it has one.
MarkerState block_marker_state(const MarkerGroups& groups, std::string_view block_id,
                               const std::optional<ItemId>& metadata_id);

// An item of the block list as the marked set keys it: a terminal block, or a rich item of a
// sub-kind.
struct ItemKey {
  enum class Tag : std::uint8_t { RichItem = 0, Block = 1, Other = 2 };
  Tag tag = Tag::Block;
  std::uint8_t rich_kind = 0;
  std::array<std::uint64_t, 2> key{};
};

struct MarkedItems {
  std::set<std::array<std::uint64_t, 2>> keys;
  bool marking = false;
  bool showing = false;
};

struct MarkerColors {
  kivo_core::ui::color::Color first;
  kivo_core::ui::color::Color second;
};

std::optional<kivo_core::ui::color::Color> item_marker_colour(const MarkedItems& marked, const ItemKey& item,
                                                               const MarkerColors& colors);

}  // namespace kivo::terminal::grid_renderer
