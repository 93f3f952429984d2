/*
 * Runs a list of UI test steps against a live app, as a chain of callbacks on the foreground
 * executor so that the app can draw between them. Each step goes through its setup, events,
 * actions and assertions in that order, waiting for a pending frame after each event and action
 * and retrying a failed assertion until the step's deadline. Values saved in the store pass from
 * one step to later ones. The chain ends by reporting Passed or Rerun through the done callback,
 * or by a fatal error, which the hook set by install_failure_exit turns into a process exit.
 */
#include "integration/driver.h"

#include <unistd.h>

#include <any>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "core/app.h"
#include "log.h"

namespace kivoui::integration {

namespace {

auto driver_log() { return kivo::log::get("kivoui::integration::driver"); }
auto step_log() { return kivo::log::get("kivoui::integration::step"); }

// Stops with the failure of a step; the installed hook turns it into exit code 1.
[[noreturn]] void fail_step(const std::string& name, const std::string& error) {
  kivo::fatal("Test step '" + name + "' failed: " + error + "\ndisabled backtrace");
}

// A rectangle from (10, 20) to (110, 60) gives (60, 40).
Vec2 centre(const Rect& r) { return {r.min.x + (r.max.x - r.min.x) * 0.5f, r.min.y + (r.max.y - r.min.y) * 0.5f}; }

}  // namespace

// The window must be known both to the window system and to the app; if either lacks it the run
// stops, so callers get an id without checking.
WindowId AppHost::active_test_window(core::AppContext& app) {
  auto manager = app.get_singleton_model<platform::WindowManager>();
  auto window = app.update_model(manager, [](platform::WindowManager& m, auto&) { return m.system().active_window(); });
  if (!window) kivo::fatal("should be an active window in integration tests");
  if (!app.platform_window(*window)) kivo::fatal("should be a platform window");
  return *window;
}

// Effects are flushed before returning, so they are applied by the time the caller looks at the
// result. The result says whether a handler took the event.
bool AppHost::dispatch_event(core::AppContext& app, WindowId window, const event::Event& event) {
  app.begin_update();
  bool handled = app.dispatch_event(window, event);
  app.flush_effects();
  return handled;
}

bool AppHost::dispatch_typed_characters(core::AppContext& app, WindowId window, std::string characters) {
  return dispatch_event(app, window, event::TypedCharacters{std::move(characters)});
}

void AppHost::start_timeout_watchdog(core::AppContext& app, std::chrono::milliseconds limit) {
  // The whole run may take no longer than the limit; exit status 2 tells the runner it timed out.
  app.foreground()
      .schedule_at(monotonic_now() + limit,
                   [limit] {
                     // Runs on the foreground executor like the steps themselves, and is started
                     // once for all of them.
                     auto log = driver_log();
                     log->warn("Test reached timeout after {}s; terminating...",
                               std::chrono::duration_cast<std::chrono::seconds>(limit).count());
                     // _exit runs no destructors or exit handlers, so the warning has to be
                     // flushed by hand.
                     log->flush();
                     ::_exit(2);
                   })
      .detach();
}

// Every scheduled callback holds a shared pointer to the Run, so it lives until the chain ends
// even if the Driver is destroyed first.
struct Driver::Run : std::enable_shared_from_this<Driver::Run> {
  std::vector<Step> steps;
  std::shared_ptr<Host> host;
  std::optional<std::chrono::milliseconds> time_limit;
  // Weak, so a waiting callback does not keep the app alive.
  std::weak_ptr<core::AppCell> app;
  std::shared_ptr<core::ForegroundExecutor> foreground;
  std::function<void(RunOutcome)> done;
  // Never cleared between steps. Actions may write to it, an assertion can add a value by
  // returning SuccessWithValue, and assertions of the second kind receive it.
  TestStore store;

  // Index of the running step; equal to steps.size() once all have passed.
  std::size_t step = 0;
  WindowId window;
  // One deadline for the whole step: setup, events and actions use up the time that the assertions
  // have left for retries.
  Instant deadline;
  std::optional<AssertionResult::Failure> last_failure;

  // Valid only while step is below steps.size(), which start_step checks first.
  const Step& current() const { return steps[step]; }

