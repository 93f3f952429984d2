// Real SDL windows under a private Xvfb with Mesa's software OpenGL, driven through XTest.
#include <dirent.h>

#include <atomic>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "captured_log.h"
#include "windowing/window_harness.h"

namespace kivoui::windowing::testing {
namespace {

// Checks windows, input, clipboard, shortcuts and task order from outside, mostly by running X
// tools against the private server. Each test sets up a harness, then hands `run()` a script that
// acts and polls with `wait_until`, since effects arrive later from another thread or process.
// What must hold at the end is checked after `run()` returns, when the script thread has been
// joined. The macro has to stand in the test body itself, because `GTEST_SKIP` returns from the
// function it is written in.
#define START_OR_SKIP(harness) \
  if (!(harness).start()) GTEST_SKIP() << "no X server could be started"

// Allows less than half a unit on each axis, since dividing pixels by a scale can leave a
// fraction, as in 700 / 1.5 = 466.67.
bool same_size(Vec2 a, Vec2 b) { return std::abs(a.x - b.x) < 0.5f && std::abs(a.y - b.y) < 0.5f; }

TEST(WindowTest, StaysHiddenUntilItsFirstFrameThenShowsItAndFollowsResizeAndScale) {
  WindowHarness h;
  START_OR_SKIP(h);
  kivoui::testing::captured_log();
  int code = h.run([&] {
    WindowGeometry g = h.find_window();
    ASSERT_NE(g.window, 0u);
    // Reads the centre pixel from the server, so this passes once the colour is really on screen,
    // not merely rendered.
    EXPECT_TRUE(wait_until([&] { return near_colour(h.server->pixel(g.x + g.width / 2, g.y + g.height / 2), window_colour); }))
        << "the first frame never reached the screen";

    h.server->run({"xdotool", "windowsize", "--sync", std::to_string(g.window), "900", "700"});
    EXPECT_TRUE(wait_until([&] { return same_size(h.recorder->last_layout().size, {900, 700}); }));

    // 144 / 96 = 1.5. The window keeps its 900 x 700 pixels, so the view is laid out in 600 x
    // 466.67 logical units.
    h.server->set_resources("Xft.dpi:\t144\n");
    EXPECT_TRUE(wait_until([&] {
      auto r = h.recorder->last_layout();
      return r.scale == 1.5f && same_size(r.size, {600, 700 / 1.5f});
    })) << "the view never saw scale 1.5";

    // A zero DPI is ignored with a warning; the window keeps its scale.
    h.server->set_resources("Xft.dpi:\t0\n");
    // Waiting for the warning proves that the new value was handled. Without it the check below
    // could read the old scale before the change had arrived.
    EXPECT_TRUE(wait_until([] { return kivoui::testing::logged("Ignoring the desktop's scale factor"); }));
    EXPECT_EQ(h.recorder->last_layout().scale, 1.5f);
  });
  EXPECT_EQ(code, 0);
  auto visible = h.recorder->with([](const Recorder& r) { return r.visible_at_render; });
  // Guards `front()`, which must not be called on an empty list.
  ASSERT_FALSE(visible.empty());
  // The first entry was written while the first frame was being rendered, when the window must
  // still be hidden.
  EXPECT_FALSE(visible.front()) << "the window was on screen before its first frame";
}

// The private server runs no window manager, as a desktop whose manager starts after Kivo.
TEST(WindowTest, AnUndecoratedWindowAsksForNoDecorationsBeforeAnyWindowManagerRuns) {
  WindowHarness h;
  h.hide_title_bar = true;
  START_OR_SKIP(h);
  // Filled on the script thread and read after `run()` has joined it, so it needs no lock.
  std::string hints;
  int code = h.run([&] {
    WindowGeometry g = h.find_window();
    ASSERT_NE(g.window, 0u);
    h.server->run({"xprop", "-id", std::to_string(g.window), "_MOTIF_WM_HINTS", "WM_TRANSIENT_FOR"}, &hints);
  });
  EXPECT_EQ(code, 0);
  // Flags 2 (decorations given), decorations 0.
  EXPECT_NE(hints.find("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0, 0x0"), std::string::npos) << hints;
  // This is how `xprop` reports a property that is not set: the window is not marked as belonging
  // to another.
  EXPECT_NE(hints.find("WM_TRANSIENT_FOR:  not found"), std::string::npos) << hints;
}

TEST(WindowTest, AScaleChangeKeepsTheMinimumLogicalSize) {
  WindowHarness h;
  START_OR_SKIP(h);
  h.window_size = {480, 192};
  h.run([&] {
    ASSERT_NE(h.find_window().window, 0u);
    // Settles the starting size at the old scale first, so the wait after the change cannot be met
    // by an earlier state.
    EXPECT_TRUE(wait_until([&] { return same_size(h.recorder->last_layout().size, {480, 192}); }));
    // At scale 2 the window would be 240 x 96 logical; it grows to keep 480 x 192.
    h.server->set_resources("Xft.dpi:\t192\n");
    EXPECT_TRUE(wait_until([&] {
      // One copy of the last layout supplies both scale and size, so the two belong to the same
      // pass. Keeping 480 x 192 at scale 2 takes 960 x 384 pixels.
      auto l = h.recorder->last_layout();
      return l.scale == 2.0f && same_size(l.size, {480, 192});
    })) << "last layout " << h.recorder->last_layout().size.x << " x " << h.recorder->last_layout().size.y;
  });
}

// The default size is 1280 x 800 logical pixels: at scale 2 the 1280 x 1024 screen holds only
// 640 x 512 of them, and the window is made to fit.
TEST(WindowTest, ADefaultSizedWindowFitsASmallScreenAtAHighScale) {
  WindowHarness h;
  START_OR_SKIP(h);
  h.window_size = std::nullopt;
  // Set before `run()`, so the scale is already 2 when the window opens. Unfitted, 1280 x 800
  // logical would need 2560 x 1600 pixels.
  h.server->set_resources("Xft.dpi:\t192\n");
  h.run([&] {
    WindowGeometry g = h.find_window();
    ASSERT_NE(g.window, 0u);
    EXPECT_TRUE(wait_until([&] { return h.recorder->last_layout().scale == 2.0f; }));
    EXPECT_LE(g.width, 1280);
    EXPECT_LE(g.height, 1024);
    // A window of the right size could still hang off the screen, so its origin is checked as
    // well.
    EXPECT_GE(g.x, 0);
    EXPECT_GE(g.y, 0);
    EXPECT_TRUE(same_size(h.recorder->last_layout().size, {640, 512}))
        << h.recorder->last_layout().size.x << " x " << h.recorder->last_layout().size.y;
  });
}

TEST(WindowTest, ClosingOneWindowLeavesTheOtherDrawing) {
  WindowHarness h;
  START_OR_SKIP(h);
  // The second window gets a recorder of its own; its layouts would otherwise show up in the
  // `last_layout()` of the first.
  auto second_recorder = std::make_shared<Recorder>();
  h.at_launch = [&](core::AppContext& cx) {
    platform::WindowOptions options;
    options.title = "kivo-second-window";
    options.bounds = platform::WindowOptions::ExactSize{{500, 300}};
    cx.add_window<ColourView>(options, [&](core::ViewContext& vcx) { return ColourView(second_recorder, vcx.window_id()); });
  };
  h.run([&] {
    WindowGeometry first = h.find_window();
    std::string second;
    h.server->run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "kivo-second-window"}, &second);
    ASSERT_FALSE(second.empty());
    h.server->request_close(std::stoul(second));
    // Searches without `--onlyvisible`, so a window that is merely hidden still counts as present
    // and the wait goes on until it is destroyed.
    EXPECT_TRUE(wait_until([&] {
      std::string left;
      h.server->run({"xdotool", "search", "--name", "kivo-second-window"}, &left);
      return left.empty();
    }));
    // The first window's renderer survived the other's going: it still draws after a resize.
    h.server->run({"xdotool", "windowsize", "--sync", std::to_string(first.window), "800", "600"});
    // The resize may have moved the window, and the pixel check below needs its current origin.
    first = h.geometry(first.window);
    EXPECT_TRUE(wait_until([&] {
      // The point 790,590 lies outside the original 640 x 480, so the colour there can come only
      // from a frame drawn after the resize.
      return same_size(h.recorder->last_layout().size, {800, 600}) &&
             near_colour(h.server->pixel(first.x + 790, first.y + 590), window_colour);
    }));
  });
}

