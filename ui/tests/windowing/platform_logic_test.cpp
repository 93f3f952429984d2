// The windowing layer's decisions that need no window: key texts, placement, resize edges, click
// counting, the desktop's scale and the window manager's activation record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <future>

#include "captured_log.h"
#include "core/executor.h"
#include "platform/test_window.h"
#include "platform/window_manager.h"
#include "windowing/native/event_loop.h"
#include "windowing/native/file_picker.h"
#include "windowing/native/global_hotkeys.h"
#include "windowing/native/network_monitor.h"
#include "windowing/native/keyboard_layout.h"
#include "windowing/native/keystroke.h"
#include "windowing/native/native_window.h"
#include "windowing/native/window_geometry.h"
#include "windowing/native/x11_desktop.h"

namespace kivoui::windowing::native {
namespace {

using Kind = NativeKey::Kind;

// One row of the table below. The event lists the logical key, the key without modifiers, the
// typed text and whether it is a press.
struct KeyCase {
  const char* name;
  NativeKeyEvent event;
  KeyModifiers modifiers;
  std::optional<std::string> key;  // none: no KeyDown
};

TEST(KeystrokeTest, NativeKeysBecomeKeyTexts) {
  const NativeKey unidentified{Kind::unidentified, "0x4b"};
  // Caps lock alone must not change the key text, so A without shift is expected as a. With shift
  // the shifted character stays, and a lower-case one is put into upper case, which turns ß into
  // the two letters SS.
  const KeyCase cases[] = {
      {"caps lock A", {{Kind::character, "A"}, {Kind::character, "a"}, "A", true}, {}, "a"},
      {"shift 1", {{Kind::character, "!"}, {Kind::character, "1"}, "!", true}, {.shift = true}, "!"},
      {"shift sharp s", {{Kind::character, "ß"}, {Kind::character, "ß"}, "ß", true}, {.shift = true}, "SS"},
      {"ctrl alt unidentified uses the bare key", {unidentified, {Kind::character, "k"}, {}, true},
       {.ctrl = true, .alt = true}, "k"},
      {"altgr e", {{Kind::character, "€"}, {Kind::character, "e"}, "€", true}, {.altgr = true}, "€"},
      {"space", {{Kind::named, "Space"}, {Kind::named, "Space"}, " ", true}, {}, " "},
      {"keypad 1", {{Kind::character, "1"}, {Kind::character, "1"}, "1", true}, {}, "1"},
      {"keypad enter", {{Kind::named, "Enter"}, {Kind::named, "Enter"}, "\r", true}, {}, "enter"},
      {"f24", {{Kind::named, "F24"}, {Kind::named, "F24"}, {}, true}, {}, "f24"},
      {"f36 is not a key text", {{Kind::named, "F36"}, {Kind::named, "F36"}, {}, true}, {}, std::nullopt},
      {"print screen", {{Kind::named, "PrintScreen"}, {Kind::named, "PrintScreen"}, {}, true}, {}, std::nullopt},
      {"dead key", {{Kind::dead, ""}, {Kind::dead, ""}, {}, true}, {}, std::nullopt},
      {"release", {{Kind::character, "a"}, {Kind::character, "a"}, "a", false}, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto down = keystroke_from_key_event(c.event, c.modifiers, false);
    // Compared before either optional is read; the rows without a key end at the continue below.
    ASSERT_EQ(down.has_value(), c.key.has_value()) << c.name;
    if (!down) continue;
    EXPECT_EQ(down->keystroke.key, *c.key) << c.name;
    EXPECT_EQ(down->keystroke.shift, c.modifiers.shift) << c.name;
    // The typed text is passed on unchanged even where the key text differs: keypad Enter has the
    // key enter and the chars \r. A missing text becomes an empty string.
    EXPECT_EQ(down->chars, c.event.text.value_or("")) << c.name;
    EXPECT_EQ(down->details[1], c.modifiers.altgr ? 1 : 0) << c.name;
  }
  // The very press that gives a in the loop gives nothing once the last argument marks it as
  // synthetic.
  EXPECT_FALSE(keystroke_from_key_event(cases[0].event, {}, true)) << "synthetic events give nothing";
}

// X key codes are evdev codes + 8: AE01 ("1") is 10, AE11 (right of "0") is 20, AD03 ("e") is 26.
TEST(KeyboardLayoutTest, LayoutsGiveTheirOwnCharacters) {
  // The names are, in order, XKB rules, model, layout, variant and options; just the layout
  // differs between the two.
  auto us = KeyboardLayout::compile({"evdev", "pc105", "us", "", ""});
  auto de = KeyboardLayout::compile({"evdev", "pc105", "de", "", ""});
  ASSERT_TRUE(us && de) << "xkeyboard-config data is missing";
  // The bits of X's modifier mask: Shift is bit 0, Control bit 2 and Mod5, which these layouts use
  // for AltGr, bit 7.
  constexpr std::uint32_t shift = 1, control = 4, mod5 = 1 << 7;
  auto shifted_one = us->key_event(10, shift, true);
  // The same press yields both characters: the shifted one as the logical key and the bare one for
  // shortcuts that must ignore modifiers.
  EXPECT_EQ(shifted_one.logical_key, (NativeKey{Kind::character, "!"}));
  EXPECT_EQ(shifted_one.key_without_modifiers, (NativeKey{Kind::character, "1"}));
  EXPECT_EQ(de->key_event(20, 0, true).text, "ß");
  auto euro = de->key_event(26, mod5, true);
  EXPECT_EQ(euro.text, "€");
  EXPECT_TRUE(de->modifiers(mod5).altgr);
  EXPECT_FALSE(de->modifiers(mod5).alt) << "AltGr is its own modifier, not Alt";
  // Linefeed (key code 109 in evdev layouts) ends a line as Enter does.
  EXPECT_EQ(us->key_event(109, 0, true).logical_key, (NativeKey{Kind::named, "Enter"}));
  EXPECT_FALSE(us->key_event(109, 0, true).text);
  // Key code 45 is K, evdev's 37 plus 8. Control leaves the logical key readable as k and removes
  // just the text.
  auto ctrl_k = us->key_event(45, control, true);
  EXPECT_EQ(ctrl_k.logical_key, (NativeKey{Kind::character, "k"}));
  EXPECT_FALSE(ctrl_k.text) << "control characters are no typed text";
}

TEST(WindowGeometryTest, MonitorForRect) {
  // Two monitors side by side that share the edge at x 1000. Rectangles are given by their two
  // corners, not by corner and size.
  const std::vector<Monitor> monitors{{{{0, 0}, {1000, 800}}, 1.0f}, {{{1000, 0}, {2000, 800}}, 1.0f}};
  EXPECT_FALSE(monitor_for_rect(monitors, {{2000, 0}, {2100, 100}})) << "touching an edge is no overlap";
  // The rectangle covers 100 px of each monitor, a tie that index 1 wins. In the next case the
  // first monitor has 200 px against 100, so index 0 wins.
  EXPECT_EQ(monitor_for_rect(monitors, {{900, 0}, {1100, 100}}), 1u) << "equal overlaps go to the later monitor";
  EXPECT_EQ(monitor_for_rect(monitors, {{800, 0}, {1100, 100}}), 0u);
  EXPECT_EQ(to_physical(100, 1.5f), 150);
  EXPECT_EQ(to_physical(50, 1.5f), 75);
  // Casting NaN or an overflowing float to an integer is undefined in C++, so the conversion has
  // to catch both: NaN gives 0 and a value too large gives the largest int32.
  EXPECT_EQ(to_physical(NAN, 1.5f), 0);
  EXPECT_EQ(to_physical(1e20f, 1.0f), INT32_MAX);
}

// The arguments are the window's top, its height and the monitor's bottom edge. The results agree
// with top + height + 100 - bottom: 1500 + 600 + 100 - 2160 = 40, and 300 + 800 + 100 - 1080 =
// 120.
TEST(WindowGeometryTest, OffscreenShiftUsesTheMonitorsBottomEdge) {
  // A monitor below another: it spans y 1080 to 2160.
  EXPECT_EQ(offscreen_shift(1500, 600, 2160), 40);
  // Here the same sum is 1400 + 600 + 100 - 2160 = -60, so no shift is needed and there is no
  // value.
  EXPECT_EQ(offscreen_shift(1400, 600, 2160), std::nullopt);
  EXPECT_EQ(offscreen_shift(300, 800, 1080), 120);
  // The window would need to go up by 50 + 1100 + 100 - 1080 = 170 but has just 50 above it, so it
  // is not moved at all, not even part of the way.
  EXPECT_EQ(offscreen_shift(50, 1100, 1080), std::nullopt) << "never above y = 0";
}

TEST(WindowGeometryTest, TheDefaultSizeFitsTheUsableArea) {
  struct Case {
    Vec2 usable, fitted;
  } cases[] = {
      {{1920, 1080}, {1280, 800}},  // room enough
      {{640, 512}, {640, 512}},     // 1280 x 1024 at scale 2
      {{1000, 2000}, {1000, 800}},  // one side only
      {{300, 100}, {480, 192}},     // never below the minimum
      {{0, 0}, {1280, 800}},        // no area reported
  };
  // Each side is fitted by itself: 1000 x 2000 narrows the width to 1000 and leaves the height at
  // 800. The minimum of 480 x 192 wins over a smaller usable area, while a reported size of zero
  // keeps the default.
  for (const Case& c : cases) {
    const Vec2 fitted = fit_default_size(default_inner_size, c.usable);
    EXPECT_EQ(fitted.x, c.fitted.x) << c.usable.x << " x " << c.usable.y;
    EXPECT_EQ(fitted.y, c.fitted.y) << c.usable.x << " x " << c.usable.y;
  }
}

TEST(NativeWindowTest, ResizeEdges) {
  const Vec2 size{800, 600};
  EXPECT_EQ(resize_direction_at({2, 300}, size), ResizeDirection::West);
  // The border zone is less than 4 px deep: 797 is 3 px from the right edge at 800 and counts, 796
  // is 4 px away and does not. A point inside two zones gives the corner between them.
  EXPECT_EQ(resize_direction_at({797, 300}, size), ResizeDirection::East);
  EXPECT_EQ(resize_direction_at({796, 300}, size), ResizeDirection::None);
  EXPECT_EQ(resize_direction_at({2, 2}, size), ResizeDirection::NorthWest);
  EXPECT_EQ(resize_direction_at({400, 599}, size), ResizeDirection::South);
  EXPECT_EQ(level_for_style(1), WindowLevel::AlwaysOnBottom);
  EXPECT_EQ(level_for_style(2), WindowLevel::AlwaysOnTop);
  // A style without a level of its own falls back to the normal one.
  EXPECT_EQ(level_for_style(3), WindowLevel::Normal);
}

TEST(ClickCounterTest, CountsWithinTheIntervalAndDistancePerButton) {
  using std::chrono::milliseconds;
  const Instant t0 = Instant{} + std::chrono::hours(1);
  const Vec2 at{100, 100};
  ClickCounter c;
  EXPECT_EQ(c.press(PointerButton::Left, 1, at, t0), 1u);
  // Exactly 400 ms after the previous press still counts as the same series.
  EXPECT_EQ(c.press(PointerButton::Left, 1, at, t0 + milliseconds(400)), 2u);
  // The time runs from the previous press and not from the first one: 801 - 400 = 401 ms is just
  // too long, so the count starts over.
  EXPECT_EQ(c.press(PointerButton::Left, 1, at, t0 + milliseconds(801)), 1u);
  EXPECT_EQ(c.press(PointerButton::Right, 3, at, t0 + milliseconds(850)), 1u) << "another button restarts";
  // The left button starts again at 1 as well, since the press of the right button in between has
  // ended its series.
  EXPECT_EQ(c.press(PointerButton::Left, 1, at, t0 + milliseconds(900)), 1u);
  // This press is stamped 800 ms before the last one. The negative difference is taken as zero, so
  // the series goes on.
  EXPECT_EQ(c.press(PointerButton::Left, 1, at, t0 + milliseconds(100)), 2u) << "a clock going back counts as no time";
  EXPECT_EQ(c.press(PointerButton::Other, 8, at, t0 + milliseconds(150)), 1u);
  EXPECT_EQ(c.press(PointerButton::Other, 9, at, t0 + milliseconds(160)), 1u) << "other buttons compare their codes";
  EXPECT_EQ(c.press(PointerButton::Left, 1, at, t0 + milliseconds(200)), 1u);
  // The pointer has moved by 4 and 3 px, which is within the allowed distance; the next press is
  // 56 px further to the right and starts over.
  EXPECT_EQ(c.press(PointerButton::Left, 1, {104, 97}, t0 + milliseconds(250)), 2u) << "a hand's tremor";
  EXPECT_EQ(c.press(PointerButton::Left, 1, {160, 116}, t0 + milliseconds(300)), 1u) << "a click elsewhere";
}

TEST(DesktopScaleTest, DpiBecomesAScaleAndNonsenseIsIgnored) {
  EXPECT_EQ(xft_dpi_from_resources("Xcursor.size:\t24\nXft.dpi:\t144\n"), 144.0);
  // The resource name must match from the start of the line; a search for the bare text would find
  // it inside the longer name.
  EXPECT_EQ(xft_dpi_from_resources("NotXft.dpi: 144\n"), std::nullopt);
  EXPECT_EQ(xft_dpi_from_resources(""), std::nullopt);
  // X's unscaled density is 96 dpi, so 144 / 96 = 1.5.
  EXPECT_EQ(scale_for_dpi(144), 1.5f);
  kivoui::testing::captured_log();
  // A useless value gives no scale at all and not 1, so the caller can tell the two apart.
  EXPECT_EQ(scale_for_dpi(0), std::nullopt);
  EXPECT_EQ(scale_for_dpi(NAN), std::nullopt);
  EXPECT_EQ(scale_for_dpi(-96), std::nullopt);
  EXPECT_TRUE(kivoui::testing::logged("Ignoring the desktop's scale factor"));
}

TEST(WindowManagerTest, RecordsActivationOrderAndStage) {
  using platform::ApplicationStage;
  platform::WindowManager manager(std::make_unique<platform::TestWindowSystem>());
  const WindowId a{1}, b{2};
  manager.set_active_window(a);
  manager.set_active_window(b);
  auto event = manager.set_active_window(a);
  // Activating a again moves it to the back and does not list it twice; the back is the window
  // used last.
  EXPECT_EQ(manager.state().activation_order, (std::deque<WindowId>{b, a}));
  // The event carries the state from before the call, in which b was still active.
  EXPECT_EQ(event.old_state.active_window, b);
  EXPECT_EQ(manager.state().stage, ApplicationStage::Active);
  // Losing the active window makes the application inactive but leaves the order alone, so it is
  // still known which window was used last.
  event = manager.set_active_window(std::nullopt);
  EXPECT_EQ(manager.state().stage, ApplicationStage::Inactive);
  EXPECT_EQ(manager.state().activation_order, (std::deque<WindowId>{b, a}));
  event = manager.set_stage(ApplicationStage::Inactive);
  EXPECT_EQ(event.old_state, event.new_state) << "a record that changes nothing is still an event";
  EXPECT_EQ(platform::name(ApplicationStage::Terminating), "Terminating");
}

TEST(ExecutorTest, AFailingBackgroundTaskKeepsItsWorkerAndShutdownDropsLaterTasks) {
  // With a single worker the second task can run only if the exception thrown by the first did not
  // put an end to that worker's service.
  core::BackgroundExecutor pool(1);
  pool.spawn([] { throw std::runtime_error("boom"); });
  std::promise<void> ran;
  pool.spawn([&] { ran.set_value(); });
  // The wait is limited so that a lost worker fails the test instead of hanging it.
  EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  pool.shutdown();
  bool late = false;
  // A task given after shutdown is dropped without an error; the second shutdown also checks that
  // repeating it is harmless.
  pool.spawn([&] { late = true; });
  pool.shutdown();
  EXPECT_FALSE(late);
}

// Workers start as queued tasks need them: blocked tasks run side by side up to the pool's size,
// and the ones beyond it wait for a worker to come free.
TEST(ExecutorTest, BlockedTasksRunSideBySideUpToThePoolsSize) {
  core::BackgroundExecutor pool(3);
  std::mutex mutex;
  std::condition_variable changed;
  // These counters and the flag are read and written only under the mutex, by the tasks as well as
  // by the test.
  int running = 0, most = 0, finished = 0;
  bool released = false;
  for (int i = 0; i < 5; ++i) {
    pool.spawn([&] {
      std::unique_lock lock(mutex);
      most = std::max(most, ++running);
      changed.notify_all();
      // Waiting gives up the mutex, which lets the other tasks get in and count themselves while
      // this one stays blocked. The time limit keeps a failed release from blocking the pool for
      // good.
      changed.wait_for(lock, std::chrono::seconds(10), [&] { return released; });
      --running;
      ++finished;
      changed.notify_all();
    });
  }
  std::unique_lock lock(mutex);
  // The release comes only after three tasks are seen running together; released earlier, they
  // could pass one after another and the peak would prove nothing.
  EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return running == 3; }));
  released = true;
  changed.notify_all();
  // The tasks use locals declared after the pool, which are destroyed before it, so all five must
  // be finished before the test returns.
  EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return finished == 5; }));
  // The peak includes the last two tasks, which had to wait for a worker: a fourth at the same
  // time would have raised it.
  EXPECT_EQ(most, 3);
}

