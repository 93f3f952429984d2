// A real SDL window of the framework under a private Xvfb: a view that paints one colour and
// records what reaches it, and a script thread that drives the desktop while the event loop runs
// on the test's main thread.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/app.h"
#include "elements/rect.h"
#include "windowing/native/app.h"
#include "windowing/native/native_window.h"
#include "windowing/x_server.h"

namespace kivoui::windowing::testing {

// Gives each window test the pieces it runs on. A view fills its window with one known colour and
// writes what it is handed into a shared `Recorder`, while the harness owns the X server and the
// platform. `start()` must succeed before `run()`, which keeps the event loop on the calling
// thread and the script on another. The two threads meet in the `Recorder`, whose lists are
// guarded by its mutex.
inline constexpr const char* window_title = "kivo-window-test";
inline constexpr Color window_colour{0, 128, 255, 255};

struct Recorder {
  struct Layout {
    Vec2 size;
    float scale;
  };
  mutable std::mutex mutex;
  std::vector<event::Event> events;
  std::vector<Layout> layouts;
  std::vector<bool> visible_at_render;

  // Runs `f` under the lock and returns its result by value, so no reference into the lists
  // escapes. The mutex is not recursive: `f` must not call `with`, `last_layout` or `events_of` on
  // the same recorder.
  template <class F>
  auto with(F&& f) const {
    std::lock_guard lock(mutex);
    return f(*this);
  }
  // Before the first layout this answers scale 0, which no test waits for, so polling can begin
  // before the window exists.
  Layout last_layout() const {
    return with([](const Recorder& r) { return r.layouts.empty() ? Layout{{}, 0} : r.layouts.back(); });
  }
  // Copies out the events of type `E` in the order they arrived. `E` has to be one of the
  // alternatives of `event::Event`.
  template <class E>
  std::vector<E> events_of() const {
    return with([](const Recorder& r) {
      std::vector<E> out;
      for (const auto& e : r.events)
        if (auto* typed = std::get_if<E>(&e)) out.push_back(*typed);
      return out;
    });
  }
};

// Records the size each layout hands it: the size the view is laid out in.
class RecordingRect : public elements::rect::Rect {
 public:
  RecordingRect(std::shared_ptr<Recorder> recorder, WindowId window) : recorder_(std::move(recorder)), window_(window) {}
  Vec2 layout(const elements::SizeConstraint& constraint, elements::LayoutContext& ctx,
              const core::AppContext& app) override {
    if (auto* pw = app.platform_window(window_)) {
      // The lock covers the push alone and is released before `Rect::layout` runs.
      std::lock_guard lock(recorder_->mutex);
      recorder_->layouts.push_back({constraint.max, pw->scale_factor()});
    }
    return Rect::layout(constraint, ctx, app);
  }

 private:
  std::shared_ptr<Recorder> recorder_;
  WindowId window_;
};

class ColourView : public core::View {
 public:
  ColourView(std::shared_ptr<Recorder> recorder, WindowId window) : recorder_(std::move(recorder)), window_(window) {}
  std::string_view ui_name() const override { return "ColourView"; }
  elements::ElementPtr render(const core::AppContext& app) const override {
    // The cast gives null both for a missing window and for one of another type; nothing is
    // recorded then, but the rectangle is still built.
    if (auto* pw = dynamic_cast<native::NativeWindow*>(app.platform_window(window_))) {
      std::lock_guard lock(recorder_->mutex);
      recorder_->visible_at_render.push_back(pw->is_visible());
    }
    auto rect = std::make_unique<RecordingRect>(recorder_, window_);
    rect->with_background(scene::Fill{window_colour});
    return rect;
  }

 private:
  std::shared_ptr<Recorder> recorder_;
  WindowId window_;
};

// Position and size are in the X server's pixels, not logical units. A `window` of 0 means that
// none was found.
struct WindowGeometry {
  unsigned long window = 0;
  int x = 0, y = 0, width = 0, height = 0;
};

// Set the public options before `run()`, which reads them when the loop launches.
class WindowHarness {
 public:
  // Skips the test when no X server can start.
  bool start() {
    server = XServer::start();
    if (!server) return false;
    native::PlatformAppOptions options;
    options.background_threads = 2;
    auto created = native::PlatformApp::create(std::move(options));
    // A platform that fails to start is recorded as a failure first, so the skip that follows in
    // the test cannot hide it.
    if (!created) {
      ADD_FAILURE() << created.error();
      return false;
    }
    platform = std::move(*created);
    return true;
  }