TEST(WindowTest, KeysArriveAsTypedUnderTheDesktopsLayout) {
  WindowHarness h;
  START_OR_SKIP(h);
  // Searches the whole history of key presses. Each wait below looks for a different key, so an
  // earlier press cannot satisfy a later wait.
  auto key_downs = [&](std::string_view key) {
    for (const auto& k : h.recorder->events_of<event::KeyDown>())
      if (k.keystroke.key == key) return true;
    return false;
  };
  h.run([&] {
    WindowGeometry g = h.find_window();
    ASSERT_NE(g.window, 0u);
    h.focus(g);
    h.server->run({"xdotool", "key", "shift+1"});
    EXPECT_TRUE(wait_until([&] { return key_downs("!"); })) << "Shift+1 did not give !";
    h.server->run({"xdotool", "key", "alt+b"});
    EXPECT_TRUE(wait_until([&] { return key_downs("b"); })) << "Alt+B did not arrive";

    // Changes the layout while the window is open; the keys after it must be read under the new
    // one without a restart.
    h.server->run({"setxkbmap", "de"});
    h.server->run({"xdotool", "key", "ssharp"});
    EXPECT_TRUE(wait_until([&] { return key_downs("ß"); })) << "the key right of 0 did not give ß under de";
    h.server->run({"xdotool", "key", "ISO_Level3_Shift+q"});
    EXPECT_TRUE(wait_until([&] { return key_downs("@"); })) << "AltGr+Q did not give @ under de";
  });
  // Runs after the loop has ended and looks at the event behind the "!": the shift flag stays set
  // although the key is already given as the shifted character.
  for (const auto& k : h.recorder->events_of<event::KeyDown>()) {
    if (k.keystroke.key == "!") {
      EXPECT_TRUE(k.keystroke.shift);
      EXPECT_EQ(k.chars, "!");
    }
  }
  std::vector<std::string> typed;
  for (const auto& t : h.recorder->events_of<event::TypedCharacters>()) typed.push_back(t.chars);
  // Unhandled keys come as typed text, each once (SDL's own text event for a key is not repeated);
  // an Alt chord types nothing, while AltGr gives the layout's character.
  EXPECT_EQ(typed, (std::vector<std::string>{"!", "ß", "@"}));
}

