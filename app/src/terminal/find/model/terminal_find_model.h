// The find state of one terminal view: a run over the alternate screen and a run over the block
// list, each with its query options, compiled pattern, ordered matches and focused match.
//
// Every operation first asks the terminal model whether the alternate screen is up and then
// works on that screen's run only; the other run stays as it was. Operations run on the UI
// thread and return the event the view's model entity emits (none when nothing changed), but
// for the search run: it reads the terminal on a background thread and emits `MatchesUpdated`
// when its result lands on the UI thread. Until then the previous runs stay; a result that a
// later run or closing the bar overtook is dropped.
//
// Ordering of the block-list matches, the order focus moves through them: blocks from the newest
// to the oldest; within a block, with `bottom_up`, the output's matches from the bottom row up
// and then the command's, else (input pinned to the top) the command's from the top down and
// then the output's. Index 0 is always the match nearest the input. Alternate-screen matches run
// from the bottom-right of the screen to its top-left.
//
// The searches hold the terminal model's lock one chunk of rows at a time, so a search over a
// long scrollback never keeps the shell's output waiting for long; the match list is capped at
// `max_matches`, the ones nearest the input kept. The terminal model and block list given at
// construction must outlive every search under way; `owner`, when given, keeps them alive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include <re2/re2.h>

#include "core/app_context.h"
#include "settings/input_mode.h"
#include "terminal/model/grid/find.h"

namespace kivo::terminal::model {
class TerminalModel;
namespace blocks {
class BlockList;
}
namespace block {
class Block;
}
namespace grid {
class GridHandler;
}
}  // namespace kivo::terminal::model

namespace kivo::terminal::find {

using model::grid::GridMatch;
using ::kivo::settings::input_mode::InputMode;

// Lines of a grid searched under one hold of the model's lock.
inline constexpr std::uint64_t rows_per_chunk = 4096;
// The most matches a run keeps: enough for any list a user steps through, small enough that a
// one-character query over a long scrollback stays quick.
inline constexpr std::size_t max_matches = 100'000;

// The grids of a block; find searches only `PromptAndCommand` and `Output`.
enum class GridType : std::uint8_t { Prompt, Rprompt, PromptAndCommand, Output };

struct FindOptions {
  // Present: only these blocks of the block list. Ignored on the alternate screen.
  std::optional<std::vector<std::size_t>> blocks;
  std::shared_ptr<const std::string> query;  // absent: nothing to find
  bool case_sensitive = false;
  bool regex = false;
};

// The compiled query. Literal text is escaped; RE2's \b is the ASCII word boundary already.
class RegexDFAs {
 public:
  static std::expected<RegexDFAs, std::string> create(std::string_view query, bool regex, bool case_sensitive);
  const re2::RE2& pattern() const { return grid_pattern_->line(); }
  const model::grid::GridPattern& grid_pattern() const { return *grid_pattern_; }

 private:
  explicit RegexDFAs(std::shared_ptr<const model::grid::GridPattern> pattern) : grid_pattern_(std::move(pattern)) {}
  std::shared_ptr<const model::grid::GridPattern> grid_pattern_;
};

// What one search of a grid saw, so that the next one reads only the rows that may have changed.
struct GridSearchMark {
  std::uint64_t epoch = 0;        // the grid's history epoch
  std::uint64_t history_end = 0;  // its history rows, counted with the rows dropped before them
  std::uint64_t dropped = 0;      // rows dropped from its top before the rows of its matches
};

// The output grid of the newest block as its last search saw it.
struct SearchedOutput {
  std::size_t block_index = 0;
  GridSearchMark mark;
};

// One match of a rich-content item, opaque to the model.
struct RichContentMatch {
  std::uint64_t item_id = 0;
  std::uint64_t index = 0;  // the searcher's own reference to the match
  friend bool operator==(const RichContentMatch&, const RichContentMatch&) = default;
};

struct GridBlockMatch {
  std::size_t block_index = 0;
  GridMatch range;
  GridType grid = GridType::Output;
  bool hidden = false;  // the block's output filter hides the match's rows
  friend bool operator==(const GridBlockMatch&, const GridBlockMatch&) = default;
};

using BlockListMatch = std::variant<GridBlockMatch, RichContentMatch>;

// A searchable rich-content item of the block list (an agent block's view).
class RichContentSearcher {
 public:
  virtual ~RichContentSearcher() = default;
  virtual std::vector<BlockListMatch> search(const FindOptions& options) = 0;
  // Removes the item's own highlights.
  virtual void clear() = 0;
};

struct AltScreenFindRun {
  std::optional<RegexDFAs> dfas;
  std::optional<std::size_t> focused_match_index;
  std::vector<GridMatch> matches;
  FindOptions options;
};

struct BlockListFindRun {
  std::optional<RegexDFAs> dfas;
  std::optional<std::size_t> focused_match_index;
  std::vector<BlockListMatch> matches;
  FindOptions options;
  bool bottom_up = true;  // made while the input was not pinned to the top
  // The newest block of some height when the run was made or last refreshed: the block a command
  // ran in stops being the newest when its prompt follows, and is searched once more then.
  std::optional<std::size_t> latest_searched;
  // Rows of its output that were history at that search and still are need no second search.
  std::optional<SearchedOutput> latest_output;