  // Runs f after the delay with the app borrowed just for that call, so the app is free between
  // stages. If the app is gone, f is dropped and the chain stops without calling done.
  void later(Duration delay, std::function<void(core::AppContext&)> f) {
    auto self = shared_from_this();
    foreground->schedule_at(monotonic_now() + delay, [self, f = std::move(f)] {
      if (auto cell = self->app.lock()) {
        auto cx = cell->borrow_mut();
        f(*cx);
      }
    }).detach();
  }
  void soon(std::function<void(core::AppContext&)> f) { later(Duration::zero(), std::move(f)); }

  void begin(core::AppContext& cx) {
    driver_log()->info("Spawning integration test with {} steps", steps.size());
    if (time_limit) host->start_timeout_watchdog(cx, *time_limit);
    start_step(cx);
  }

  // An empty list passes at once. The window is looked up again for every step, since an earlier
  // step may have changed which one is active.
  void start_step(core::AppContext& cx) {
    if (step >= steps.size()) return done(RunOutcome::Passed);
    window = host->active_test_window(cx);
    step_log()->info("Running test step '{}' on window id {}", current().name, window.debug());
    deadline = monotonic_now() + current().timeout;
    auto presenter = cx.presenter(window);
    if (!presenter) kivo::fatal("Invalid window id");
    step_log()->info("Running test step '{}' at frame {} with {} events", current().name,
                     presenter->borrow()->frame_count(), current().events.size());
    // Setup runs after the deadline is set, so its time counts against the step.
    for (const auto& setup : current().setup) setup(cx);
    next_event(cx, 0);
  }

  // Waits until the window drew a frame (when it needs one), then continues.
  void wait_for_frame(core::AppContext& cx, std::function<void(core::AppContext&)> then) {
    auto presenter = cx.presenter(window);
    // An event may have closed the window; there is then no frame to wait for.
    if (!presenter) return then(cx);
    if (!cx.window_has_pending_frame(window)) {
      step_log()->debug("not checking for a frame to pass");
      return then(cx);
    }
    step_log()->info("app needs to render a frame");
    // The count is read before the first wait, so a frame drawn during that wait is noticed.
    poll_frame(presenter->borrow()->frame_count(), std::move(then));
  }
  // Checks once per frame_interval until the count exceeds seen: with seen at 7, a count of 8
  // continues.
  void poll_frame(std::uint64_t seen, std::function<void(core::AppContext&)> then) {
    later(frame_interval, [self = shared_from_this(), seen, then = std::move(then)](core::AppContext& cx) {
      auto presenter = cx.presenter(self->window);
      if (!presenter || presenter->borrow()->frame_count() > seen) {
        if (presenter) step_log()->info("at least one frame has passed, moving on.");
        return then(cx);
      }
      // Tested only when no new frame has come, so a frame that arrives after the deadline still
      // lets the step go on.
      if (monotonic_now() > self->deadline) fail_step(self->current().name, "Test step failed because no frames were rendered");
      self->poll_frame(seen, then);
    });
  }

  // Turns a spec into the event to send now, and puts events that must follow it into extra.
  // Returns nothing when the named position is not in the window's position cache.
  std::optional<event::Event> resolve(core::AppContext& cx, const EventSpec& spec, std::vector<event::Event>& extra) {
    auto at_position = [&](const std::string& id, PointerAction action) -> std::optional<event::Event> {
      auto presenter = cx.presenter(window);
      auto rect = presenter ? presenter->borrow()->position_cache().get(id) : std::nullopt;
      if (!rect) return std::nullopt;
      Vec2 p = centre(*rect);
      switch (action) {
        // A click needs a press and a release at the same point. The press is returned and the
        // release goes into extra, so next_event sends them in that order.
        case PointerAction::LeftClick: {
          event::LeftMouseDown down;
          down.position = p;
          event::LeftMouseUp up;
          up.position = p;
          extra.push_back(up);
          return down;
        }
        case PointerAction::RightClick: {
          event::RightMouseDown down;
          down.position = p;
          return down;
        }
        case PointerAction::Hover: {
          event::MouseMoved moved;
          moved.position = p;
          return moved;
        }
      }
      return std::nullopt;
    };
    return std::visit(
        [&](const auto& s) -> std::optional<event::Event> {
          using S = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<S, event::Event>) {
            return s;
          } else if constexpr (std::is_same_v<S, EventSpec::Computed>) {
            return s.make(cx, window);
          } else if constexpr (std::is_same_v<S, EventSpec::AtSavedPosition>) {
            return at_position(s.position_id, s.action);
          } else {
            return at_position(s.position_id(cx, window), s.action);
          }
        },
        spec.value);
  }

