// The panel shared by the pop-up search menus (external secrets, notebook embeddings): the query
// box over the results box, which is empty until a search completes, then says "No results
// found." or lists the results through the menu's own row renderer. A pure builder; the menu
// keeps the list and scrollbar states across frames.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "core/ids.h"
#include "elements/element.h"
#include "elements/scroll/scroll_state.h"
#include "ui/appearance/appearance.h"

namespace kivo::search {

enum class SearchMenuKind : std::uint8_t { ExternalSecrets, Embeddings };

inline constexpr std::string_view kNoResultsFound = "No results found.";
inline constexpr float kSearchMenuMaxWidth = 450;
inline constexpr float kSearchMenuMaxListHeight = 450;

// The fixed height of the "No results found." box: the terminal font size plus a menu-given
// number of line heights, less 6.
float no_results_height(SearchMenuKind kind, float terminal_font_size, float line_height_ratio);

struct SearchMenuPanel {
  // The row of result `index`, given the result count and the search model's current index.
  using RenderRow = std::function<kivoui::elements::ElementPtr(std::size_t index, std::size_t count, std::size_t current)>;

  kivoui::elements::ElementPtr query_editor;
  // None while no search has completed.
  std::optional<std::size_t> result_count;
  std::size_t current_index = 0;
  RenderRow render_row;
  // The list's scroll offset and its scrollbar.
  kivoui::elements::ClippedScrollState list_position;
  kivoui::elements::ScrollbarState scroll_state;
};

kivoui::elements::ElementPtr render_search_menu_panel(SearchMenuPanel panel, SearchMenuKind kind,
                                                      const kivo_core::ui::appearance::Appearance& appearance);

}  // namespace kivo::search