  // The visible matches of one grid of one block, top to bottom.
  std::vector<GridMatch> grid_matches(std::size_t block_index, GridType grid) const;
  // The focused match when it is a grid match of that block and grid.
  std::optional<GridMatch> focused_grid_match(std::size_t block_index, GridType grid) const;
};

enum class FindModelEvent : std::uint8_t { MatchesUpdated = 0, FocusedMatchChanged = 1 };

// A rich-content item met in the walk over the block list: its matches go before `matches[at]`
// of the run's grid matches. Its searcher is a view's, so it is asked on the UI thread.
struct RichContentSlot {
  std::size_t at = 0;
  std::uint64_t id = 0;
};

// What a search run found, on its way from the background thread to the UI thread.
struct FindRunResult {
  std::uint64_t generation = 0;  // the run it answers
  std::uint64_t clears = 0;      // buffer clears seen when it started
  std::variant<AltScreenFindRun, BlockListFindRun> run;
  std::vector<RichContentSlot> rich_content;  // in walk order
};

// Every match of `pattern` in the grid, bottom-right first.
std::vector<GridMatch> grid_match_iter(const model::grid::GridHandler& grid, const RegexDFAs& dfas);

// The grid and output-filter rules of one block; `bottom_up` sets the order (see above).
std::vector<BlockListMatch> find_matches_in_block(const RegexDFAs& dfas, const model::block::Block& block,
                                                  std::size_t block_index, bool bottom_up);

class TerminalFindModel {
 public:
  TerminalFindModel(model::TerminalModel* terminal, model::blocks::BlockList* block_list,
                    std::shared_ptr<const void> owner)
      : terminal_(terminal), block_list_(block_list), owner_(std::move(owner)) {}

  // Closing the bar drops the result of a run under way.
  void set_active(bool active);
  bool is_active() const { return is_active_; }

  // Searches the screen shown when the search starts, off the UI thread; emits `MatchesUpdated`
  // once the result is stored.
  void run(const FindOptions& options, InputMode mode, kivoui::core::ModelContext<TerminalFindModel>& cx);
  // The two halves of `run`: the work for another thread (it takes the terminal's lock), then
  // storing its result on the UI thread; false when the result was overtaken and dropped.
  // Requires a terminal model and block list.
  std::function<FindRunResult()> start_run(const FindOptions& options, InputMode mode);
  bool finish_run(FindRunResult result);
  // A run was started and its result has not been stored yet.
  bool searching() const { return searching_; }

  // Nothing while a run is under way: the run's result is brought up to date when it lands.
  std::optional<FindModelEvent> refresh_latest_block(InputMode mode);
  // `down` false moves up the screen, true down.
  FindModelEvent focus_adjacent_match(bool down, InputMode mode);
  FindModelEvent reset_after_clear();
  std::optional<FindModelEvent> update_hidden_matches(std::size_t block_index, InputMode mode);
  void register_rich_content_searcher(std::uint64_t id, std::unique_ptr<RichContentSearcher> searcher);

  std::optional<std::size_t> focused_match_position() const;
  std::size_t visible_match_count() const;

  const std::optional<AltScreenFindRun>& alt_screen_run() const { return alt_screen_run_; }
  const std::optional<BlockListFindRun>& block_list_run() const { return block_list_run_; }
  // The options of the run of the screen shown now; defaults before any run.
  FindOptions current_options() const;

 private:
  bool alt_screen_active() const;
  void clear_searchers();
  void merge_rich_content(BlockListFindRun& run, const std::vector<RichContentSlot>& slots);

  model::TerminalModel* terminal_;
  model::blocks::BlockList* block_list_;
  std::shared_ptr<const void> owner_;
  std::optional<AltScreenFindRun> alt_screen_run_;
  std::optional<BlockListFindRun> block_list_run_;
  std::unordered_map<std::uint64_t, std::unique_ptr<RichContentSearcher>> rich_content_searchers_;
  bool is_active_ = false;
  // The newest run; a result of an older one is dropped. The source stops the search under way.
  std::uint64_t generation_ = 0;
  bool searching_ = false;
  std::stop_source stop_;
  InputMode searching_mode_ = InputMode::PinnedToBottom;
  bool refresh_wanted_ = false;  // output came while the run was under way
  std::uint64_t clears_ = 0;
};

}  // namespace kivo::terminal::find