TEST(ExecutorTest, ADispatcherTakesQueuedTasksFirstThenEveryPost) {
  core::ForegroundExecutor executor;
  std::vector<int> order;
  executor.post([&] { order.push_back(1); });
  // The dispatcher just collects the tasks, so the test decides when they run.
  std::vector<core::ForegroundExecutor::Task> dispatched;
  executor.set_dispatcher([&](core::ForegroundExecutor::Task t) { dispatched.push_back(std::move(t)); });
  executor.post([&] { order.push_back(2); });
  // Nothing is left to run here: the first task was handed over when the dispatcher was set, and
  // the second went straight to it.
  EXPECT_EQ(executor.run_until_idle(), 0u);
  for (auto& t : dispatched) t();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace kivoui::windowing::native

namespace kivoui {
namespace {

TEST(JitteredDurationTest, StretchesByAtMostTheFactor) {
  using std::chrono::seconds;
  EXPECT_EQ(jittered_duration(seconds(600), 0), seconds(600));
  EXPECT_EQ(jittered_duration(Duration::zero(), 0.5f), Duration::zero());
  // The result is random, so the bounds are tried many times. A factor of 0.2 on 600 s allows up
  // to 720 s, with the upper end excluded.
  for (int i = 0; i < 1000; ++i) {
    Duration d = jittered_duration(seconds(600), 0.2f);
    ASSERT_GE(d, seconds(600));
    ASSERT_LT(d, seconds(720));
  }
  // A negative factor ends the process, so this is checked in a child process as a death test.
  EXPECT_DEATH(jittered_duration(seconds(1), -1.0f), "non-negative");
}

}  // namespace
}  // namespace kivoui

namespace kivoui::windowing::native {
namespace {

TEST(GlobalHotKeyTest, KeyTextsBecomePhysicalKeys) {
  // The flags follow the order ctrl, alt, shift, cmd, which is needed to read the calls below.
  auto hotkey = [](std::string key, bool ctrl = false, bool alt = false, bool shift = false, bool cmd = false) {
    keymap::Keystroke k;
    k.key = std::move(key);
    k.ctrl = ctrl;
    k.alt = alt;
    k.shift = shift;
    k.cmd = cmd;
    return hotkey_for(k);
  };
  auto semicolon = hotkey(";", true, false, true), colon = hotkey(":", true, false, true);
  ASSERT_TRUE(semicolon && colon);
  EXPECT_EQ(semicolon->code, "Semicolon");
  // Both texts come from one physical key, and equality takes in the modifiers too, so a shortcut
  // written either way is the same hotkey.
  EXPECT_EQ(*semicolon, *colon) << "both name the same key with the same modifiers";
  EXPECT_EQ(hotkey("f20")->code, "F20");
  // F20 is the last function key accepted; an unknown key gives an error that quotes its text.
  EXPECT_EQ(hotkey("f21").error(), "Invalid global hotkey: f21");
  EXPECT_EQ(hotkey("é").error(), "Invalid global hotkey: é");
  // The shifted character is traced back to its key, Digit1, even though shift is not set in the
  // keystroke.
  EXPECT_EQ(hotkey("!", false, true)->code, "Digit1");
  EXPECT_EQ(hotkey("A", false, false, false, true)->code, "KeyA");
  EXPECT_EQ(hotkey("pageup")->code, "PageUp");
  // The id depends on the modifiers as well as on the key, so neither alone may decide it.
  EXPECT_NE(hotkey("a", true)->id, hotkey("a", false, true)->id);
  EXPECT_NE(hotkey("a", true)->id, hotkey("b", true)->id);
}

TEST(FilePickerTest, OneFilterOfAllTypesInListOrder) {
  using platform::FileType;
  auto filter = file_picker_filter({FileType::Image, FileType::Markdown});
  ASSERT_TRUE(filter);
  EXPECT_EQ(filter->name, "Image, Markdown");
  // One type can stand for several extensions: Image brings three, and Markdown's follows in the
  // order of the list.
  EXPECT_EQ(filter->extensions, (std::vector<std::string>{"png", "jpg", "jpeg", "md"}));
  EXPECT_FALSE(file_picker_filter({}));

  // The two flags choose a folder and several files, in that order.
  platform::FilePickerOptions files{{FileType::Yaml}, false, true};
  EXPECT_EQ(file_picker_arguments(files), (std::vector<std::string>{"--file-selection", "--separator=\n",
                                                                     "--title=Choose file...", "--multiple",
                                                                     "--file-filter=Yaml | *.yaml"}));
  platform::FilePickerOptions folder{{FileType::Yaml}, true, false};
  // Choosing a folder drops the file filter although a type was given, and without the second flag
  // there is no --multiple.
  EXPECT_EQ(file_picker_arguments(folder), (std::vector<std::string>{"--file-selection", "--separator=\n",
                                                                      "--directory", "--title=Choose directory..."}));
}

TEST(FilePickerTest, ADialogThatCannotRunAnswersNothing) {
  kivoui::testing::captured_log();
  // PATH belongs to the whole process, so it is saved here and put back before the last check;
  // later tests need it.
  const std::string path = getenv("PATH");
  setenv("PATH", "/nonexistent", 1);
  EXPECT_TRUE(run_file_picker({}).empty());
  setenv("PATH", path.c_str(), 1);
  EXPECT_TRUE(kivoui::testing::logged("unable to show file picker dialog for single file: "));
}

TEST(PlatformDelegateTest, OpensNoFolderWhenNeitherPathNorParentIsOne) {
  kivoui::testing::captured_log();
  PlatformDelegate delegate(EventLoopProxy(0), false);
  // Neither the file nor its parent folder exists, and the call returns nothing, so the log line
  // is the only sign of the refusal.
  delegate.open_directory_of("/nonexistent-kivo-dir/file.txt");
  EXPECT_TRUE(kivoui::testing::logged("Parent directory is not a valid directory, not opening file"));
}

TEST(NetworkMonitorTest, ADefaultRouteIsInternetAndNoAddressIsNone) {
  const std::string header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n";
  // An all-zero destination and mask mark the default route in the kernel's IPv4 table. The next
  // table has just a route to the local network.
  const std::string v4_default = header + "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\n";
  const std::string v4_local = header + "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\n";
  const std::string v6_default =
      "00000000000000000000000000000000 00 00000000000000000000000000000000 00 fd000000000000000000000000000001 "
      "00000400 00000002 00000000 00000003     eth0\n";
  // A default entry on the loopback interface leads nowhere and must not be taken for a
  // connection.
  const std::string v6_loopback_default =
      "00000000000000000000000000000000 00 00000000000000000000000000000000 00 00000000000000000000000000000000 "
      "ffffffff 00000001 00000000 00200201       lo\n";
  EXPECT_TRUE(has_default_route(v4_default, ""));
  EXPECT_TRUE(has_default_route(v4_local, v6_default)) << "IPv6 alone counts";
  EXPECT_FALSE(has_default_route(v4_local, v6_loopback_default));
  // The table's heading line must not be read as a route.
  EXPECT_FALSE(has_default_route(header, ""));

  // The first argument says whether there is a default route, the second whether there is an
  // address; a route decides by itself.
  EXPECT_EQ(classify(true, true), Reachability::internet);
  EXPECT_EQ(classify(false, true), Reachability::local_only);
  EXPECT_EQ(classify(false, false), Reachability::none);
  EXPECT_TRUE(std::holds_alternative<CustomEvent::InternetConnected>(reachability_event(Reachability::internet)->value));
  EXPECT_TRUE(std::holds_alternative<CustomEvent::InternetDisconnected>(reachability_event(Reachability::none)->value));
  EXPECT_FALSE(reachability_event(Reachability::local_only)) << "a local network only changes nothing";

  auto monitor = NetworkMonitor::start(EventLoopProxy(0));
  if (!monitor) GTEST_SKIP() << monitor.error();
  (*monitor)->stop();
}

TEST(OrderedWindowRegistryTest, TheLastOpenedOrShownWindowIsActive) {
  OrderedWindowRegistry registry{EventLoopProxy(0)};
  const WindowId a{1}, b{2}, quiet{3};
  platform::WindowOptions options;
  ASSERT_TRUE(registry.open_window(a, options, {}));
  ASSERT_TRUE(registry.open_window(b, options, {}));
  EXPECT_EQ(registry.active_window(), b);
  // Showing a window that is already open brings it to the front of the order, as opening does.
  registry.show_window(a);
  EXPECT_EQ(registry.active_window(), a);
  // Hiding the active window makes the one used before it active again.
  registry.hide_window(a);
  EXPECT_EQ(registry.active_window(), b);
  options.style = static_cast<std::uint8_t>(WindowStyle::NotStealFocus);
  ASSERT_TRUE(registry.open_window(quiet, options, {}));
  EXPECT_EQ(registry.active_window(), b) << "a window that must not steal focus is not activated by opening";
  EXPECT_TRUE(registry.is_app_active());
  EXPECT_EQ(registry.display_count(), 1u);
}

TEST(NativeWindowRegistryTest, WithoutAFocusedWindowNothingIsActive) {
  NativeWindowRegistry registry{EventLoopProxy(0)};
  ASSERT_TRUE(registry.open_window(WindowId{1}, {}, {}));
  EXPECT_EQ(registry.active_window(), std::nullopt) << "a pending window has no focus";
  EXPECT_FALSE(registry.is_app_active());
  EXPECT_EQ(registry.display_count(), 1u);
  // With no real display to ask, the registry answers with one display of 1280 by 800.
  EXPECT_EQ(registry.active_display_bounds(), (Rect{{0, 0}, {1280, 800}}));
}

TEST(PlatformDelegateTest, TheIntegrationVariantKeepsItsClipboardInMemoryAndShowsNoDialog) {
  PlatformDelegate delegate(EventLoopProxy(0), true);
  delegate.clipboard().write({"kept", std::nullopt, std::string("<b>kept</b>")});
  // The HTML form must survive the round trip along with the plain text; the next line finds the
  // same content through the selection.
  EXPECT_EQ(delegate.clipboard().read().html, "<b>kept</b>");
  EXPECT_EQ(delegate.clipboard().read_from_selection().plain_text, "kept");
  bool called = false;
  delegate.open_file_picker({}, [&](std::vector<std::string>, core::AppContext&) { called = true; });
  // The picker's callback is not called with an empty answer either, at least not during the call.
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace kivoui::windowing::native

namespace kivoui::windowing::native {
namespace {

// Other tests compare events by these texts, so a changed format breaks them too. Optional fields
// print as None or Some(...).
TEST(CustomEventTest, DebugFormsNameTheVariantAndItsFields) {
  EXPECT_EQ(debug(CustomEvent{CustomEvent::CloseWindow{WindowId{3}, TerminationMode::ForceTerminate}}),
            "CloseWindow { window_id: WindowId(3), termination_mode: ForceTerminate }");
  EXPECT_EQ(debug(CustomEvent{CustomEvent::Terminate{TerminationMode::Cancellable}}), "Terminate(Cancellable)");
  EXPECT_EQ(debug(CustomEvent{CustomEvent::FocusWindow{WindowId{7}}}), "FocusWindow { window_id: WindowId(7) }");
  EXPECT_EQ(debug(CustomEvent{CustomEvent::Clipboard{{"hi", std::nullopt, std::nullopt}}}),
            "Clipboard(Paste(ClipboardContent { plain_text: \"hi\", paths: None, html: None }))");
  EXPECT_EQ(debug(CustomEvent{CustomEvent::SetCursorShape{CursorShape::PointingHand}}), "SetCursorShape(PointingHand)");
  // The error callback is left out of the text; just the notification's content is shown.
  EXPECT_EQ(debug(CustomEvent{CustomEvent::SendNotification{WindowId{2}, {{"Done", "make all", "id-1"}, nullptr}}}),
            "SendNotification { window_id: WindowId(2), notification_info: NotificationInfo { notification_content: "
            "UserNotification { title: \"Done\", body: \"make all\", data: Some(\"id-1\") } } }");
  EXPECT_EQ(debug(CustomEvent{CustomEvent::RequestNotificationPermissions{nullptr}}), "RequestNotificationPermissions(..)");
}

}  // namespace
}  // namespace kivoui::windowing::native
