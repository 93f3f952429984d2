// Pane groups as a user drives them: structural operations on a tree of 64 panes (target <= 5 us
// each), one step of a header drag (<= 20 us), a frame of 16 panes with their headers
// (<= 0.5 ms), and from a split to the new pane's first bash prompt (<= 150 ms; most of it is
// the shell running its integration script), in a home holding the default .bashrc.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "core/app.h"
#include "core/app_context_impl.h"
#include "elements/empty.h"
#include "pane_group/pane_group.h"
#include "pane_group/terminal_pane.h"
#include "platform/test_window.h"
#include "presenter/presenter.h"
#include "root_view/root_view.h"
#include "root_view/saved_state.h"
#include "settings/register_all.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/terminal_model.h"
#include "terminal/view/terminal_view.h"
#include "user_preferences/json_file.h"
#include "user_preferences/registration.h"
#include "util/windows_util.h"
#include "workspace/workspace.h"

namespace {

using namespace kivo::pane_group;
using kivoui::core::AppContext;
using kivoui::core::ViewContext;
using Clock = std::chrono::steady_clock;

// A terminal pane id for view id n. No view stands behind it: the tree benchmarks use ids only as
// leaves and as keys into the painted rectangles.
PaneId pane(std::uint64_t n) { return {PaneType::Terminal, kivoui::EntityId{n}}; }

// 64 panes: eight columns of eight, each column split downwards, painted on a 1600 x 1600 grid.
struct Grid {
  // Pane 1 is the top of the first column; the constructor grows the rest from it.
  PaneTree tree = PaneTree::single(pane(1));
  std::map<std::uint64_t, kivoui::Rect> painted;
  // The lambda captures this, so a Grid must stay where it was built: a copy would still look up
  // the first one's rectangles. A pane that was not painted, such as 1000, gives nullopt.
  Geometry geometry = [this](const PaneId& id) -> std::optional<kivoui::Rect> {
    auto it = painted.find(id.pane_view_id.value);
    return it == painted.end() ? std::nullopt : std::optional(it->second);
  };
  Grid() {
    // The top row comes first, panes 1 to 8 from left to right, because the loop after it splits
    // each of these downwards.
    for (std::uint64_t c = 1; c < 8; ++c) tree.insert_pane_next_to(pane(c), pane(c + 1), Direction::Right);
    for (std::uint64_t c = 1; c <= 8; ++c) {
      PaneId above = pane(c);
      for (std::uint64_t r = 1; r < 8; ++r) {
        // Column c counts from 1 and row r from 0, so pane 36 is 4 + 8 * 4: column 4, row 4. Panes
        // 35 and 38 lie in the same row, in columns 3 and 6.
        PaneId below = pane(c + 8 * r);
        tree.insert_pane_next_to(above, below, Direction::Down);
        above = below;
      }
    }
    // Here c counts from 0, hence the c + 1 in the key. Cells are 200 apart and 198 wide, which
    // leaves a gap of 2 between neighbours. Pane 36 (c = 3, r = 4) covers x 600 to 798 and y 800
    // to 998.
    for (std::uint64_t c = 0; c < 8; ++c)
      for (std::uint64_t r = 0; r < 8; ++r)
        painted[c + 1 + 8 * r] = {{c * 200.0f, r * 200.0f}, {c * 200.0f + 198, r * 200.0f + 198}};
  }
};

void BM_TreeInsertAndRemove(benchmark::State& state) {
  Grid g;
  for (auto _ : state) {
    // Id 1000 lies outside 1 to 64, so it cannot clash with a leaf of the grid. Removing it again
    // brings the tree back to 64 leaves before the next iteration.
    g.tree.insert_pane_next_to(pane(36), pane(1000), Direction::Right);
    g.tree.remove_pane(pane(1000));
  }
  state.SetLabel("64 leaves; one insert and one remove per iteration");
}
BENCHMARK(BM_TreeInsertAndRemove);

void BM_TreeLeaves(benchmark::State& state) {
  Grid g;
  for (auto _ : state) benchmark::DoNotOptimize(g.tree.leaves());
}
BENCHMARK(BM_TreeLeaves);

void BM_TreeFocusCandidates(benchmark::State& state) {
  Grid g;
  // Pane 36 sits inside the grid, with pane 37 painted directly to its right, so the search has
  // neighbours on all sides to sort out.
  for (auto _ : state) benchmark::DoNotOptimize(g.tree.focus_candidates(pane(36), Direction::Right, g.geometry));
}
BENCHMARK(BM_TreeFocusCandidates);

void BM_TreeResizePane(benchmark::State& state) {
  Grid g;
  float delta = 10;
  for (auto _ : state) {
    g.tree.resize_pane(pane(36), SplitDirection::Horizontal, delta, g.geometry);
    // The sign flips each time, +10 then -10, so the sizes do not drift in one direction over many
    // iterations.
    delta = -delta;
  }
}
BENCHMARK(BM_TreeResizePane);

void BM_TreeMovePane(benchmark::State& state) {
  Grid g;
  bool there = false;
  for (auto _ : state) {
    // Back and forth between two columns.
    g.tree.move_pane(pane(36), there ? pane(35) : pane(38), Direction::Down);
    // The target changes on every iteration, first 38 and then 35, so the pane is never asked to
    // go where it already is.
    there = !there;
  }
}
BENCHMARK(BM_TreeMovePane);

// A window of the real root view and pane groups on the test window system.
class Blank final : public kivoui::core::View {
 public:
  std::string_view ui_name() const override { return "Blank"; }
  kivoui::elements::ElementPtr render(const AppContext&) const override {
    return std::make_unique<kivoui::elements::Empty>();
  }
};

// The constructor sets up an app and opens one window in it; the benchmarks then drive it with
// key() and frame() and read the result through group() and rect(). The destructor closes the
// window while the app still lives.
struct Window {
  // Not owned: the window system is handed over to the app, so this is not to be used once the app
  // is gone.
  kivoui::platform::TestWindowSystem* windows = nullptr;
  std::unique_ptr<kivoui::core::App> app;
  kivoui::WindowId window;
  // The process id in the name keeps two runs at the same time from sharing a file.
  std::filesystem::path preferences =
      std::filesystem::temp_directory_path() / ("kivo-bench-panes-" + std::to_string(::getpid()) + ".json");

