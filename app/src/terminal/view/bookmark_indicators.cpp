/*
 * Decides for each laid-out block whether the caller's builder is asked for an indicator, from the
 * kept button states, the bookmarks and the hovered block.
 */
#include "terminal/view/bookmark_indicators.h"

namespace kivo::terminal::view {

std::vector<kivoui::elements::ElementPtr> bookmark_indicators(
    const std::vector<model::BlockIndex>& blocks, std::optional<model::BlockIndex> hovered,
    const std::unordered_map<std::size_t, kivoui::elements::MouseStateHandle>& button_states,
    const std::unordered_set<std::size_t>& bookmarked, const BookmarkIndicatorBuilder& build) {
  std::vector<kivoui::elements::ElementPtr> indicators;
  indicators.reserve(blocks.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const model::BlockIndex block = blocks[i];
    const auto state = button_states.find(block.value);
    if (state == button_states.end()) {
      // A null entry keeps the result aligned with `blocks`, index by index.
      indicators.emplace_back();
      continue;
    }
    const bool is_bookmarked = bookmarked.contains(block.value);
    // An empty `hovered` differs from every block, so then only bookmarked blocks pass.
    if (!is_bookmarked && hovered != block) {
      indicators.emplace_back();
      continue;
    }
    indicators.push_back(build(BookmarkIndicator{block, state->second, is_bookmarked, i == 0}));
  }
  return indicators;
}

}  // namespace kivo::terminal::view