// Under a window manager a click on the title strip stays a click, while a drag there moves the
// window and one from an edge resizes it; the press after each reaches the view.
TEST(WindowTest, TheWindowManagerMovesOrResizesOnlyOnADragAndThePressAfterReachesTheView) {
  WindowHarness h;
  h.hide_title_bar = true;
  START_OR_SKIP(h);
  // Has to follow `start()`, which creates the server, and comes before `run()`, so the window
  // opens with the manager already there.
  if (!h.server->start_window_manager()) GTEST_SKIP() << "openbox is not installed";
  auto downs = [&] { return h.recorder->events_of<event::LeftMouseDown>().size(); };
  int code = h.run([&] {
    WindowGeometry g = h.find_window();
    ASSERT_NE(g.window, 0u);
    h.focus(g);
    const auto xdo = [&](std::vector<std::string> args) {
      args.insert(args.begin(), "xdotool");
      h.server->run(args);
    };
    const auto move_to = [&](int x, int y) { xdo({"mousemove", "--sync", std::to_string(x), std::to_string(y)}); };
    // Reads the geometry afresh because a drag may have moved or resized the window. The count is
    // taken just before the click, so one new press within three seconds is enough, whatever came
    // earlier.
    const auto click_reaches_view = [&] {
      const WindowGeometry at = h.geometry(g.window);
      move_to(at.x + at.width / 2, at.y + at.height / 2);
      const std::size_t before = downs();
      xdo({"click", "1"});
      return wait_until([&] { return downs() == before + 1; }, std::chrono::milliseconds(3000));
    };
    // Moves in three steps with the button held. For 80,60 the pointer goes to +20,+15, pauses,
    // then to +40,+30 and +80,+60, where the button is released.
    const auto drag = [&](int x, int y, int dx, int dy) {
      move_to(x, y);
      xdo({"mousedown", "1"});
      move_to(x + dx / 4, y + dy / 4);
      // Past the threshold: the manager takes the pointer over before it moves on.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      move_to(x + dx / 2, y + dy / 2);
      move_to(x + dx, y + dy);
      xdo({"mouseup", "1"});
    };

    // Ten pixels below the top edge is inside the title strip, the same height the drags below
    // start from.
    move_to(g.x + g.width / 2, g.y + 10);
    xdo({"click", "1"});
    // Moves the pointer with no button held. Had the click started a move, the window would follow
    // here and the position check below would fail.
    move_to(g.x + g.width / 2 + 150, g.y + 200);
    EXPECT_TRUE(click_reaches_view()) << "the press after a click on the title strip was lost";
    const WindowGeometry clicked = h.geometry(g.window);
    EXPECT_EQ(std::pair(clicked.x, clicked.y), std::pair(g.x, g.y)) << "the window followed the pointer after a click";

    // Twice: the second drag is not taken for the first one's missing release.
    for (int round = 0; round < 2; ++round) {
      // Each round measures from where the previous drag left the window.
      const WindowGeometry before = h.geometry(g.window);
      drag(before.x + before.width / 2, before.y + 10, 80, 60);
      // The window must travel the full 80,60, including the part covered before the manager took
      // over.
      EXPECT_TRUE(wait_until([&] {
        const WindowGeometry after = h.geometry(g.window);
        return after.x == before.x + 80 && after.y == before.y + 60;
      })) << "drag " << round << " did not move the window with the pointer";
      EXPECT_TRUE(click_reaches_view()) << "the press after move " << round << " was lost";
    }

    const WindowGeometry before = h.geometry(g.window);
    // Two pixels inside the right edge, at half height, is where a resize of the width begins. A
    // drag of 60 to the right should widen the window by 60.
    drag(before.x + before.width - 2, before.y + before.height / 2, 60, 0);
    // One pixel of difference in width is accepted.
    EXPECT_TRUE(wait_until([&] { return std::abs(h.geometry(g.window).width - (before.width + 60)) <= 1; }))
        << "the edge drag did not resize the window";
    EXPECT_TRUE(click_reaches_view()) << "the press after a resize was lost";
  });
  EXPECT_EQ(code, 0);
}

