// The find model over a real bash in a real pseudo terminal: counts against grep, the order of
// matches from the input outward, focus moves in each input mode, refreshes after output, the
// alternate screen's own run, and the output filter's hidden matches.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

#include "../terminal_manager/manager_session.h"
#include "terminal/find/model/chunked_search.h"
#include "terminal/find/model/terminal_find_model.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/terminal_model.h"

namespace kivo::terminal::find {
namespace {

using kivoui::core::AppContext;
using kivoui::core::ModelContext;
using kivoui::core::ModelHandle;
using local_tty::TerminalManager;
using local_tty::testing::ManagerSession;
using settings::input_mode::InputMode;

#define SKIP_WITHOUT_BASH() \
  if (!ManagerSession::program(ShellType::Bash)) GTEST_SKIP() << "bash is not installed"

FindOptions query(std::string text, bool regex = false, bool case_sensitive = false) {
  FindOptions o;
  o.query = std::make_shared<const std::string>(std::move(text));
  o.regex = regex;
  o.case_sensitive = case_sensitive;
  return o;
}

std::string shell_output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  ::pclose(pipe);
  return out;
}

struct Heard {
  std::vector<FindModelEvent> events;
};

// The find model as a terminal view holds it, an entity of the application. `run` waits, with a
// deadline, for the search to land and gives the event it brought; `->` reads the model.
class FindModel {
 public:
  explicit FindModel(ManagerSession& s) : s_(s) {
    s_.t.update([&](AppContext& cx) {
      const TerminalManager& m = cx.read_model(*s_.manager);
      handle_ = cx.add_model<TerminalFindModel>([&](auto&) {
        return TerminalFindModel(&m.model(), const_cast<model::blocks::BlockList*>(&m.block_list()), m.shared_model());
      });
      heard_ = cx.add_model<Heard>([&](ModelContext<Heard>& mc) {
        mc.subscribe<FindModelEvent>(*handle_, [](Heard& h, const FindModelEvent& e, auto&) { h.events.push_back(e); });
        return Heard{};
      });
    });
  }

  template <class F>
  decltype(auto) update(F&& f) {
    return s_.t.update([&](AppContext& cx) { return cx.update_model(*handle_, std::forward<F>(f)); });
  }
  std::optional<FindModelEvent> run(const FindOptions& options, InputMode mode) {
    const std::size_t before = heard().size();
    update([&](TerminalFindModel& m, ModelContext<TerminalFindModel>& mcx) { m.run(options, mode, mcx); });
    if (!s_.run_until([&] { return !(*this)->searching(); }) || heard().size() == before) return std::nullopt;
    return heard().back();
  }
  FindModelEvent focus_adjacent_match(bool down, InputMode mode) {
    return update([&](TerminalFindModel& m, auto&) { return m.focus_adjacent_match(down, mode); });
  }
  std::optional<FindModelEvent> refresh_latest_block(InputMode mode) {
    return update([&](TerminalFindModel& m, auto&) { return m.refresh_latest_block(mode); });
  }
  FindModelEvent reset_after_clear() {
    return update([&](TerminalFindModel& m, auto&) { return m.reset_after_clear(); });
  }
  void register_rich_content_searcher(std::uint64_t id, std::unique_ptr<RichContentSearcher> searcher) {
    update([&](TerminalFindModel& m, auto&) { m.register_rich_content_searcher(id, std::move(searcher)); });
  }

  const TerminalFindModel* operator->() const {
    return s_.t.app->read([&](const AppContext& cx) { return &cx.read_model(*handle_); });
  }
  const std::vector<FindModelEvent>& heard() const {
    return s_.t.app->read([&](const AppContext& cx) -> const std::vector<FindModelEvent>& {
      return cx.read_model(*heard_).events;
    });
  }

