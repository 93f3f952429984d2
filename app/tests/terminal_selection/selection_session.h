// A block list driven as a shell drives it, and selected as the terminal view selects.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/block_session.h"
#include "support/memory_preferences.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/blocks/selection.h"

namespace selection_test {

using namespace kivo::terminal::model;
using blocks::BlockList;
using blocks::selection::BlockGridKind;
using blocks::selection::SelectionType;
using blocks::selection::Side;
namespace sel = blocks::selection;

inline constexpr std::uint64_t kColumns = 20;

using kivo::test_support::MemoryPreferences;

// Paddings of whole lines, so every section of a block starts on a line of its own.
inline block::BlockOptions options(bool honor_ps1) {
  return block::BlockOptions{.size = {10, kColumns, 8, 16},
                             .max_scroll_limit = 1000,
                             .paddings = {.padding_top = 1, .command_padding_top = 0, .padding_middle = 1, .padding_bottom = 1},
                             .honor_ps1 = honor_ps1};
}

struct Session : kivo::test::BlockSession {
  explicit Session(bool honor_ps1 = false) : BlockSession(options(honor_ps1)) {}
  explicit Session(std::span<const blocks::RestoredItem> restored) : BlockSession(restored, options(false)) {}

  void bootstrap() { BlockSession::bootstrap("$ "); }
  void prompt() { BlockSession::prompt("$ "); }
  // Runs `command` printing `output`, and shows the next prompt.
  void run(std::string_view command, std::string_view output, std::string next_id) {
    start(command);
    feed(output);
    list.command_finished({0, std::move(next_id)});
    prompt();
  }

  // The block-list row of a grid row (its middle, as the pointer gives it).
  double row(std::size_t block, BlockGridKind grid, std::uint64_t grid_row) const {
    return sel::to_block_list_point(list, {block, grid, {grid_row, 0}}).row + 0.5;
  }
  void select(SelectionType type, double from, std::uint64_t from_col, Side from_side, double to, std::uint64_t to_col,
              Side to_side) {
    sel::start_selection(list, from, from_col, type, from_side);
    list.selection()->end = {{to, to_col}, to_side};
  }
  std::optional<std::string> text(bool inverted = false) const {
    return sel::selected_text(list, inverted, words, {});
  }
  std::size_t selection_events() const {
    std::size_t n = 0;
    for (const TerminalEvent& e : events) n += std::holds_alternative<terminal_event::TextSelectionChanged>(e) ? 1 : 0;
    return n;
  }

  MemoryPreferences preferences;
  kivo_core::semantic_selection::SemanticSelection words{preferences};
};

// Blocks 0 and 1 are the hidden bootstrap blocks; user blocks start at 2.
inline constexpr std::size_t kFirst = 2;

}  // namespace selection_test