// The double-click threshold is exact: the clock is ours, the clicks are real.
TEST(WindowTest, ClicksCountUpToTheThresholdAndRestartPastIt) {
  WindowHarness h;
  START_OR_SKIP(h);
  // Static, so the clock function below can use it without a capture, and atomic because the
  // script thread advances it while other threads may read the time.
  static std::atomic<long long> offset_ms{0};
  // Taken once: the clock stands still between clicks and moves only by what is added to the
  // offset.
  const Instant base = std::chrono::steady_clock::now();
  set_monotonic_clock([base] { return base + std::chrono::milliseconds(offset_ms.load()); });
  auto downs = [&] { return h.recorder->events_of<event::LeftMouseDown>(); };
  h.run([&] {
    WindowGeometry g = h.find_window();
    ASSERT_NE(g.window, 0u);
    h.focus(g);
    // Gaps in milliseconds before each click, which put the clicks at 0, 400, 801 and 1202. A gap
    // of exactly 400 still makes a double click, while 401 starts again at 1, giving the counts 1,
    // 2, 1, 1.
    const long long advances[] = {0, 400, 401, 401};
    for (std::size_t i = 0; i < std::size(advances); ++i) {
      offset_ms += advances[i];
      h.server->run({"xdotool", "click", "1"});
      // The press must have been recorded before the clock moves on; otherwise it could be timed
      // with the offset of the next click.
      EXPECT_TRUE(wait_until([&] { return downs().size() == i + 1; }));
    }
  });
  // The clock is shared by the whole process, so the tests that follow must not inherit the frozen
  // one.
  set_monotonic_clock({});
  std::vector<std::uint32_t> counts;
  for (const auto& d : downs()) counts.push_back(d.click_count);
  EXPECT_EQ(counts, (std::vector<std::uint32_t>{1, 2, 1, 1}));
}