  // Used only for the failure message. A computed position is worked out again here, and specs
  // without a position give an empty string.
  std::string position_name(core::AppContext& cx, const EventSpec& spec) {
    if (auto* s = std::get_if<EventSpec::AtSavedPosition>(&spec.value)) return s->position_id;
    if (auto* s = std::get_if<EventSpec::AtComputedPosition>(&spec.value)) return s->position_id(cx, window);
    return {};
  }

  // After an optional pause, the step fails.
  void fail_after_pause(const std::string& error) {
    // With a pause this returns and fails later, while the app keeps running. Callers must
    // therefore do nothing after it, or the step would carry on.
    if (auto pause = current().pause_on_failure) {
      later(*pause, [self = shared_from_this(), error](core::AppContext&) { fail_step(self->current().name, error); });
      return;
    }
    fail_step(current().name, error);
  }

  // Imitates typing: a key press that nothing handled is sent again as its characters, so an
  // unhandled "a" arrives as text. Keys that are part of an input method composition are left out.
  void dispatch(core::AppContext& cx, const event::Event& e) {
    step_log()->info("Dispatching event {}", event::debug(e));
    bool handled = host->dispatch_event(cx, window, e);
    const auto* key = std::get_if<event::KeyDown>(&e);
    if (key && !handled && !key->is_composing) host->dispatch_typed_characters(cx, window, key->chars);
  }

  // Handles one event, then calls itself with the next index once the window has drawn; past the
  // last event it moves to the actions.
  void next_event(core::AppContext& cx, std::size_t index) {
    if (index >= current().events.size()) return next_action(cx, 0);
    const EventSpec& spec = current().events[index];
    std::vector<event::Event> extra;
    auto e = resolve(cx, spec, extra);
    if (!e) {
      std::string id = position_name(cx, spec);
      if (current().pause_on_failure) {
        step_log()->error("Test step '{}' failed to find saved position {}, pausing...", current().name, id);
      }
      return fail_after_pause("No position for " + id);
    }
    dispatch(cx, *e);
    // Sent without waiting for a frame in between, so a click's press and release are followed by
    // a single wait.
    for (const auto& more : extra) dispatch(cx, more);
    wait_for_frame(cx, [self = shared_from_this(), index](core::AppContext& c) { self->next_event(c, index + 1); });
  }

  void next_action(core::AppContext& cx, std::size_t index) {
    if (index >= current().actions.size()) return next_assertion(cx, 0, true);
    current().actions[index](cx, store);
    wait_for_frame(cx, [self = shared_from_this(), index](core::AppContext& c) { self->next_action(c, index + 1); });
  }

  // Tries the assertion at index. Success moves straight to the next one, and failure schedules
  // the same one again, so those already passed are not checked a second time. first_try only
  // keeps the log line from repeating.
  void next_assertion(core::AppContext& cx, std::size_t index, bool first_try) {
    if (index >= current().assertions.size()) return finish_step(cx);
    const Assertion& assertion = current().assertions[index];
    if (first_try) step_log()->info("entering assertion loop for '{}'", assertion.name.value_or("unnamed"));
    AssertionResult result = std::visit(
        [&](const auto& check) {
          using C = std::decay_t<decltype(check)>;
          if constexpr (std::is_same_v<C, Assertion::Check>) {
            return check(cx, window);
          } else {
            return check(cx, window, store);
          }
        },
        assertion.check);
    if (std::holds_alternative<AssertionResult::Success>(result.value)) return next_assertion(cx, index + 1, true);
    if (auto* stored = std::get_if<AssertionResult::SuccessWithValue>(&result.value)) {
      store[stored->key] = stored->value;
      return next_assertion(cx, index + 1, true);
    }
    if (auto* pre = std::get_if<AssertionResult::PreconditionFailed>(&result.value)) {
      step_log()->warn("Test step '{}' precondition failed because of '{}' - attempting a re-run.", current().name,
                       pre->message);
      // Nothing more is scheduled after this, so the remaining steps do not run.
      return done(RunOutcome::Rerun);
    }
    last_failure = std::get<AssertionResult::Failure>(result.value);
    // Tested after the check, so each assertion gets at least one try even when events and actions
    // have used up the time.
    if (monotonic_now() <= deadline) {
      later(frame_interval, [self = shared_from_this(), index](core::AppContext& c) { self->next_assertion(c, index, false); });
      return;
    }
    if (!last_failure) kivo::fatal("last_failure should be set");
    std::string error = last_failure->message.value_or("assertion failed");
    if (current().pause_on_failure) step_log()->error("Test step '{}' failed with error '{}', pausing...", current().name, error);
    step_log()->error("Test step '{}' failed on '{}'", current().name, assertion.name.value_or("unknown"));
    fail_after_pause(error);
  }