  // Opens the colour window at launch, runs `script` on its own thread and the loop here.
  int run(const std::function<void()>& script, native::AppCallbacks callbacks = {}, bool open_window = true) {
    // The script may begin before any window is open, which is why scripts start with
    // `find_window()`. An `ASSERT_*` in a script leaves just the script; the terminate request is
    // still posted and the loop still ends.
    std::thread driver([&] {
      script();
      (void)platform->proxy().post(
          native::CustomEvent{native::CustomEvent::Terminate{native::TerminationMode::ForceTerminate}});
    });
    int code = platform->run(std::move(callbacks), [&](core::AppContext& cx) {
      // The hook holds its own reference to the recorder and runs for events of whichever window,
      // not just the main one.
      cx.set_event_hook([recorder = recorder](const event::Event& e, const core::AppContext&) {
        std::lock_guard lock(recorder->mutex);
        recorder->events.push_back(e);
      });
      // Runs before the main window is added, and also when `open_window` is false.
      if (at_launch) at_launch(cx);
      if (!open_window) return;
      platform::WindowOptions options;
      options.title = window_title;
      if (window_size) options.bounds = platform::WindowOptions::ExactSize{*window_size};
      options.hide_title_bar = hide_title_bar;
      cx.add_window<ColourView>(options, [&](core::ViewContext& vcx) { return ColourView(recorder, vcx.window_id()); });
    });
    // The loop can end before the script does, for example when the last window closes. Joining
    // here keeps what the script captured alive, and lets tests read its results after `run()`
    // without a lock.
    driver.join();
    return code;
  }

  // Waits until the window is on screen and answers where.
  WindowGeometry find_window() const {
    std::string out;
    server->run({"xdotool", "search", "--sync", "--onlyvisible", "--name", window_title}, &out);
    WindowGeometry g;
    if (out.empty()) return g;
    // `stoul` stops at the first line break, so with several matches the first one is taken.
    g.window = std::stoul(out);
    return geometry(g.window);
  }
  WindowGeometry geometry(unsigned long window) const {
    std::string out;
    server->run({"xdotool", "getwindowgeometry", "--shell", std::to_string(window)}, &out);
    WindowGeometry g;
    g.window = window;
    // Fields that do not parse keep their 0. The window id is skipped because the caller already
    // gave it.
    std::sscanf(out.c_str(), "WINDOW=%*d\nX=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &g.x, &g.y, &g.width, &g.height);
    return g;
  }
  // Waits until the server reports the focus before returning, so keys sent next go to this
  // window. The pointer ends at the centre: a 640 x 480 window at 0,0 gets it at 320,240.
  void focus(const WindowGeometry& g) const {
    server->run({"xdotool", "windowfocus", std::to_string(g.window)});
    wait_until([&] {
      std::string focused;
      server->run({"xdotool", "getwindowfocus"}, &focused);
      return !focused.empty() && std::stoul(focused) == g.window;
    });
    server->run({"xdotool", "mousemove", std::to_string(g.x + g.width / 2), std::to_string(g.y + g.height / 2)});
  }

  std::function<void(core::AppContext&)> at_launch;
  // None opens the window at the default size.
  std::optional<Vec2> window_size = Vec2{640, 480};
  bool hide_title_bar = false;
  // Declared before `platform` and so destroyed after it: the platform goes down while its X
  // server is still there.
  std::unique_ptr<XServer> server;
  std::unique_ptr<native::PlatformApp> platform;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

// Packs the colour as 0xRRGGBB without alpha: {0, 128, 255} becomes 0x0080FF.
inline bool near_colour(std::uint32_t pixel, Color c) {
  return near_pixel(pixel, static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b);
}

}  // namespace kivoui::windowing::testing
