// A small application for tests: the test window system, recorded platform calls, and a few
// helpers to open windows and drive the UI thread's executor.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "core/app.h"
#include "platform/test_window.h"

namespace kivoui::testing {

// The raw pointers are borrowed: app owns both objects through its options, so windows and
// platform are usable only while that first app lives, and assigning another app does not update
// them.
struct TestApp {
  platform::TestWindowSystem* windows = nullptr;
  platform::TestPlatformServices* platform = nullptr;
  std::unique_ptr<core::App> app;

  explicit TestApp(Vec2 window_size = {800, 600}, bool lazy = false,
                   std::shared_ptr<text_layout::TextLayout> text_layout = nullptr) {
    auto system = std::make_unique<platform::TestWindowSystem>(window_size);
    auto services = std::make_unique<platform::TestPlatformServices>();
    // Taken before the moves below, because a moved-from unique_ptr would only give null.
    windows = system.get();
    platform = services.get();
    core::AppOptions options;
    options.platform = std::move(services);
    options.window_system = std::move(system);
    options.lazy_scene_building = lazy;
    options.text_layout = std::move(text_layout);
    options.background_threads = 2;
    app = std::make_unique<core::App>(std::move(options));
  }

  template <class F>
  decltype(auto) update(F&& f) {
    return app->update(std::forward<F>(f));
  }

  // Runs the UI thread's executor until `done()` holds (waiting for background threads).
  void run_until(const std::function<bool()>& done) {
    // Gives up without an error after 2000 rounds, so a test must still check its condition
    // afterwards. It sleeps 1 ms only in rounds that ran nothing, which makes about two seconds
    // when the executor stays idle, and it runs nothing at all when done() already holds.
    for (int i = 0; i < 2000 && !done(); ++i) {
      if (app->run_until_idle() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  std::shared_ptr<platform::TestWindow> window(WindowId id) const { return windows->window(id); }
};

// A settable clock for hover delays, frame timers and repaint deadlines.
struct ManualClock {
  // Starting an hour after the epoch lets a test subtract shorter spans without going below it.
  Instant now = Instant{} + std::chrono::hours(1);
  ManualClock() {
    // The callback holds this and reads now at each call, so advance shows at the next reading and
    // the object must stay at its address.
    set_monotonic_clock([this] { return now; });
  }
  // Takes the callback out before the object it points to is gone.
  ~ManualClock() { set_monotonic_clock({}); }
  void advance(Duration d) { now += d; }
};

}  // namespace kivoui::testing

namespace kivoui::testing {

inline event::Event mouse_down(Vec2 p, std::uint32_t clicks = 1, event::ModifiersState mods = {}) {
  event::LeftMouseDown e;
  e.position = p;
  e.click_count = clicks;
  e.modifiers = mods;
  return e;
}
inline event::Event mouse_up(Vec2 p) {
  event::LeftMouseUp e;
  e.position = p;
  return e;
}
inline event::Event mouse_dragged(Vec2 p) {
  event::LeftMouseDragged e;
  e.position = p;
  return e;
}
inline event::Event mouse_moved(Vec2 p, bool synthetic = false) {
  event::MouseMoved e;
  e.position = p;
  e.is_synthetic = synthetic;
  return e;
}
inline event::Event wheel(Vec2 p, Vec2 delta, bool precise = false, event::ModifiersState mods = {}) {
  event::ScrollWheel e;
  e.position = p;
  e.delta = delta;
  e.precise = precise;
  e.modifiers = mods;
  return e;
}
inline event::Event right_down(Vec2 p) {
  event::RightMouseDown e;
  e.position = p;
  return e;
}
// The keystroke must parse, since the result is dereferenced unchecked. The typed text is not
// derived from it, so a test of text input passes chars as well.
inline event::Event key_down(std::string_view keystroke, std::string chars = {}, bool composing = false) {
  event::KeyDown e;
  e.keystroke = *keymap::Keystroke::parse(keystroke);
  e.chars = std::move(chars);
  e.is_composing = composing;
  return e;
}

}  // namespace kivoui::testing
