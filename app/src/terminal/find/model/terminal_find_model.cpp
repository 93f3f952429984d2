/*
 * Keeps one find run for the alternate screen and one for the block list, and carries a query
 * through them: start_run packs the options into work for another thread, which searches under the
 * terminal's lock, and finish_run stores the outcome. A generation counter decides whether a
 * result is still wanted, and a clear counter whether its matches still stand. Between runs,
 * refresh_latest_block brings the matches up to date with new output, and focus_adjacent_match
 * steps through the stored order. A refresh asked for during a run is remembered and done when the
 * result lands. alt_screen_active takes the terminal's lock itself, so it is called before a
 * method takes that lock.
 */
#include "terminal/find/model/terminal_find_model.h"

#include <algorithm>

#include "log.h"
#include "terminal/find/find_matcher.h"
#include "terminal/find/model/chunked_search.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/terminal_model.h"

namespace kivo::terminal::find {

namespace {

auto alt_screen_logger() { return log::get("kivo::terminal::find::model::alt_screen"); }
auto block_list_logger() { return log::get("kivo::terminal::find::model::block_list"); }

// An absent query and a pattern that fails to compile both give nullopt; the run built from it
// then keeps its options but has no matches.
std::optional<RegexDFAs> compile(const FindOptions& options) {
  if (!options.query) return std::nullopt;
  auto dfas = RegexDFAs::create(*options.query, options.regex, options.case_sensitive);
  if (!dfas) return std::nullopt;
  return std::move(*dfas);
}

// Only grid matches carry the flag, so a rich-content match always counts as visible.
bool hidden(const BlockListMatch& match) {
  const auto* grid = std::get_if<GridBlockMatch>(&match);
  return grid && grid->hidden;
}

// An existing focus stays, clamped to the last match; none without matches.
void clamp_focus(std::optional<std::size_t>& focus, std::size_t count) {
  if (count == 0) {
    focus.reset();
  } else if (focus && *focus >= count) {
    // With 5 matches left, a focus at 7 moves to 4. A focus at 3 keeps its index, even if a
    // different match now stands there.
    focus = count - 1;
  }
}

}  // namespace

std::expected<RegexDFAs, std::string> RegexDFAs::create(std::string_view query, bool regex, bool case_sensitive) {
  auto matcher = compile_matcher({std::string(query), regex, case_sensitive});
  if (!matcher) return std::unexpected(matcher.error());
  // Plain text is found byte for byte where case cannot matter: asked for, or no letters in it.
  const bool caseless = std::all_of(query.begin(), query.end(), [](char c) {
    // Setting bit 0x20 folds upper case onto lower: 'K' (0x4B) becomes 'k' (0x6B). The unsigned
    // cast keeps bytes from 0x80 up out of the negative range; they are not ASCII and count as
    // possibly having case.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x80 && !((u | 0x20) >= 'a' && (u | 0x20) <= 'z');
  });
  std::optional<std::string> literal;
  // "10.0" has no letters, so it becomes a literal even in a case-insensitive find; "make" does so
  // only when case matters. A regex never does, since its text is not what it matches.
  if (!regex && (case_sensitive || caseless)) literal = std::string(query);
  // The compiled pattern sits behind a shared pointer to const, so copies of a RegexDFAs share it
  // instead of compiling again.
  return RegexDFAs(std::make_shared<const model::grid::GridPattern>(std::shared_ptr<const re2::RE2>(std::move(*matcher)),
                                                                   std::move(literal)));
}

std::vector<GridMatch> grid_match_iter(const model::grid::GridHandler& grid, const RegexDFAs& dfas) {
  std::vector<GridMatch> out;
  // Without a lock to hand over, the chunks run back to back on the same grid, so the grid must
  // not change during the call.
  detail::search_grid_in_chunks(
      nullptr, [&] { return &grid; }, dfas.grid_pattern(), max_matches, out);
  return out;
}

bool TerminalFindModel::alt_screen_active() const {
  if (!terminal_) return false;
  std::lock_guard guard(terminal_->lock());
  return terminal_->is_alt_screen_active();
}

void TerminalFindModel::clear_searchers() {
  for (auto& [id, searcher] : rich_content_searchers_) searcher->clear();
}

void TerminalFindModel::set_active(bool active) {
  is_active_ = active;
  if (active || !searching_) return;
  // Moving the generation on makes finish_run reject the result even if the search completes
  // before it notices the stop request. The stored runs and their matches are left alone.
  ++generation_;
  searching_ = false;
  stop_.request_stop();
}

void TerminalFindModel::run(const FindOptions& options, InputMode mode,
                            kivoui::core::ModelContext<TerminalFindModel>& cx) {
  if (!terminal_ || !block_list_) return cx.emit(FindModelEvent::MatchesUpdated);  // a view without a session
  cx.spawn(start_run(options, mode), [](TerminalFindModel& model, FindRunResult result, auto& mcx) {
    if (model.finish_run(std::move(result))) mcx.emit(FindModelEvent::MatchesUpdated);
  });
}

std::function<FindRunResult()> TerminalFindModel::start_run(const FindOptions& options, InputMode mode) {
  // The run it overtakes stops at its next chunk; its result would be dropped anyway.
  stop_.request_stop();
  // A stop request cannot be taken back, so a new source is needed; a token from the old one would
  // stop the new run at once.
  stop_ = std::stop_source();
  searching_ = true;
  searching_mode_ = mode;
  // The new search reads the output that has arrived so far, so an earlier wish for a refresh is
  // met by it.
  refresh_wanted_ = false;
  std::unordered_set<std::uint64_t> searchable;
  for (const auto& [id, searcher] : rich_content_searchers_) {
    // Only the ids go to the other thread. The searchers themselves stay here and are asked in
    // merge_rich_content, once the result is back.
    if (searcher) searchable.insert(id);
  }
  // The work holds the owner, so the session outlives the search.
  return [terminal = terminal_, list = block_list_, owner = owner_, options, bottom_up = mode != InputMode::PinnedToTop,
          searchable = std::move(searchable), stop = stop_.get_token(), generation = ++generation_,
          clears = clears_]() {
    FindRunResult result{generation, clears, {}, {}};
    // Compiled before the lock is taken, so the shell's output does not wait for it.
    std::optional<RegexDFAs> dfas = compile(options);
    detail::Lock lock(terminal->lock());
    // The screen is chosen when the work begins, under the lock, not when the run was requested.
    if (terminal->is_alt_screen_active()) {
      AltScreenFindRun run;
      run.options = options;
      if (dfas) {
        // A null grid is how a stop reaches this search: it returns at the next chunk without
        // handing over any matches.
        detail::search_grid_in_chunks(
            &lock, [&]() { return stop.stop_requested() ? nullptr : &terminal->alt_screen(); }, dfas->grid_pattern(),
            max_matches, run.matches);
      }
      // Moved only after the search, which reads the pattern through `dfas`.
      run.dfas = std::move(dfas);
      result.run = std::move(run);
      return result;
    }
    BlockListFindRun run;
    run.bottom_up = bottom_up;
    run.options = options;
    if (dfas) {
      const detail::RichContentWalk rich{searchable, result.rich_content};
      detail::search_blocks(lock, *list, *dfas, options.blocks, bottom_up, run.matches, &run.latest_output, &rich,
                            stop);
      run.latest_searched = detail::last_visible_block(*list);
    }
    run.dfas = std::move(dfas);
    result.run = std::move(run);
    return result;
  };
}

bool TerminalFindModel::finish_run(FindRunResult result) {
  // Returns before touching `searching_`, because a newer run may still be under way and own that
  // flag.
  if (result.generation != generation_) return false;
  searching_ = false;
  // A clear of the buffer meanwhile erased what the search read.
  const bool cleared = result.clears != clears_;
  if (auto* alt = std::get_if<AltScreenFindRun>(&result.run)) {
    // The options and pattern are kept, so a later refresh can search the new contents with the
    // same query.
    if (cleared) alt->matches.clear();
    if (!alt->matches.empty()) alt->focused_match_index = 0;
    alt_screen_run_ = std::move(*alt);
  } else {
    BlockListFindRun& run = std::get<BlockListFindRun>(result.run);
    if (!run.dfas || cleared) {
      clear_searchers();
      run.matches.clear();
      run.latest_searched.reset();
      run.latest_output.reset();
    } else {
      merge_rich_content(run, result.rich_content);
    }
    if (!run.matches.empty()) run.focused_match_index = 0;
    block_list_run_ = std::move(run);
  }
  // The flag is reset before the call and `searching_` is already false, so the refresh does its
  // work now instead of being put off again. Its event is not needed, as returning true makes the
  // caller emit one.
  if (std::exchange(refresh_wanted_, false)) refresh_latest_block(searching_mode_);
  return true;
}

// Rich-content items are searched by their own views, at their places among the grid matches,
// their own order turned with the blocks'; the cap counts them with the grid matches.
void TerminalFindModel::merge_rich_content(BlockListFindRun& run, const std::vector<RichContentSlot>& slots) {
  if (slots.empty()) return;
  std::vector<BlockListMatch> merged;
  merged.reserve(run.matches.size());
  std::size_t next = 0;
  const auto take_grid_matches_before = [&](std::size_t end) {
    for (; next < end && merged.size() < max_matches; ++next) merged.push_back(std::move(run.matches[next]));
  };
  for (const RichContentSlot& slot : slots) {
    // A slot with `at` 2 among grid matches g0, g1, g2 gives g0, g1, the item's matches, then g2.
    // Slots must come in walk order, since `next` only moves forward.
    take_grid_matches_before(slot.at);
    if (merged.size() >= max_matches) break;
    const auto searcher = rich_content_searchers_.find(slot.id);
    if (searcher == rich_content_searchers_.end() || !searcher->second) continue;
    std::vector<BlockListMatch> found = searcher->second->search(run.options);
    if (run.bottom_up) std::reverse(found.begin(), found.end());
    // Turned around first and cut second, so with `bottom_up` the cut drops the matches the
    // searcher listed first. The subtraction cannot wrap, because the loop has already ended if
    // the list is full.
    found.resize(std::min(found.size(), max_matches - merged.size()));
    merged.insert(merged.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  }
  take_grid_matches_before(run.matches.size());
  run.matches = std::move(merged);
}

std::optional<FindModelEvent> TerminalFindModel::refresh_latest_block(InputMode mode) {
  if (!terminal_ || !block_list_) return std::nullopt;
  if (searching_) {
    // Changing the stored run now would be wasted, as the result under way replaces it; finish_run
    // picks the wish up.
    refresh_wanted_ = true;
    return std::nullopt;
  }
  if (alt_screen_active()) {
    if (!alt_screen_run_) return std::nullopt;
    AltScreenFindRun& run = *alt_screen_run_;
    if (run.dfas) {
      detail::Lock lock(terminal_->lock());
      std::vector<GridMatch> matches;
      detail::search_grid_in_chunks(
          &lock, [&] { return &terminal_->alt_screen(); }, run.dfas->grid_pattern(), max_matches, matches);
      run.matches = std::move(matches);
      clamp_focus(run.focused_match_index, run.matches.size());
      // clamp_focus never creates a focus, so a screen that had no matches before gets its first
      // one here.
      if (!run.matches.empty() && !run.focused_match_index) run.focused_match_index = 0;
    }
    return FindModelEvent::MatchesUpdated;
  }
  std::optional<std::size_t> latest;
  std::size_t count = 0;
  {
    std::lock_guard guard(terminal_->lock());
    latest = detail::last_visible_block(*block_list_);
    count = block_list_->blocks().size();
  }
  // Without a block of any height this falls back to block 0; an empty list then fails the next
  // check.
  const std::size_t index = latest.value_or(0);
  if (index >= count || !block_list_run_) return std::nullopt;
  BlockListFindRun& run = *block_list_run_;
  if (run.dfas) {
    detail::Lock lock(terminal_->lock());
    // The lock was released since `index` was found, so the list may have become shorter.
    if (index >= block_list_->blocks().size()) return std::nullopt;
    const bool bottom_up = mode != InputMode::PinnedToTop;
    // A find in selected blocks stays in them: new output elsewhere adds nothing.
    const auto in_scope = [&](std::size_t block) {
      return !run.options.blocks ||
             std::find(run.options.blocks->begin(), run.options.blocks->end(), block) != run.options.blocks->end();
    };
    // Output that ended a command arrives with the next prompt: its block is searched once more.
    if (run.latest_searched && *run.latest_searched != index && *run.latest_searched < block_list_->blocks().size() &&
        in_scope(*run.latest_searched)) {
      detail::splice_block(lock, *block_list_, *run.latest_searched, run, bottom_up);
    }
    if (in_scope(index)) detail::splice_block(lock, *block_list_, index, run, bottom_up);
    // If block 4 was the newest last time and 5 is now, 4 was searched once more above; recording
    // 5 keeps 4 from being read again at the next refresh.
    run.latest_searched = index;
    clamp_focus(run.focused_match_index, run.matches.size());
  }
  return FindModelEvent::MatchesUpdated;
}

FindModelEvent TerminalFindModel::focus_adjacent_match(bool down, InputMode mode) {
  if (alt_screen_active()) {
    if (!alt_screen_run_) return FindModelEvent::FocusedMatchChanged;
    AltScreenFindRun& run = *alt_screen_run_;
    const std::size_t n = run.matches.size();
    if (n == 0) return FindModelEvent::FocusedMatchChanged;
    if (!run.focused_match_index) {
      run.focused_match_index = 0;
    } else if (!down) {
      // Index 0 is at the bottom right, so moving up raises the index. Both directions wrap: with
      // 5 matches, down from 0 gives (0 + 4) % 5 = 4. Adding n before subtracting keeps the
      // unsigned value from wrapping below zero.
      run.focused_match_index = (*run.focused_match_index + 1) % n;
    } else {
      run.focused_match_index = (*run.focused_match_index + n - 1) % n;
    }
    return FindModelEvent::FocusedMatchChanged;
  }
  if (!block_list_run_) return FindModelEvent::FocusedMatchChanged;
  BlockListFindRun& run = *block_list_run_;
  const std::size_t n = run.matches.size();
  if (n == 0) return FindModelEvent::FocusedMatchChanged;
  if (!run.focused_match_index) {
    run.focused_match_index = 0;
    return FindModelEvent::FocusedMatchChanged;
  }
  const bool pinned_to_top = mode == InputMode::PinnedToTop;
  // A higher index lies further from the input: up the screen when the input is at the bottom,
  // down when it is pinned to the top.
  const bool higher = (down && pinned_to_top) || (!down && !pinned_to_top);
  std::size_t at = *run.focused_match_index;
  // n steps lead back to the starting match, so a focus that is the only visible match stays where
  // it is. If every match is hidden, the loop runs out and the focus is dropped.
  for (std::size_t step = 0; step < n; ++step) {
    at = higher ? (at + 1) % n : (at + n - 1) % n;
    if (!hidden(run.matches[at])) {
      run.focused_match_index = at;
      return FindModelEvent::FocusedMatchChanged;
    }
  }
  run.focused_match_index.reset();
  return FindModelEvent::FocusedMatchChanged;
}

FindModelEvent TerminalFindModel::reset_after_clear() {
  const auto rebuild = [](const FindOptions& options, std::string_view what) -> std::optional<RegexDFAs> {
    if (!options.query) return std::nullopt;
    auto dfas = RegexDFAs::create(*options.query, options.regex, options.case_sensitive);
    if (!dfas) {
      (what == "alt" ? alt_screen_logger() : block_list_logger())
          ->warn("Failed to construct new RegexDFAs for cleared {}: {}",
                 what == "alt" ? "AltScreenFindRun" : "BlockListFindRun", dfas.error());
      return std::nullopt;
    }
    return std::move(*dfas);
  };
  // A run under way still lands with its options and pattern, but finish_run sees the changed
  // count and throws its matches away.
  ++clears_;
  if (alt_screen_active()) {
    if (alt_screen_run_) {
      alt_screen_run_->dfas = rebuild(alt_screen_run_->options, "alt");
      alt_screen_run_->matches.clear();
      alt_screen_run_->focused_match_index.reset();
    }
  } else if (block_list_run_) {
    clear_searchers();
    block_list_run_->dfas = rebuild(block_list_run_->options, "blocks");
    block_list_run_->matches.clear();
    block_list_run_->focused_match_index.reset();
    block_list_run_->latest_searched.reset();
    block_list_run_->latest_output.reset();
  }
  return FindModelEvent::MatchesUpdated;
}

std::optional<FindModelEvent> TerminalFindModel::update_hidden_matches(std::size_t block_index, InputMode) {
  if (!terminal_ || !block_list_) return std::nullopt;
  std::lock_guard guard(terminal_->lock());
  if (block_index >= block_list_->blocks().size() || !block_list_run_) return std::nullopt;
  // No text is searched again; the matches stay in the list and only their flags are decided anew,
  // so indices and focus keep their meaning.
  detail::retag_hidden(*block_list_, block_index, *block_list_run_);
  return FindModelEvent::MatchesUpdated;
}

void TerminalFindModel::register_rich_content_searcher(std::uint64_t id, std::unique_ptr<RichContentSearcher> searcher) {
  // Registering an id again replaces, and destroys, the searcher it had.
  rich_content_searchers_[id] = std::move(searcher);
}

std::optional<std::size_t> TerminalFindModel::focused_match_position() const {
  if (alt_screen_active()) return alt_screen_run_ ? alt_screen_run_->focused_match_index : std::nullopt;
  if (!block_list_run_ || !block_list_run_->focused_match_index) return std::nullopt;
  const auto& run = *block_list_run_;
  // Limits the range counted below to the end of the list.
  const std::size_t focus = std::min(*run.focused_match_index, run.matches.size());
  const auto hidden_before = std::count_if(run.matches.begin(), run.matches.begin() + static_cast<std::ptrdiff_t>(focus),
                                           [](const BlockListMatch& m) { return hidden(m); });
  // The position among visible matches, from zero: focus 5 with 2 hidden matches before it gives
  // 3.
  return focus - static_cast<std::size_t>(hidden_before);
}

std::size_t TerminalFindModel::visible_match_count() const {
  if (alt_screen_active()) return alt_screen_run_ ? alt_screen_run_->matches.size() : 0;
  if (!block_list_run_) return 0;
  return static_cast<std::size_t>(std::count_if(block_list_run_->matches.begin(), block_list_run_->matches.end(),
                                                [](const BlockListMatch& m) { return !hidden(m); }));
}

FindOptions TerminalFindModel::current_options() const {
  if (alt_screen_active()) return alt_screen_run_ ? alt_screen_run_->options : FindOptions{};
  return block_list_run_ ? block_list_run_->options : FindOptions{};
}

}  // namespace kivo::terminal::find