// Counts this process's threads by name, using the one directory per thread that Linux keeps under
// `/proc/self/task`. The kernel cuts thread names to 15 characters, hence the match on a prefix. A
// thread that ends between the listing and the read fails `getline` and is not counted, and if the
// directory cannot be opened the answer is 0.
std::size_t background_workers() {
  std::size_t count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir)) {
      std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
      std::string name;
      if (std::getline(comm, name) && name.starts_with("background-exe")) ++count;
    }
    closedir(dir);
  }
  return count;
}

TEST(WindowTest, CloseVetoHoldsOnceThenTheLastCloseEndsTheLoopWithNoWorkerLeft) {
  WindowHarness h;
  START_OR_SKIP(h);
  std::atomic<int> close_requests{0};
  std::atomic<bool> terminated{false};
  native::AppCallbacks callbacks;
  // Returning true keeps the window open. The first request makes the counter 1 and is refused;
  // the second makes it 2 and goes through.
  callbacks.window_close_requested = [&](core::AppContext&, WindowId) { return ++close_requests == 1; };
  callbacks.will_terminate = [&](core::AppContext&) { terminated = true; };
  // Workers start as tasks need them: two tasks that wait for each other start both.
  struct Spawner {};
  std::atomic<int> arrived{0};
  h.at_launch = [&](core::AppContext& cx) {
    auto spawner = cx.add_model<Spawner>([](auto&) { return Spawner{}; });
    cx.update_model(spawner, [&](Spawner&, core::ModelContext<Spawner>& mc) {
      for (int i = 0; i < 2; ++i) {
        // Each task holds its thread until both have arrived. A single worker would be stuck in
        // the first task, so the second worker has to start.
        mc.spawn([&] { ++arrived; return wait_until([&] { return arrived == 2; }); },
                 [](Spawner&, bool, core::ModelContext<Spawner>&) {});
      }
    });
  };
  int code = h.run(
      [&] {
        // Makes sure there are workers to stop; the count of 0 at the end would otherwise prove
        // nothing.
        EXPECT_TRUE(wait_until([] { return background_workers() == 2; })) << "the workers never started";
        WindowGeometry g = h.find_window();
        ASSERT_NE(g.window, 0u);
        h.server->request_close(g.window);
        EXPECT_TRUE(wait_until([&] { return close_requests == 1; }));
        std::string still;
        // Asks once, without `--sync`, because a window that survived the veto is already visible.
        h.server->run({"xdotool", "search", "--onlyvisible", "--name", window_title}, &still);
        EXPECT_FALSE(still.empty()) << "the veto did not keep the window";
        h.server->request_close(g.window);
        // The loop ends by itself once the last window is gone.
        EXPECT_TRUE(wait_until([&] { return terminated.load(); }));
      },
      std::move(callbacks));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(close_requests, 2);
  EXPECT_TRUE(terminated);
  // The harness, and with it the platform, is still alive here, so the workers were stopped by the
  // end of the loop and not by a destructor.
  EXPECT_EQ(background_workers(), 0u) << "workers were still running when the loop returned";
}

