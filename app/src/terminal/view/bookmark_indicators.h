// Which blocks show a bookmark indicator beside them: a bookmarked block always, another block
// while the pointer is over it, and only a block whose button state the view keeps. The block
// list asks while it lays out, so the answer costs two lookups a block and builds no element for
// a block that shows none.
#pragma once

#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "elements/element.h"
#include "elements/hoverable.h"
#include "terminal/model/terminal_model_values.h"

namespace kivo::terminal::view {

struct BookmarkIndicator {
  model::BlockIndex block = {};
  kivoui::elements::MouseStateHandle state = {};
  bool bookmarked = false;
  // Set for the first block of the laid-out list, whatever its index.
  bool first = false;
};

using BookmarkIndicatorBuilder = std::function<kivoui::elements::ElementPtr(const BookmarkIndicator&)>;

// One entry per block of `blocks`, in their order; null where the block shows no indicator.
std::vector<kivoui::elements::ElementPtr> bookmark_indicators(
    const std::vector<model::BlockIndex>& blocks, std::optional<model::BlockIndex> hovered,
    const std::unordered_map<std::size_t, kivoui::elements::MouseStateHandle>& button_states,
    const std::unordered_set<std::size_t>& bookmarked, const BookmarkIndicatorBuilder& build);

}  // namespace kivo::terminal::view