  void finish_step(core::AppContext& cx) {
    auto advance = [self = shared_from_this()](core::AppContext& c) {
      step_log()->info("Test step '{}' succeeded.", self->current().name);
      // Must come after the log line, because current() reads the index.
      ++self->step;
      self->start_step(c);
    };
    // The delay costs the next step nothing, since start_step sets a new deadline.
    if (auto delay = current().post_step_delay) return later(*delay, advance);
    advance(cx);
  }
};

// Leaves the app, executor and done callback unset; start fills them in, and nothing can be
// scheduled before that.
Driver::Driver(std::vector<Step> steps, std::shared_ptr<Host> host, std::optional<std::chrono::milliseconds> time_limit)
    : run_(std::make_shared<Run>()) {
  run_->steps = std::move(steps);
  run_->host = std::move(host);
  run_->time_limit = time_limit;
}

// Returns without waiting for the steps; the outcome arrives through done. The fields must be set
// before soon is called, because scheduling uses the executor and the callback uses the app.
void Driver::start(core::App& app, std::function<void(RunOutcome)> done) {
  run_->app = app.cell();
  run_->foreground = app.foreground();
  run_->done = std::move(done);
  run_->soon([run = run_](core::AppContext& cx) { run->begin(cx); });
}

// Writes straight to standard error and leaves with _exit, so the failure does not depend on stdio
// buffers or on destructors running in a broken state.
void install_failure_exit() {
  kivo::set_fatal_hook([](std::string_view message) {
    std::string text = message.empty() ? std::string("Test failed (No additional information available)") : std::string(message);
    std::string out = "\n" + text + "\n\n";
    (void)!::write(STDERR_FILENO, out.data(), out.size());
    ::_exit(1);
  });
}

void finish_process(RunOutcome outcome, platform::PlatformServices& platform) {
  if (outcome == RunOutcome::Rerun) {
    // _exit does not flush stdio, so all open output streams are flushed first. Only Rerun ends
    // this way; a pass quits through the platform.
    std::fflush(nullptr);
    ::_exit(127);
  }
  platform.quit();
}

void skip_test(platform::PlatformServices& platform) {
  kivo::log::get("kivoui::integration")->info("Skipping test ...");
  platform.quit();
}

// any_cast needs the exact stored type. A string literal placed in an any is held as const char*,
// so both forms are tried; other payloads give no message.
std::optional<std::string> failure_message(const std::any& payload) {
  if (const auto* s = std::any_cast<std::string>(&payload)) return *s;
  if (const auto* s = std::any_cast<const char*>(&payload)) return std::string(*s);
  return std::nullopt;
}

void Cleanup::clear_env_vars() {
  for (const std::string& name : env_vars_) {
    std::cout << "Clearing env var " << name << "\n";
    ::unsetenv(name.c_str());
  }
  // Emptying the list makes a second call do nothing.
  env_vars_.clear();
}

void Cleanup::cleanup_directory() {
  std::error_code error;
  // Removing a missing directory returns 0 without an error, so that case is turned into one and
  // gets logged. A failure here is only logged and does not stop the caller.
  if (std::filesystem::remove_all(directory_, error) == 0 && !error) {
    error = std::make_error_code(std::errc::no_such_file_or_directory);
  }
  if (error) kivo::log::get("kivoui::integration")->error("Could not cleanup directory {}", error.message());
}

}  // namespace kivoui::integration