TEST(WindowTest, TasksPostedFromEightThreadsAllRunOnTheUiThreadInPerThreadOrder) {
  WindowHarness h;
  START_OR_SKIP(h);
  // 8 x 12500 makes 100000 tasks in all.
  constexpr int threads = 8, per_thread = 12500;
  const auto ui_thread = std::this_thread::get_id();
  // One list per posting thread, appended to by the tasks and read here after the loop. All of
  // that is meant to happen on the UI thread, so there is no lock; `off_thread` counts the tasks
  // that ran elsewhere.
  std::vector<std::vector<int>> seen(threads);
  std::atomic<int> ran{0}, off_thread{0};
  auto foreground = h.platform->app()->foreground();
  h.run(
      [&] {
        std::vector<std::thread> posters;
        for (int t = 0; t < threads; ++t) {
          // `t` is copied because the loop changes it while the thread is starting.
          posters.emplace_back([&, t] {
            for (int i = 0; i < per_thread; ++i) {
              // `t` and `i` are copied here too: the task may run long after this iteration is
              // over.
              foreground->post([&, t, i] {
                if (std::this_thread::get_id() != ui_thread) ++off_thread;
                seen[t].push_back(i);
                // Counted last, so once `ran` reaches the total, the appends have been done as
                // well.
                ++ran;
              });
            }
          });
        }
        for (auto& p : posters) p.join();
        // Joining the posters shows just that the tasks were queued. This waits for them to run
        // before the script returns and the loop is told to stop.
        EXPECT_TRUE(wait_until([&] { return ran == threads * per_thread; }));
      },
      {}, false);
  EXPECT_EQ(ran, threads * per_thread);
  EXPECT_EQ(off_thread, 0);
  for (int t = 0; t < threads; ++t) {
    // Checked before the order, since a list with missing entries could still be sorted.
    ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(per_thread));
    EXPECT_TRUE(std::is_sorted(seen[t].begin(), seen[t].end())) << "thread " << t << " out of order";
  }
}

// Work posted from another thread while the UI thread handles an event (a terminal's output while
// its window is being made) runs before the loop's next pass of timers and frames, not after it.
TEST(WindowTest, WorkPostedWhileAnEventIsHandledRunsBeforeTheNextFrame) {
  WindowHarness h;
  START_OR_SKIP(h);
  auto foreground = h.platform->app()->foreground();
  std::atomic<bool> busy{false}, queued{false}, done{false};
  std::vector<std::string> order;  // UI thread only
  // Kept outside the script, so the handle outlives the task that sets it.
  core::TimerHandle timer;
  h.run(
      [&] {
        // A long event, during which the next is queued: the next is then handled among events
        // already waiting, as a window's opening is at start.
        foreground->post([&] {
          busy = true;
          // Holds the UI thread inside this event until the script has queued the next one.
          wait_until([&] { return queued.load(); });
        });
        // The second task may be posted only once the first is running; otherwise it would not be
        // waiting behind an event in progress.
        ASSERT_TRUE(wait_until([&] { return busy.load(); }));
        foreground->post([&] {
          // Due at once, it runs in the pass that also draws frames.
          timer = foreground->schedule_at(monotonic_now(), [&] {
            order.push_back("timer");
            done = true;
          });
          // Posted from a thread of its own and joined at once, so the work is in the queue before
          // this handler returns. The timer was set first and is already due, yet "posted" has to
          // run before it.
          std::thread([&] { foreground->post([&] { order.push_back("posted"); }); }).join();
        });
        // Releases the first task, with the second now waiting behind it.
        queued = true;
        EXPECT_TRUE(wait_until([&] { return done.load(); }));
      },
      {}, false);
  EXPECT_EQ(order, (std::vector<std::string>{"posted", "timer"}));
}