 private:
  ManagerSession& s_;
  std::optional<ModelHandle<TerminalFindModel>> handle_;
  std::optional<ModelHandle<Heard>> heard_;
};

struct FindSession {
  ManagerSession s;
  explicit FindSession(std::uint64_t scrollback = 10'000)
      : s(ShellType::Bash, {800, 400}, 14, [&](local_tty::TerminalManagerOptions& o) { o.max_scroll_limit = scrollback; }) {
    EXPECT_TRUE(s.run_until([&] { return s.bootstrapped(); }));
  }
  std::size_t blocks() {
    return s.locked([](auto&, const model::blocks::BlockList& l) { return l.blocks().size(); });
  }
};

const GridBlockMatch& grid_match(const BlockListFindRun& run, std::size_t i) {
  return std::get<GridBlockMatch>(run.matches.at(i));
}

TEST(TerminalFindModel, CountsOfALongOutputEqualGrepsInLiteralAndRegexMode) {
  SKIP_WITHOUT_BASH();
  FindSession f(250'000);
  ASSERT_TRUE(f.s.run("seq 1 200000"));
  const std::size_t expected = std::stoul(shell_output("seq 1 200000 | grep -o 99 | wc -l"));
  FindModel model(f.s);
  for (const bool regex : {false, true}) {
    SCOPED_TRACE(regex);
    EXPECT_EQ(model.run(query(regex ? "9{2}" : "99", regex), InputMode::PinnedToBottom), FindModelEvent::MatchesUpdated);
    EXPECT_EQ(model->visible_match_count(), expected);
    EXPECT_EQ(model->focused_match_position(), 0u);
    // The first match is the one nearest the input: the output's last row holding "99".
    const auto& run = *model->block_list_run();
    EXPECT_EQ(grid_match(run, 0).grid, GridType::Output);
    EXPECT_GT(grid_match(run, 0).range.start, grid_match(run, 1).range.start);
  }
}

// More matches than the list holds: the ones nearest the input are kept, one per line up from the
// last, and focus moves through them without leaving the kept list.
TEST(TerminalFindModel, TheMatchListKeepsTheCapNearestTheInput) {
  SKIP_WITHOUT_BASH();
  FindSession f(250'000);
  ASSERT_TRUE(f.s.run("yes ab | head -n " + std::to_string(max_matches + 20'000)));
  FindModel model(f.s);
  ASSERT_EQ(model.run(query("ab"), InputMode::PinnedToBottom), FindModelEvent::MatchesUpdated);
  EXPECT_EQ(model->visible_match_count(), max_matches);
  const auto& run = *model->block_list_run();
  ASSERT_EQ(run.matches.size(), max_matches);
  const auto& nearest = grid_match(run, 0);
  const auto& farthest = grid_match(run, max_matches - 1);
  EXPECT_EQ(nearest.block_index, farthest.block_index);
  EXPECT_EQ(nearest.range.start.row - farthest.range.start.row, max_matches - 1);
  // Down from the nearest wraps to the farthest kept match, and up from there back again.
  model.focus_adjacent_match(true, InputMode::PinnedToBottom);
  EXPECT_EQ(model->focused_match_position(), max_matches - 1);
  model.focus_adjacent_match(false, InputMode::PinnedToBottom);
  EXPECT_EQ(model->focused_match_position(), 0u);
}

// The search reads the terminal on a background thread: the UI thread starts it and goes on while
// another thread holds the terminal's lock, and once the search has the lock it hands it over
// between chunks of rows, so output that arrives meanwhile waits for one chunk, not the search.
TEST(TerminalFindModel, TheSearchRunsOffTheUiThreadAndHandsTheLockOverBetweenChunks) {
  SKIP_WITHOUT_BASH();
  FindSession f(250'000);
  ASSERT_TRUE(f.s.run("seq 1 200000"));
  const std::size_t expected = std::stoul(shell_output("seq 1 200000 | grep -o 99 | wc -l"));
  FindModel model(f.s);
  kivo::sync::FairMutex& lock = f.s.read().model().lock();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  const auto wait_for = [&](const auto& done) {
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::yield();
    }
    return true;
  };

  std::mutex m;
  std::condition_variable cv;
  bool held = false, started = false;
  bool search_waited = false, handed_over = false;
  // Stands for the session's event loop: it holds the lock while the run starts, then asks for
  // it again behind the search.
  std::thread output([&] {
    lock.lock();
    {
      std::unique_lock guard(m);
      held = true;
      cv.notify_all();
      cv.wait_until(guard, deadline, [&] { return started; });
    }
    search_waited = wait_for([&] { return lock.has_waiters(); });
    lock.unlock();
    lock.lock();
    // The search, part-way, asks for the lock again to go on (it may still be between chunks).
    handed_over = wait_for([&] { return lock.has_waiters(); });
    lock.unlock();
  });
  {
    std::unique_lock guard(m);
    ASSERT_TRUE(cv.wait_until(guard, deadline, [&] { return held; }));
  }
  model.update([&](TerminalFindModel& t, ModelContext<TerminalFindModel>& mcx) { t.run(query("99"), InputMode::PinnedToBottom, mcx); });
  EXPECT_TRUE(model->searching());  // back on the UI thread while the lock is held elsewhere
  {
    std::lock_guard guard(m);
    started = true;
  }
  cv.notify_all();
  output.join();
  EXPECT_TRUE(search_waited);
  EXPECT_TRUE(handed_over);
  ASSERT_TRUE(f.s.run_until([&] { return !model->searching(); }));
  EXPECT_EQ(model.heard(), std::vector<FindModelEvent>{FindModelEvent::MatchesUpdated});
  EXPECT_EQ(model->visible_match_count(), expected);
  EXPECT_EQ(model->focused_match_position(), 0u);
}

// Only the newest run's result is stored: one overtaken by a later query, or by closing the bar,
// is dropped whenever it lands, and it brings no event.
TEST(TerminalFindModel, AResultOvertakenByANewerQueryOrAClosedBarIsDropped) {
  SKIP_WITHOUT_BASH();
  FindSession f(250'000);
  ASSERT_TRUE(f.s.run("seq 1 200000"));
  const std::size_t nines = std::stoul(shell_output("seq 1 200000 | grep -o 99 | wc -l"));
  const std::size_t sevens = std::stoul(shell_output("seq 1 200000 | grep -o 777 | wc -l"));
  FindModel model(f.s);

  // Both started before either lands: the first one's search stops early and is never stored.
  model.update([&](TerminalFindModel& t, ModelContext<TerminalFindModel>& mcx) {
    t.run(query("99"), InputMode::PinnedToBottom, mcx);
    t.run(query("777"), InputMode::PinnedToBottom, mcx);
  });
  ASSERT_TRUE(f.s.run_until([&] { return !model->searching(); }));
  EXPECT_EQ(model.heard(), std::vector<FindModelEvent>{FindModelEvent::MatchesUpdated});
  EXPECT_EQ(model->visible_match_count(), sevens);
  EXPECT_EQ(*model->block_list_run()->options.query, "777");

  // Landing in either order: the older result is dropped even when it lands last.
  model.update([&](TerminalFindModel& t, auto&) {
    auto older = t.start_run(query("99"), InputMode::PinnedToBottom);
    auto newer = t.start_run(query("777"), InputMode::PinnedToBottom);
    EXPECT_TRUE(t.finish_run(newer()));
    EXPECT_FALSE(t.finish_run(older()));
    EXPECT_EQ(t.visible_match_count(), sevens);
    // Closing the bar while a run is under way drops its result; the matches shown stay.
    auto closed = t.start_run(query("99"), InputMode::PinnedToBottom);
    t.set_active(false);
    EXPECT_FALSE(t.searching());
    EXPECT_FALSE(t.finish_run(closed()));
    EXPECT_EQ(t.visible_match_count(), sevens);
    EXPECT_TRUE(t.finish_run(t.start_run(query("99"), InputMode::PinnedToBottom)()));
    EXPECT_EQ(t.visible_match_count(), nines);
  });
}

TEST(TerminalFindModel, MatchesRunFromTheInputOutwardAndFocusMovesUpOrDownTheScreenInEveryMode) {
  SKIP_WITHOUT_BASH();
  FindSession f;
  ASSERT_TRUE(f.s.run("printf '%s\\n' k{z,z}"));
  ASSERT_TRUE(f.s.run("printf '%s\\n' x k{z,z}"));
  const std::size_t newest = f.blocks() - 2;  // the last block is the empty one at the prompt
  FindModel model(f.s);

  model.run(query("kz"), InputMode::PinnedToBottom);
  const auto& bottom = *model->block_list_run();
  ASSERT_EQ(bottom.matches.size(), 4u);
  EXPECT_TRUE(bottom.bottom_up);
  EXPECT_EQ(grid_match(bottom, 0).block_index, newest);
  EXPECT_GT(grid_match(bottom, 0).range.start.row, grid_match(bottom, 1).range.start.row);
  EXPECT_EQ(grid_match(bottom, 2).block_index, newest - 1);
  // The painter gets one grid's matches top-down.
  const auto painted = bottom.grid_matches(newest, GridType::Output);
  ASSERT_EQ(painted.size(), 2u);
  EXPECT_LT(painted[0].start.row, painted[1].start.row);

  // Input at the bottom: up the screen is a higher index; both ends wrap.
  EXPECT_EQ(model.focus_adjacent_match(false, InputMode::PinnedToBottom), FindModelEvent::FocusedMatchChanged);
  EXPECT_EQ(model->focused_match_position(), 1u);
  model.focus_adjacent_match(true, InputMode::PinnedToBottom);
  model.focus_adjacent_match(true, InputMode::PinnedToBottom);
  EXPECT_EQ(model->focused_match_position(), 3u);
  model.focus_adjacent_match(true, InputMode::Waterfall);
  EXPECT_EQ(model->focused_match_position(), 2u);

  // Input on top: the newest block's matches from its top down; down the screen is a higher index.
  model.run(query("kz"), InputMode::PinnedToTop);
  const auto& top = *model->block_list_run();
  EXPECT_FALSE(top.bottom_up);
  EXPECT_EQ(grid_match(top, 0).block_index, newest);
  EXPECT_LT(grid_match(top, 0).range.start.row, grid_match(top, 1).range.start.row);
  model.focus_adjacent_match(true, InputMode::PinnedToTop);
  EXPECT_EQ(model->focused_match_position(), 1u);
  model.focus_adjacent_match(false, InputMode::PinnedToTop);
  model.focus_adjacent_match(false, InputMode::PinnedToTop);
  EXPECT_EQ(model->focused_match_position(), 3u);

  // Only the selected blocks, each once, indices past the end ignored.
  FindOptions only = query("kz");
  only.blocks = std::vector<std::size_t>{newest - 1, newest - 1, 9999};
  model.run(only, InputMode::PinnedToBottom);
  EXPECT_EQ(model->visible_match_count(), 2u);
  only.blocks = std::vector<std::size_t>{};
  model.run(only, InputMode::PinnedToBottom);
  EXPECT_EQ(model->visible_match_count(), 0u);
}

TEST(TerminalFindModel, QueriesLiteralRegexCaseAndInvalid) {
  SKIP_WITHOUT_BASH();
  FindSession f;
  // Written encoded, so that the command line holds none of the text searched for.
  const std::string encoded = shell_output("printf '%s\\n' 'a.b axb f(x) Foo FOO' 'word swordfish word_x' | base64 -w0");
  ASSERT_TRUE(f.s.run("echo " + encoded + " | base64 -d"));
  FindModel model(f.s);
  const auto count = [&](FindOptions o) {
    model.run(o, InputMode::PinnedToBottom);
    return model->visible_match_count();
  };
  struct Case {
    FindOptions options;
    std::size_t matches;
  } cases[] = {
      {query("a.b"), 1},                     // literal: the dot is a dot
      {query("a.b", true), 2},               // a regex dot matches any character
      {query("f("), 1},                      // a literal bracket needs no escaping
      {query("foo"), 2},                     // case-insensitive by default
      {query("FOO", false, true), 1},
      {query("\\bword\\b", true), 1},        // ASCII word boundaries: not in swordfish or word_x
      {query("(", true), 0},                 // an invalid pattern finds nothing, silently
      {FindOptions{}, 0},                    // no query
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.query ? *c.options.query : "(none)");
    EXPECT_EQ(count(c.options), c.matches);
  }
  EXPECT_FALSE(model->block_list_run()->dfas);
  EXPECT_EQ(model->focused_match_position(), std::nullopt);
  model.focus_adjacent_match(false, InputMode::PinnedToBottom);
  EXPECT_EQ(model->focused_match_position(), std::nullopt);
  EXPECT_EQ(model.reset_after_clear(), FindModelEvent::MatchesUpdated);
}

TEST(TerminalFindModel, NewOutputIsSplicedInAtTheFrontAndTheFocusStaysOnItsMatch) {
  SKIP_WITHOUT_BASH();
  FindSession f;
  ASSERT_TRUE(f.s.run("printf '%s\\n' z{q,q}"));
  FindModel model(f.s);
  model.run(query("zq"), InputMode::PinnedToBottom);
  ASSERT_EQ(model->visible_match_count(), 2u);
  model.focus_adjacent_match(false, InputMode::PinnedToBottom);
  const BlockListMatch focused = model->block_list_run()->matches[1];

  ASSERT_TRUE(f.s.run("printf '%s\\n' z{q,}"));
  ASSERT_EQ(model.refresh_latest_block(InputMode::PinnedToBottom), FindModelEvent::MatchesUpdated);
  // The new block's match is searched once it is the newest block of some height.
  EXPECT_EQ(model->visible_match_count(), 3u);
  const auto& run = *model->block_list_run();
  EXPECT_EQ(grid_match(run, 0).block_index, f.blocks() - 2);
  ASSERT_TRUE(run.focused_match_index);
  EXPECT_EQ(run.matches[*run.focused_match_index], focused);
  // Searching again is idempotent.
  model.refresh_latest_block(InputMode::PinnedToBottom);
  EXPECT_EQ(model->visible_match_count(), 3u);
  EXPECT_EQ(model->block_list_run()->matches[*model->block_list_run()->focused_match_index], focused);

  // A clear empties the run but keeps its query for the next refresh.
  model.reset_after_clear();
  EXPECT_EQ(model->visible_match_count(), 0u);
  EXPECT_TRUE(model->block_list_run()->options.query);
}

TEST(TerminalFindModel, OutputWhileTheBarIsOpenSearchesOnlyTheNewestBlockAndAgreesWithAFullRun) {
  SKIP_WITHOUT_BASH();
  FindSession f;
  ASSERT_TRUE(f.s.run("echo y"));
  FindModel model(f.s);
  model.run(query("^y$", true), InputMode::PinnedToBottom);
  ASSERT_EQ(model->visible_match_count(), 1u);
  const BlockListMatch older = model->block_list_run()->matches.front();

  ASSERT_TRUE(f.s.run("yes | head -n 50000"));
  model.refresh_latest_block(InputMode::PinnedToBottom);
  const auto& run = *model->block_list_run();
  // The older block's match is the same one, now last; everything before it is the new block's.
  EXPECT_EQ(run.matches.back(), older);
  const std::size_t newest = grid_match(run, 0).block_index;
  for (std::size_t i = 0; i + 1 < run.matches.size(); ++i) ASSERT_EQ(grid_match(run, i).block_index, newest);
  const std::size_t refreshed = model->visible_match_count();
  EXPECT_GT(refreshed, 10'000u);  // the scrollback kept, and the screen
  model.run(query("^y$", true), InputMode::PinnedToBottom);
  EXPECT_EQ(model->visible_match_count(), refreshed);
}

TEST(TerminalFindModel, TheAlternateScreenHasItsOwnRun) {
  SKIP_WITHOUT_BASH();
  if (!ManagerSession::program(ShellType::Bash) || shell_output("command -v less").empty()) {
    GTEST_SKIP() << "less is not installed";
  }
  FindSession f;
  ASSERT_TRUE(f.s.run("printf '%s\\n' needle > page; echo needle"));
  FindModel model(f.s);
  model.run(query("needle"), InputMode::PinnedToBottom);
  const std::size_t in_blocks = model->visible_match_count();
  ASSERT_GE(in_blocks, 2u);

  f.s.with_manager([](TerminalManager& m) { m.execute_command("less page"); });
  ASSERT_TRUE(f.s.run_until([&] {
    return f.s.locked([](model::TerminalModel& t, auto&) {
      if (!t.is_alt_screen_active()) return false;
      const auto& g = t.alt_screen();
      return g.total_rows() > 0 && g.text_in_rows({0, 0}, {g.total_rows() - 1, g.columns() - 1}, {}).find("needle") !=
                                       std::string::npos;
    });
  }));
  model.run(query("needle"), InputMode::PinnedToBottom);
  EXPECT_EQ(model->visible_match_count(), 1u);
  ASSERT_TRUE(model->alt_screen_run());
  EXPECT_EQ(model->alt_screen_run()->focused_match_index, 0u);
  // The block list's run is left as it was.
  EXPECT_EQ(model->block_list_run()->matches.size(), in_blocks);
  model.focus_adjacent_match(false, InputMode::PinnedToBottom);
  EXPECT_EQ(model->focused_match_position(), 0u);  // one match: the step wraps onto it
}

// A rich-content item's searcher, answering with `count` matches of its own and counting clears.
struct ItemSearcher : RichContentSearcher {
  std::uint64_t id;
  std::size_t count;
  int* searches;
  int* clears;
  ItemSearcher(std::uint64_t id, std::size_t count, int* searches, int* clears)
      : id(id), count(count), searches(searches), clears(clears) {}
  std::vector<BlockListMatch> search(const FindOptions&) override {
    ++*searches;
    std::vector<BlockListMatch> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(RichContentMatch{id, i});
    return out;
  }
  void clear() override { ++*clears; }
};

// Rich-content items are searched at their place among the blocks, their own order turned with
// the blocks'; a find in selected blocks leaves them out, and new output spliced in lands where
// a whole new find would put it.
TEST(TerminalFindModel, RichContentItemsAreSearchedAtTheirPlaceInTheWalk) {
  SKIP_WITHOUT_BASH();
  FindSession f;
  ASSERT_TRUE(f.s.run("echo rich''word one"));
  const std::size_t older = f.blocks() - 2;
  // The item sits above the prompt's block, below the finished one.
  f.s.locked([](auto&, const model::blocks::BlockList& l) {
    auto& list = const_cast<model::blocks::BlockList&>(l);
    list.insert_rich_content_at(list.blocks().size() - 1,
                                model::blocks::BlockHeightItem{model::blocks::height_item::RichContent{77, 3, false}});
  });
  int searches = 0, clears = 0;
  FindModel model(f.s);
  model.register_rich_content_searcher(77, std::make_unique<ItemSearcher>(77, 2, &searches, &clears));
  model.register_rich_content_searcher(78, std::make_unique<ItemSearcher>(78, 5, &searches, &clears));  // no item
  const auto kinds = [&] {
    std::vector<std::string> out;
    for (const auto& m : model->block_list_run()->matches) {
      if (const auto* g = std::get_if<GridBlockMatch>(&m)) {
        out.push_back("block " + std::to_string(g->block_index));
      } else {
        const auto& r = std::get<RichContentMatch>(m);
        out.push_back("item " + std::to_string(r.item_id) + "." + std::to_string(r.index));
      }
    }
    return out;
  };
  const std::string block_older = "block " + std::to_string(older);

  model.run(query("richword"), InputMode::PinnedToBottom);
  EXPECT_EQ(kinds(), (std::vector<std::string>{"item 77.1", "item 77.0", block_older}));
  EXPECT_EQ(model->visible_match_count(), 3u);
  EXPECT_EQ(searches, 1);
  model.run(query("richword"), InputMode::PinnedToTop);
  EXPECT_EQ(kinds(), (std::vector<std::string>{"item 77.0", "item 77.1", block_older}));

  FindOptions selected = query("richword");
  selected.blocks = std::vector<std::size_t>{older};
  model.run(selected, InputMode::PinnedToBottom);
  EXPECT_EQ(kinds(), std::vector<std::string>{block_older});
  EXPECT_EQ(searches, 2);

  model.run(FindOptions{}, InputMode::PinnedToBottom);
  EXPECT_EQ(clears, 2);  // every registered searcher

  // The block below the item gets matches after the run: they go before the item's.
  model.run(query("richword"), InputMode::PinnedToBottom);
  ASSERT_TRUE(f.s.run("echo rich''word two"));
  model.refresh_latest_block(InputMode::PinnedToBottom);
  const auto refreshed = kinds();
  model.run(query("richword"), InputMode::PinnedToBottom);
  EXPECT_EQ(refreshed, kinds());
  EXPECT_EQ(refreshed.size(), 4u);
  EXPECT_EQ(refreshed[1], "item 77.1");
}

TEST(FindHiddenMatches, AMatchIsVisibleOnlyInsideOneDisplayedRange) {
  using model::grid::DisplayedOutput;
  using model::grid::DisplayedRange;
  const DisplayedOutput shown({DisplayedRange{2, 4}, DisplayedRange{5, 5}, DisplayedRange{9, 8}});
  const DisplayedOutput none(std::vector<DisplayedRange>{});
  const auto match = [](std::uint64_t first, std::uint64_t last) { return GridMatch{{first, 0}, {last, 3}}; };
  EXPECT_FALSE(detail::hidden_by_filter(nullptr, match(0, 0)));
  EXPECT_TRUE(detail::hidden_by_filter(&none, match(3, 3)));
  EXPECT_FALSE(detail::hidden_by_filter(&shown, match(2, 4)));
  EXPECT_FALSE(detail::hidden_by_filter(&shown, match(5, 5)));
  EXPECT_TRUE(detail::hidden_by_filter(&shown, match(1, 1)));
  EXPECT_TRUE(detail::hidden_by_filter(&shown, match(4, 5))) << "spans two ranges";
  EXPECT_TRUE(detail::hidden_by_filter(&shown, match(9, 9))) << "an empty range shows nothing";
}

}  // namespace
}  // namespace kivo::terminal::find