  std::filesystem::path state_home =
      std::filesystem::temp_directory_path() / ("kivo-bench-panes-state-" + std::to_string(::getpid()));

  // With real_shells the panes are real terminals; without it they hold blank views, so that only
  // the work on panes and headers is timed.
  explicit Window(bool real_shells, kivoui::Vec2 size = {1600, 1000}) {
    // The windows it saves stay out of the user's own state folder.
    ::setenv("XDG_STATE_HOME", state_home.c_str(), 1);
    kivoui::core::AppOptions options;
    auto system = std::make_unique<kivoui::platform::TestWindowSystem>(size);
    // The pointer is taken before the move below leaves system empty.
    windows = system.get();
    options.platform = std::make_unique<kivoui::platform::TestPlatformServices>();
    options.window_system = std::move(system);
    options.background_threads = 1;
    app = std::make_unique<kivoui::core::App>(std::move(options));
    app->update([&](AppContext& cx) {
      kivoui_extras::user_preferences::register_user_preferences(
          std::make_unique<kivoui_extras::user_preferences::JsonFileUserPreferences>(preferences), cx);
      kivo::settings::register_all(cx);
      kivo::root_view::register_actions(cx);
      if (real_shells) {
        kivo::terminal::view::register_terminal_view_actions(cx);
        install_terminal_pane_factory(cx);
        // Returning here keeps the real factory; going on would replace it with the blank one
        // below.
        return;
      }
      // Each terminal pane gets a Blank view, a fixed title and a default snapshot, and no shell
      // is started.
      set_terminal_pane_factory(cx, [](const TerminalPaneRequest&, ViewContext& gcx) {
        auto view = gcx.app.add_view<Blank>(gcx.window_id(), [](auto&) { return Blank(); });
        return std::make_unique<ViewPaneContent>(PaneType::Terminal, std::move(view).into_any(), "zsh ~/src/kivo",
                                                 TerminalPaneSnapshot{});
      });
    });
    // The window opens only after the factory is set, since its first tab already needs a pane.
    window = app->update([](AppContext& cx) { return kivo::root_view::open_new_window(cx, std::nullopt); });
    // A first paint, so that rect() finds positions in the cache.
    frame();
  }
  ~Window() {
    app->update([&](AppContext& cx) { cx.close_window(window); });
    // What closing the window sets going runs to its end before the files are deleted.
    app->run_until_idle();
    std::filesystem::remove(preferences);
    std::filesystem::remove_all(state_home);
  }
  void frame() {
    app->update([&](AppContext& cx) { cx.redraw_frame(window, std::nullopt); });
  }
  // Sends the key through the window's event callback, runs the work it causes and paints, so that
  // group() and rect() show the new state on return. The result of parse is used unchecked: keys
  // must be a valid keystroke.
  void key(std::string_view keys) {
    kivoui::event::KeyDown e;
    e.keystroke = *kivoui::keymap::Keystroke::parse(keys);
    windows->window(window)->callbacks.event(e);
    app->run_until_idle();
    frame();
  }
  // Looks up the active tab's group anew on each call. The reference points into the app's own
  // view, so take it again after a change rather than keep it.
  const PaneGroup& group() const {
    return app->read([&](const AppContext& cx) -> const PaneGroup& {
      auto root = cx.view_handle<kivo::root_view::RootView>(window, *cx.root_view_id(window));
      const auto& workspace = cx.read_view(cx.read_view(*root).workspace());
      return cx.read_view(workspace.active_tab().pane_group);
    });
  }
  // The pane must have been painted before, as the cached position is used unchecked.
  kivoui::Rect rect(const PaneId& id) const {
    return app->read([&](const AppContext& cx) { return *cx.presenter(window)->borrow()->position_cache().get(id.position_id()); });
  }
  // Four columns of four panes.
  void split_16() {
    for (int c = 0; c < 3; ++c) key("ctrl-shift-D");
    // The list is taken before the downward splits, so the loop visits the four columns and not
    // the panes it adds: 4 + 4 * 3 = 16.
    auto columns = group().tree().leaves();
    for (const PaneId& column : columns) {
      // Keys act on the focused pane, and a split moves the focus, so each column is activated
      // before it is split.
      app->update([&](AppContext& cx) {
        cx.dispatch_action(window, column.pane_view_id, PaneGroupAction(PaneGroupAction::Activate{column}));
      });
      app->run_until_idle();
      for (int r = 0; r < 3; ++r) key("ctrl-shift-E");
    }
  }
};

kivoui::WindowId window_of(const Window& w) { return w.window; }

void BM_HeaderDragStep(benchmark::State& state) {
  Window w(false);
  w.split_16();
  auto leaves = w.group().tree().leaves();
  PaneId dragged = leaves.front(), target = leaves.back();
  kivoui::Rect over = w.rect(target);
  // An 80 x 24 chip near the target's right edge. For a target covering x 1200 to 1600 and y 750
  // to 1000 it covers x 1510 to 1590 and y 790 to 814.
  kivoui::Rect chip{{over.max.x - 90, over.min.y + 40}, {over.max.x - 10, over.min.y + 64}};
  for (auto _ : state) {
    // One pointer move of a drag: the header works out the side and the group records it.
    w.app->update([&](AppContext& cx) {
      // Only the drag is reported and no drop follows, so every iteration meets the same 16 panes.
      cx.dispatch_action(window_of(w), dragged.pane_view_id,
                         PaneHeaderAction(PaneHeaderAction::Dragged{{PaneDragDropLocation::PaneGroup{target}}, chip}));
    });
    w.app->run_until_idle();
  }
  state.SetLabel(std::to_string(leaves.size()) + " panes");
}

void BM_FrameWith16Headers(benchmark::State& state) {
  Window w(false);
  w.split_16();
  for (auto _ : state) {
    // Every pane view re-renders its header: a focus change touches them all.
    w.app->update([&](AppContext& cx) { cx.redraw_frame(w.window, std::nullopt); });
  }
  state.SetLabel(std::to_string(w.group().pane_count()) + " panes, full window repaint");
}

void BM_SplitToFirstBashPrompt(benchmark::State& state) {
  // Checked before the environment is changed or a window made, so the early return has nothing to
  // undo.
  if (!kivo::util::find_executable("bash")) {
    state.SkipWithError("bash is not installed");
    return;
  }
  ::setenv("SHELL", kivo::util::find_executable("bash")->c_str(), 1);
  // A home like a new user's: the distribution's default .bashrc. The machine's own start-up
  // files (a version manager's set-up can take longer than the whole target) are the user's
  // time, not the terminal's.
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("kivo-bench-panes-home-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  std::error_code ignored;
  // The error code overload does not throw: on a system without this file the home simply has no
  // .bashrc.
  std::filesystem::copy_file("/etc/skel/.bashrc", home / ".bashrc", ignored);
  const char* user_home = ::getenv("HOME");
  // Copied because the setenv below may invalidate what getenv returned; after that user_home only
  // tells whether HOME was set.
  const std::string saved_home = user_home ? user_home : "";
  ::setenv("HOME", home.c_str(), 1);
  // Made after SHELL and HOME are set, since the shells take both from the environment.
  Window w(true);
  for (auto _ : state) {
    const auto start = Clock::now();
    w.key("ctrl-shift-D");
    // The split moves the focus to the new pane, so the focused one is the pane to wait for.
    PaneId fresh = w.group().focused_pane();
    auto prompted = [&] {
      return w.app->read([&](const AppContext& cx) {
        // The cast holds because Window(true) installs the real terminal factory; a blank pane
        // would give null here.
        const auto* terminal = dynamic_cast<const TerminalPane*>(w.group().pane(fresh)->content.get());
        const auto& manager = cx.read_model(terminal->manager());
        // The block list is read under the model's lock, and prompted() releases it between polls.
        std::lock_guard guard(manager.model().lock());
        return manager.block_list().bootstrap_stage() == kivo::terminal::model::BootstrapStage::PostBootstrapPrecmd;
      });
    };
    while (!prompted()) {
      // Sleeps only when the app had nothing to run. A poll may notice the prompt about 200
      // microseconds late, little beside a target of 150 ms.
      if (w.app->run_until_idle() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The benchmark is registered with UseManualTime, so this value, in seconds, is what gets
    // reported.
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    state.PauseTiming();
    // Closes the new pane, so the next iteration splits the same single pane again.
    w.key("ctrl-shift-W");
    state.ResumeTiming();
  }
  if (user_home) ::setenv("HOME", saved_home.c_str(), 1);
  std::filesystem::remove_all(home, ignored);
}

}  // namespace

// A saved tab of `columns` columns of `rows` panes each.
PaneNodeSnapshot grid_snapshot(int columns, int rows) {
  // The outer branch holds the columns side by side, and each column is a vertical branch of
  // leaves.
  BranchSnapshot across{SplitDirection::Horizontal, {}};
  for (int c = 0; c < columns; ++c) {
    BranchSnapshot down{SplitDirection::Vertical, {}};
    for (int r = 0; r < rows; ++r) {
      // True for a single leaf, the top of the first column.
      bool first = c == 0 && r == 0;
      // The number c * rows + r differs for every leaf: with 8 rows, column 2 and row 3 give
      // pane-19.
      down.children.push_back({1.0f, PaneNodeSnapshot{LeafSnapshot{
                                         first, TerminalPaneSnapshot{"pane-" + std::to_string(c * rows + r), "/tmp",
                                                                     std::nullopt, first, false}}}});
    }
    across.children.push_back({1.0f, PaneNodeSnapshot{std::move(down)}});
  }
  return {std::move(across)};
}

// Like Window::group(), but for a given window and from a context already at hand, so it can be
// called inside read().
const PaneGroup& group_of(const AppContext& cx, kivoui::WindowId window) {
  auto root = cx.view_handle<kivo::root_view::RootView>(window, *cx.root_view_id(window));
  return cx.read_view(cx.read_view(cx.read_view(*root).workspace()).active_tab().pane_group);
}

// A window restored with one tab of 64 panes (8 x 8), its pane group built from the saved tree.
void BM_Restore64Leaves(benchmark::State& state) {
  // Blank panes, so restoring does not start 64 shells.
  Window w(false);
  WindowSnapshot saved{{{std::nullopt, grid_snapshot(8, 8), 8}}, 0};
  for (auto _ : state) {
    auto window = w.app->update([&](AppContext& cx) {
      return kivo::root_view::open_window(cx, {kivo::workspace::WindowOpenSource::Restored{saved}});
    });
    state.PauseTiming();
    // Closed and drained outside the timing: otherwise windows would pile up, and the teardown
    // would count towards a later iteration.
    w.app->update([&](AppContext& cx) { cx.close_window(window); });
    w.app->run_until_idle();
    state.ResumeTiming();
  }
}

// What a save does for one tab of 80 panes: the tree's snapshot and the file's text.
void BM_Snapshot80Panes(benchmark::State& state) {
  Window w(false);
  WindowSnapshot saved{{{std::nullopt, grid_snapshot(8, 10), 8}}, 0};
  auto window = w.app->update([&](AppContext& cx) {
    return kivo::root_view::open_window(cx, {kivo::workspace::WindowOpenSource::Restored{saved}});
  });
  for (auto _ : state) {
    w.app->read([&](const AppContext& cx) {
      AppState app_state;
      // The state is built afresh each time, so the text covers one window however many iterations
      // run. No file is written.
      app_state.windows.push_back({{{std::nullopt, group_of(cx, window).snapshot(cx), 8}}, 0});
      benchmark::DoNotOptimize(kivo::root_view::saved_state_to_json(app_state));
    });
  }
}

// The quit warning's count over a tab of 200 idle panes.
void BM_QuitSummary200Panes(benchmark::State& state) {
  Window w(false);
  WindowSnapshot saved{{{std::nullopt, grid_snapshot(10, 20), 8}}, 0};
  auto window = w.app->update([&](AppContext& cx) {
    return kivo::root_view::open_window(cx, {kivo::workspace::WindowOpenSource::Restored{saved}});
  });
  for (auto _ : state) {
    // The panes are blank, so this is the cost of asking all 10 * 20 = 200 of them.
    w.app->read([&](const AppContext& cx) { benchmark::DoNotOptimize(group_of(cx, window).running_processes(cx)); });
  }
}

BENCHMARK(BM_HeaderDragStep);
BENCHMARK(BM_Restore64Leaves)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Snapshot80Panes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuitSummary200Panes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameWith16Headers)->Unit(benchmark::kMicrosecond);
// Each iteration starts a real shell, so the count is fixed at 10 rather than left to the library
// to raise.
BENCHMARK(BM_SplitToFirstBashPrompt)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