TEST(WindowTest, ClipboardAndPrimarySelectionAreTheDesktops) {
  WindowHarness h;
  START_OR_SKIP(h);
  std::mutex mutex;
  std::string read_back;
  // Hands `f` to the UI thread and returns without waiting, so callers have to poll for its
  // effect.
  auto on_ui = [&](std::function<void(core::AppContext&)> f) {
    (void)h.platform->proxy().post(native::CustomEvent{native::CustomEvent::UpdateUIApp{std::move(f)}});
  };
  h.run([&] {
    ASSERT_NE(h.find_window().window, 0u);
    // The two texts differ, so a mix-up between clipboard and primary selection would show in the
    // reads below.
    on_ui([](core::AppContext& cx) {
      cx.platform().clipboard().write({"copied by kivo", std::nullopt, std::nullopt});
      cx.platform().clipboard().write_to_selection({"selected in kivo", std::nullopt, std::nullopt});
    });
    // `xclip` is a separate X client, so this sees what other programs on the desktop would paste.
    auto xclip_out = [&](const char* selection) {
      std::string out;
      h.server->run({"xclip", "-o", "-selection", selection}, &out);
      return out;
    };
    EXPECT_TRUE(wait_until([&] { return xclip_out("clipboard") == "copied by kivo"; }));
    EXPECT_TRUE(wait_until([&] { return xclip_out("primary") == "selected in kivo"; }));

    // Goes through `sh` because of the pipe. `xclip` stays in the background to serve the text it
    // now owns.
    h.server->run({"sh", "-c", "printf 'from xclip' | xclip -selection clipboard -i"});
    // Each round posts a new read and then compares whatever has come back so far, so the match
    // may come from a read posted in an earlier round.
    EXPECT_TRUE(wait_until([&] {
      on_ui([&](core::AppContext& cx) {
        std::lock_guard lock(mutex);
        read_back = cx.platform().clipboard().read().plain_text;
      });
      std::lock_guard lock(mutex);
      return read_back == "from xclip";
    }));
  });
}

TEST(WindowTest, AGlobalShortcutFiresOncePerReleaseWithNoWindowFocused) {
  WindowHarness h;
  START_OR_SKIP(h);
  std::atomic<int> fired{0};
  // Lives outside the script because the last check, after the loop has ended, needs it too.
  int before = 0;
  h.at_launch = [&](core::AppContext& cx) {
    cx.add_global_action("test:global_shortcut", [&](const kivoui::AnyBox&, core::AppContext&) { ++fired; });
    auto keystroke = *keymap::Keystroke::parse("ctrl-shift-k");
    cx.register_global_shortcut(keystroke, "test:global_shortcut", {});
    // The same combination is registered a second time on purpose: one press must still fire the
    // action once, not twice.
    cx.register_global_shortcut(keystroke, "test:global_shortcut", {});
  };
  h.run(
      [&] {
        // The grab is taken on the listener's thread: press until the first one lands.
        EXPECT_TRUE(wait_until([&] {
          h.server->run({"xdotool", "key", "ctrl+shift+k"});
          return fired >= 1;
        }));
        // The number of presses needed before the grab took hold is not known, so the later counts
        // start from here.
        before = fired;
        h.server->run({"xdotool", "key", "ctrl+shift+k"});
        EXPECT_TRUE(wait_until([&] { return fired == before + 1; }));
        // Held with auto-repeat, the combination fires once, on its release.
        h.server->run({"xdotool", "keydown", "ctrl+shift+k"});
        // A second press of `k` with no release in between stands for the auto-repeat of a held
        // key.
        h.server->run({"xdotool", "keydown", "k"});
        h.server->run({"xdotool", "keyup", "ctrl+shift+k"});
        EXPECT_TRUE(wait_until([&] { return fired == before + 2; }));
        // Two near misses: one lacks Shift, the other has a different letter. Neither may raise
        // the count, which is compared exactly once the loop has ended.
        h.server->run({"xdotool", "key", "ctrl+k"});
        h.server->run({"xdotool", "key", "ctrl+shift+j"});
      },
      {}, false);
  EXPECT_EQ(fired, before + 2) << "only the bound combination fires, once per release";
}

}  // namespace
}  // namespace kivoui::windowing::testing
