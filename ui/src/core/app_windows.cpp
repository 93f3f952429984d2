// Windows of the application context: opening, invalidation, frames, input events and closing.
#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "core/app_context.h"
#include "core/notified_views.h"
#include "debug/view_tree_debug_view.h"
#include "log.h"

namespace kivoui::core {

namespace {
// Connects platform windows to the views of the application context. Platform callbacks reach the
// context through weak pointers; input goes through dispatch_event to the keymap and the
// presenter, and the resulting notifications gather as per-window invalidations. update_windows
// hands these to each window's renderer. With lazy_scene_building_ set, the renderer only requests
// a platform frame and build_window_frame consumes the invalidations later; otherwise redraw_frame
// draws straight away. Closing a window packs its state into a ClosedWindow, from which
// reopen_closed_window can restore it under the same id.
auto logger() { return kivo::log::get("kivoui::core::app"); }

// Runs `f(AppContext&)` on a borrowed application when it still exists.
template <class F>
auto with_app(const std::weak_ptr<AppCell>& weak, F&& f) {
  using R = decltype(f(std::declval<AppContext&>()));
  auto cell = weak.lock();
  if (!cell) {
    if constexpr (std::is_void_v<R>) {
      return;
    } else {
      // With the application gone, the caller gets an empty value: false for an event, a null
      // scene for a frame, no caret position.
      return R{};
    }
  }
  // The borrow lasts for the whole call of f, so code running inside it must post work that needs
  // a borrow of its own.
  auto cx = cell->borrow_mut();
  return f(*cx);
}
}  // namespace

// Creates the presenter and the bookkeeping of a window and opens it on the platform. It installs
// an empty Window, so a caller restoring an old one must insert it afterwards. If opening fails,
// the entries remain but no renderer is installed.
void AppContext::register_window(WindowId window, platform::WindowOptions options) {
  begin_update();
  presenters_.insert_or_assign(window, std::make_shared<RefCell<presenter::Presenter>>(window));
  // Clears anything left under this id, since a reopened window uses its old id again.
  last_mouse_moves_.erase(window);
  redraw_counts_.erase(window);
  frame_drawn_callbacks_.erase(window);
  auto callbacks = make_window_callbacks(window);
  std::expected<std::shared_ptr<platform::PlatformWindow>, std::string> opened;
  update_window_manager([&](platform::WindowManager& manager) {
    opened = manager.open_window(window, options, std::move(callbacks));
    return std::optional<platform::WindowManager::Event>{};
  });
  windows_.insert_or_assign(window, Window{});
  window_options_.insert_or_assign(window, options);
  if (opened) {
    platform::PlatformWindow& pw = **opened;
    window_bounds_[window] = Rect::from_origin_size(pw.origin(), pw.size());
    window_renderers_.insert_or_assign(window, [](AppContext& app, WindowId id, WindowInvalidation inv) {
      app.render_invalidated_window(id, std::move(inv));
    });
  } else {
    logger()->error("error opening window: {}", opened.error());
  }
  flush_effects();
}

platform::WindowCallbacks AppContext::make_window_callbacks(WindowId window) {
  // The closures capture a weak pointer, so the callbacks held by a platform window do not keep
  // the application alive.
  std::weak_ptr<AppCell> app = weak_self_;
  platform::WindowCallbacks cb;
  cb.standard_action = [app, window](event::StandardAction action) {
    with_app(app, [&](AppContext& cx) {
      logger()->info("Dispatching standard action {}", event::debug(action));
      auto chain = cx.responder_chain(window);
      if (auto r = cx.dispatch_standard_action_on_chain(action, window, chain); !r) {
        logger()->error("error dispatching standard action: {}", r.error());
      }
    });
  };
  cb.event = [app, window](const event::Event& e) {
    return with_app(app, [&](AppContext& cx) { return cx.on_window_event(window, e); });
  };
  cb.resized = [app, window](platform::PlatformWindow&) {
    with_app(app, [&](AppContext& cx) { cx.on_window_resized(window); });
  };
  cb.frame = [app, window](platform::PlatformWindow&) {
    return with_app(app, [&](AppContext& cx) { return cx.build_window_frame(window); });
  };
  cb.frame_drawn = [app, window] { with_app(app, [&](AppContext& cx) { cx.frame_drawn(window); }); };
  cb.hook = [app, window] {
    with_app(app, [&](AppContext& cx) {
      if (cx.window_hook_) cx.window_hook_(cx, window);
    });
  };
  cb.moved = [app, window](Rect bounds) { with_app(app, [&](AppContext& cx) { cx.on_window_moved(window, bounds); }); };
  cb.caret_position = [app, window] {
    return with_app(app, [&](AppContext& cx) { return cx.focused_caret_position(window); });
  };
  return cb;
}

// ---- Invalidation ----

WindowInvalidation AppContext::take_window_invalidation(WindowId window) {
  // Merges three sources and empties them: the explicit invalidations, the notified views and the
  // views whose tracked dependencies changed. pending_window_invalidation builds the same union
  // without consuming it.
  WindowInvalidation inv;
  if (auto node = window_invalidations_.extract(window); !node.empty()) inv = std::move(node.mapped());
  for (EntityId view : take_notified_views_of_window(window)) inv.updated.insert(view);
  for (EntityId view : RenderDependencyTracker::current().take_invalidated_for_window(window)) inv.updated.insert(view);
  return inv;
}

WindowInvalidation AppContext::pending_window_invalidation(WindowId window) const {
  WindowInvalidation inv;
  if (auto it = window_invalidations_.find(window); it != window_invalidations_.end()) inv = it->second;
  for (EntityId view : notified_views_of_window(window)) inv.updated.insert(view);
  for (EntityId view : RenderDependencyTracker::current().invalidated_views_of_window(window)) inv.updated.insert(view);
  return inv;
}

bool AppContext::has_pending_invalidation(WindowId window) const {
  auto it = window_invalidations_.find(window);
  return (it != window_invalidations_.end() && !it->second.is_empty()) || has_notified_views_of_window(window);
}

void AppContext::update_windows() {
  auto& tracker = RenderDependencyTracker::current();
  if (lazy_scene_building_) {
    std::unordered_set<WindowId> windows;
    // A set, because one window can appear in all three sources and should be asked for a frame
    // only once.
    for (const auto& [id, inv] : window_invalidations_) windows.insert(id);
    for (WindowId id : notified_view_windows()) windows.insert(id);
    for (WindowId id : tracker.invalidated_windows()) windows.insert(id);
    for (WindowId id : windows) {
      // Changes only to views the last frame did not paint (a hidden tab's terminal) wait,
      // unapplied, for the frame that shows them.
      if (auto p = presenter(id); p && !p->borrow()->changes_frame(pending_window_invalidation(id))) continue;
      // The renderer is out of the map while it runs, so a nested update_windows skips this window
      // instead of entering its renderer again.
      auto node = window_renderers_.extract(id);
      if (node.empty()) continue;
      // The renderer gets an empty invalidation because the real one stays queued until
      // build_window_frame takes it.
      node.mapped()(*this, id, WindowInvalidation{});
      window_renderers_.insert_or_assign(id, std::move(node.mapped()));
    }
    return;
  }
  std::unordered_map<WindowId, WindowInvalidation> leftovers;
  // A fixed bound: callbacks that keep notifying wait for the next flush.
  for (int pass = 0; pass < 3; ++pass) {
    // Swapping in an empty map lets the renderers queue new invalidations during the loop; the
    // next pass picks those up.
    auto taken = std::exchange(window_invalidations_, {});
    for (const ViewKey& key : take_all_notified_views()) taken[key.window].updated.insert(key.view);
    for (const ViewKey& key : tracker.take_invalidated()) taken[key.window].updated.insert(key.view);
    if (taken.empty()) break;
    for (auto& [id, inv] : taken) {
      auto node = window_renderers_.extract(id);
      if (node.empty()) {
        // A window with no renderer, either because it did not open or because its renderer is
        // running further up the stack, keeps its invalidation for a later call.
        leftovers.insert_or_assign(id, std::move(inv));
        continue;
      }
      node.mapped()(*this, id, std::move(inv));
      window_renderers_.insert_or_assign(id, std::move(node.mapped()));
    }
  }
  for (auto& [id, inv] : leftovers) window_invalidations_.insert_or_assign(id, std::move(inv));
}

// Schedules a wake-up unless one at least as early is already set. With a timer due at 100, a
// request for 120 is dropped, while one for 80 adds a second timer. The dropped request is not
// lost if the frame at 100 reports its next repaint again.
void AppContext::request_frame_at(WindowId window, Instant due) {
  for (const auto& [id, timer] : frame_timers_)
    if (timer.window == window && timer.due <= due) return;
  TimerId id = next_timer_id();
  std::weak_ptr<AppCell> app = weak_self_;
  TimerHandle task = foreground_->schedule_at(due, [app, id, window] {
    with_app(app, [&](AppContext& cx) {
      // The entry in frame_timers_ decides whether the timer still counts; once it is removed, a
      // late callback does nothing.
      if (cx.frame_timers_.erase(id) == 0) return;
      cx.window_invalidations_[window].frame_requested = true;
      cx.update_windows();
    });
  });
  frame_timers_.insert_or_assign(id, FrameTimer{due, window, std::move(task)});
}

// ---- Rendering ----

void AppContext::render_invalidated_window(WindowId window, WindowInvalidation invalidation) {
  // Here the scene is built later, when the platform calls the frame callback; the mouse move is
  // sent again from there too.
  if (lazy_scene_building_) {
    if (auto* pw = platform_window(window)) pw->request_frame();
    return;
  }
  if (!presenters_.contains(window) || !platform_window(window)) return;
  redraw_frame(window, std::move(invalidation));
  redispatch_last_mouse_move(window);
}

// Sends the last real mouse move through the new scene, because views may have moved under a
// pointer that stayed still. The copy is marked synthetic and the stored move is left unmarked.
void AppContext::redispatch_last_mouse_move(WindowId window) {
  auto it = last_mouse_moves_.find(window);
  if (it == last_mouse_moves_.end() || !it->second) return;
  event::MouseMoved moved = *it->second;
  moved.is_synthetic = true;
  dispatch_event(window, event::Event{moved});
}

std::optional<presenter::FrameResult> AppContext::build_and_store_scene(WindowId window) {
  auto presenter_cell = presenter(window);
  auto* pw = platform_window(window);
  if (!presenter_cell || !pw) return std::nullopt;
  Vec2 size = pw->size();
  // A window with no area yields no frame, so callers must handle an empty result.
  if (size.x == 0 || size.y == 0) {
    logger()->debug("Received window_id={} with window size Vec2 {{ x: {}, y: {} }}. Skipping render",
                    window.debug(), size.x, size.y);
    return std::nullopt;
  }
  presenter::FrameResult frame;
  {
    // The borrow ends with this block, before the frame result is applied and other code may need
    // the presenter.
    auto p = presenter_cell->borrow_mut();
    frame = p->build_scene(size, pw->scale_factor(), scene_options_, root_view_id(window), *this);
  }
  apply_frame_result(window, frame);
  // This comes after the build because laying out the scene is what records the missing families.
  load_pending_fallback_fonts(window);
  return frame;
}

void AppContext::apply_frame_result(WindowId window, const presenter::FrameResult& frame) {
  // If the view that set the cursor was not painted in this frame, it can no longer reset the
  // shape itself, so the arrow is restored here.
  if (cursor_owner_ && cursor_owner_->first == window && !frame.painted_views.contains(cursor_owner_->second)) {
    cursor_owner_.reset();
    platform_->set_cursor_shape(CursorShape::Arrow);
  }
  if (frame.next_repaint) request_frame_at(window, *frame.next_repaint);
  // Each asset still loading when the scene was built gets a callback that asks for another frame
  // once it arrives.
  for (const assets::AssetHandle& request : frame.asset_requests) {
    auto signal = asset_cache().when_loaded(request);
    if (!signal) continue;
    // The signal may fire at once, while the context is borrowed: the frame request is posted.
    (*signal)->on_ready([foreground = std::weak_ptr(foreground_), app = weak_self_, window] {
      // Both weak pointers are checked when the signal fires, so an asset that arrives during
      // shutdown is ignored.
      auto executor = foreground.lock();
      if (!executor) return;
      executor->post([app, window] {
        with_app(app, [&](AppContext& cx) {
          cx.begin_update();
          cx.window_invalidations_[window].frame_requested = true;
          cx.flush_effects();
        });
      });
    });
  }
}

// Builds and draws a frame immediately. Passing no invalidation draws unconditionally, as a resize
// needs; with one, the presenter is updated first and drawing is skipped if the change does not
// affect the frame.
void AppContext::redraw_frame(WindowId window, std::optional<WindowInvalidation> invalidation) {
  std::uint64_t& count = redraw_counts_[window];
  // The counter is reset by frame_drawn, so only the first redraw since the last drawn frame
  // starts a measurement.
  if (count++ == 0 && metrics_sender_) {
    auto requested = std::chrono::system_clock::now();
    frame_drawn_callbacks_[window].push_back([sender = *metrics_sender_, requested](AppContext&) {
      auto elapsed = std::chrono::system_clock::now() - requested;
      // The system clock can be set back between the two readings, which would make the elapsed
      // time negative; such a sample is dropped.
      if (elapsed.count() < 0) {
        logger()->warn("Could not measure frame drawn stat {}", "the clock went backwards");
        return;
      }
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
      if (!sender.send(static_cast<std::uint64_t>(ms))) logger()->debug("Failed to send to metrics collector {}", "closed");
    });
  }
  auto presenter_cell = presenter(window);
  if (!presenter_cell) return;
  if (invalidation) {
    // This borrow must end before build_and_store_scene borrows the same presenter mutably.
    auto p = presenter_cell->borrow_mut();
    p->invalidate(*invalidation, *this);
    if (!p->changes_frame(*invalidation)) return;
  }
  auto frame = build_and_store_scene(window);
  if (frame) platform_window(window)->draw(frame->scene);
}

std::shared_ptr<const scene::Scene> AppContext::build_window_frame(WindowId window) {
  auto* pw = platform_window(window);
  // The fallback is an empty scene, returned when there is no presenter or when the first pass
  // cannot build. The platform therefore gets a scene even then.
  auto result = std::make_shared<const scene::Scene>(pw ? pw->scale_factor() : 1.0f, scene_options_);
  auto presenter_cell = presenter(window);
  if (!presenter_cell) return result;
  // Sending the mouse move again can change hover state and invalidate views. If it does so after
  // the first pass, the second pass rebuilds and the third finds nothing and stops. The limit of
  // three ends the loop for views that keep invalidating.
  for (int pass = 0; pass < 3; ++pass) {
    WindowInvalidation inv = take_window_invalidation(window);
    // The first pass builds even with nothing invalidated, because the platform has asked for a
    // frame.
    if (pass > 0 && inv.updated.empty() && !inv.frame_requested) break;
    presenter_cell->borrow_mut()->invalidate(inv, *this);
    auto frame = build_and_store_scene(window);
    if (!frame) return result;
    result = frame->scene;
    redispatch_last_mouse_move(window);
  }
  return result;
}

void AppContext::frame_drawn(WindowId window) {
  // The hook is cleared before it runs, so one that installs a successor keeps it for the next
  // frame.
  if (next_frame_hook_) std::exchange(next_frame_hook_, nullptr)(*this);
  if (frame_drawn_hook_) {
    auto hook = std::exchange(frame_drawn_hook_, nullptr);
    hook(*this, window);
    frame_drawn_hook_ = std::move(hook);  // a hook installed while it ran is dropped
  }
  // The list is taken out before it is run, so a callback added meanwhile waits for the next drawn
  // frame.
  if (auto node = frame_drawn_callbacks_.extract(window); !node.empty()) {
    for (auto& callback : node.mapped()) callback(*this);
  }
  // Three redraws before this point give a previous count of 3 and a warning; one is the normal
  // case.
  std::uint64_t previous = std::exchange(redraw_counts_[window], 0);
  if (previous > 1) {
    kivo::log::get("kivoui::core::redraw_frame")
        ->warn("redraw_frame was called {} times before the frame was drawn", previous);
  }
}

// ---- Window callbacks ----

bool AppContext::on_window_event(WindowId window, const event::Event& e) {
  // The record exists even before the first move, but stays empty until a move arrives. Button
  // releases and modifier changes only amend an existing move, so a later synthetic move carries
  // the current position and modifiers.
  auto& last = last_mouse_moves_[window];
  if (auto* moved = std::get_if<event::MouseMoved>(&e)) {
    last = *moved;
  } else if (auto* up = std::get_if<event::LeftMouseUp>(&e); up && last) {
    last->position = up->position;
    last->cmd = up->modifiers.cmd;
    last->shift = up->modifiers.shift;
  } else if (auto* changed = std::get_if<event::ModifierStateChanged>(&e)) {
    if (last) {
      last->cmd = changed->modifiers.cmd;
      last->shift = changed->modifiers.shift;
    }
    // A modifier change is delivered twice: first as a key-level event, when the key code maps to
    // a modifier, and then as the original event below.
    if (auto key = event::modifier_key_for_code(changed->key_code); key && presenters_.contains(window)) {
      std::uint8_t state = event::modifier_flag(changed->modifiers, *key) ? 0 : 1;
      dispatch_event(window, event::Event{event::ModifierKeyChanged{changed->key_code, state}});
    }
  }
  if (!presenters_.contains(window)) return false;
  return dispatch_event(window, e);
}

void AppContext::on_window_resized(WindowId window) {
  // Bounds are stored before drawing, so code that runs during the redraw sees the new size.
  if (auto* pw = platform_window(window)) window_bounds_[window] = Rect::from_origin_size(pw->origin(), pw->size());
  if (lazy_scene_building_) {
    if (auto* pw = platform_window(window)) pw->request_frame();
  } else if (presenters_.contains(window)) {
    // No invalidation is passed because a new size needs a new scene even if no view changed.
    redraw_frame(window, std::nullopt);
  }
  update_window_manager([](platform::WindowManager& m) { return m.refresh_state(); });
}

void AppContext::on_window_moved(WindowId window, Rect bounds) { window_bounds_[window] = bounds; }

std::optional<platform::CaretPosition> AppContext::focused_caret_position(WindowId window) {
  auto focused = focused_view(window);
  if (!focused) return std::nullopt;
  std::optional<platform::CaretPosition> caret;
  with_view_taken(window, *focused, [&](View& v) {
    ViewContext cx(*this, window, *focused);
    caret = v.caret_position(cx);
  });
  return caret;
}

// ---- Input events ----

bool AppContext::dispatch_event(WindowId window, const event::Event& e) {
  if (event_hook_) event_hook_(e, *this);
  bool handled = false;
  // Windows in the bypass set send their key presses straight to the presenter.
  if (auto* key = std::get_if<event::KeyDown>(&e); key && !keymap_bypass_windows_.contains(window)) {
    if (auto focused = focused_view(window)) {
      auto result = dispatch_keystroke(window, chain_from(window, *focused), key->keystroke, key->is_composing);
      if (!result) {
        // A keystroke error counts as unhandled, so the presenter still gets the key.
        logger()->error("error dispatching keystroke: {}", result.error());
      } else {
        handled = *result;
      }
    }
  }
  if (!handled && !dispatch_event_to_presenter(window, e)) return false;
  // Scrolling and pointer movement do not count as user interaction here. Focus is read again
  // because handling the event may have moved it.
  if (!event::is_scroll_or_move(e)) {
    if (auto focused = focused_view(window)) {
      auto chain = chain_from(window, *focused);
      notify_user_interaction(window, chain);
    }
  }
  return true;
}

bool AppContext::dispatch_event_to_presenter(WindowId window, const event::Event& e) {
  std::uint8_t input_kind = event::is_scroll_or_move(e) ? 5 : 3;
  if (input_kind == 3) record_last_interaction();
  auto presenter_cell = presenter(window);
  if (!presenter_cell) return false;
  presenter::EventResult result;
  {
    // The presenter is released before its result is applied, since the actions below may reach
    // code that borrows it again.
    auto p = presenter_cell->borrow_mut();
    result = p->dispatch_event(e, root_view_id(window), *this);
  }
  // Read now because the result is moved away on the next lines.
  bool handled = result.handled;
  begin_update();
  apply_event_result(window, std::move(result), input_kind);
  flush_effects();
  return handled;
}

// Carries out what the views asked for during dispatch, in a fixed order: new timers, cancelled
// timers, notifications, actions, cursor and URLs. It runs inside the caller's update.
void AppContext::apply_event_result(WindowId window, presenter::EventResult result, std::uint8_t) {
  std::weak_ptr<AppCell> app = weak_self_;
  for (auto& [id, timer] : result.timers) {
    TimerId timer_id = id;
    EntityId view = timer.view;
    view_timers_.insert_or_assign(id, foreground_->schedule_at(timer.deadline, [app, timer_id, window, view] {
      with_app(app, [&](AppContext& cx) {
        auto node = cx.view_timers_.extract(timer_id);
        // A cancelled timer has no entry left, so its callback stops here.
        if (node.empty()) return;
        node.mapped().detach();
        logger()->info("notifying view observers and updating windows for timer id {}", timer_id);
        cx.invalidate_view(window, view);
        cx.update_windows();
      });
    }));
  }
  // Cancellations follow the additions, so a timer both set and cancelled during one event ends up
  // cancelled.
  for (TimerId id : result.cancelled_timers) view_timers_.erase(id);
  for (EntityId view : result.notified_views) invalidate_view(window, view);
  // Actions run in reverse: if A was recorded before B, B is dispatched first. The chain is
  // computed anew for each one, since an earlier action may have changed the view tree.
  for (auto it = result.actions.rbegin(); it != result.actions.rend(); ++it) {
    auto chain = chain_from(window, it->origin);
    if (it->name) {
      dispatch_action_on_path(window, chain, *it->name, it->argument);
    } else if (it->action) {
      dispatch_action_any(window, chain, *it->action);
    }
  }
  std::visit(
      [&](const auto& request) {
        using R = std::decay_t<decltype(request)>;
        if constexpr (std::is_same_v<R, presenter::CursorRequest::Reset>) {
          cursor_owner_.reset();
          platform_->set_cursor_shape(CursorShape::Arrow);
        } else if constexpr (std::is_same_v<R, presenter::CursorRequest::Set>) {
          // The owner is remembered so that apply_frame_result can restore the arrow once that
          // view is no longer painted.
          cursor_owner_ = std::pair{window, request.view};
          platform_->set_cursor_shape(request.shape);
        }
      },
      result.cursor.value);
  for (const std::string& url : result.urls_to_open) platform_->open_url(url);
}

// ---- Closing and reopening ----

void AppContext::close_window(WindowId window) {
  logger()->info("{} will close", window.debug());
  begin_update();
  std::vector<EntityId> views;
  if (auto w = windows_.find(window); w != windows_.end())
    for (const auto& [id, v] : w->second.views) views.push_back(id);
  for (EntityId id : views) {
    with_view_taken(window, id, [&](View& v) {
      ViewContext cx(*this, window, id);
      v.on_window_closing(cx);
    });
  }
  flush_effects();

  platform::FullscreenState fullscreen = platform::FullscreenState::Normal;
  // Fullscreen state and bounds are read before the window manager is told of the closing, while
  // the platform window can still be queried.
  if (auto* pw = platform_window(window)) fullscreen = pw->fullscreen_state();
  auto bounds = window_bounds(window);
  // The debugger's bounds are not remembered, so closing it does not affect where a later window
  // is placed.
  if (bounds && !debugger_windows_.contains(window)) remembered_window_bounds_ = bounds;
  update_window_manager([&](platform::WindowManager& m) { return m.window_closed(window); });

  begin_update();
  presenters_.erase(window);
  window_renderers_.erase(window);
  window_invalidations_.erase(window);
  // Called only to discard the window's queued notifications; the returned views are not needed.
  take_notified_views_of_window(window);
  last_mouse_moves_.erase(window);
  RenderDependencyTracker::current().forget_window(window);

  ClosedWindow record;
  for (EntityId id : views) {
    // Subscriptions and observations move into the record, so they stop acting while the window is
    // closed and can be restored when it reopens.
    if (auto s = subscriptions_.extract(id); !s.empty()) record.subscriptions.emplace(id, std::move(s.mapped()));
    if (auto o = observations_.extract(id); !o.empty()) record.observations.emplace(id, std::move(o.mapped()));
  }
  auto core_window = windows_.extract(window);
  if (!bounds) logger()->info("missing window bounds!");
  if (core_window.empty()) logger()->info("missing core window data!");
  window_bounds_.erase(window);
  auto options = window_options_.extract(window);
  debugger_windows_.erase(window);

  std::optional<ClosedWindow> closed;
  // Without bounds or window data there is nothing to restore, so the callback below receives an
  // empty optional.
  if (!bounds || core_window.empty()) {
    logger()->error("Closed a window that was missing underlying window data!");
  } else {
    record.bounds = *bounds;
    record.window = std::make_shared<Window>(std::move(core_window.mapped()));
    // The detached entry and the record refer to the same Window object; reopening removes the
    // entry again.
    detached_windows_.insert_or_assign(window, record.window);
    record.fullscreen_state = fullscreen;
    if (!options.empty()) record.options = std::move(options.mapped());
    closed = std::move(record);
  }
  if (window_closed_callback_) window_closed_callback_(std::move(closed), *this);
  // Releases whatever is still held of the record here before the effects are flushed.
  closed.reset();
  flush_effects();
}

// Restores a closed window under its old id, taken from the root view. Missing bounds only log an
// error, but a missing root view is fatal.
void AppContext::reopen_closed_window(ClosedWindow record) {
  if (!record.bounds) {
    logger()->error("Had no bounds for cached closed window!");
    return;
  }
  if (!record.window || !record.window->root_view) kivo::fatal("should have root view");
  begin_update();
  WindowId window = record.window->root_view->window_id();
  for (auto& [id, list] : record.subscriptions) subscriptions_.insert_or_assign(id, std::move(list));
  for (auto& [id, list] : record.observations) observations_.insert_or_assign(id, std::move(list));
  platform::WindowOptions options = record.options;
  options.bounds = platform::WindowOptions::ExactPosition{*record.bounds};
  // The root id is read now because the Window is moved out of the record further down.
  EntityId root = record.window->root_view->id();
  register_window(window, options);
  // register_window stored the bounds the platform reported and an empty Window. Both are replaced
  // here, so these lines must come after it.
  window_bounds_[window] = *record.bounds;
  detached_windows_.erase(window);
  windows_.insert_or_assign(window, std::move(*record.window));
  notify_view(window, root);
  // The presenter is new and has rendered nothing yet, so every view has to be marked, not just
  // the root.
  mark_all_views_updated(window);
  flush_effects();
}

// Chooses the position and style for a new window. With no requested rectangle it cascades from
// the active window, or uses the default placement if there is none. A requested rectangle is used
// as it is, unless a window already has exactly those bounds and an active window exists; the new
// one then cascades from the active window.
std::pair<platform::WindowOptions::Bounds, std::uint8_t> AppContext::new_window_placement(
    std::optional<Rect> requested) const {
  using Options = platform::WindowOptions;
  auto active = read_model(get_singleton_model<platform::WindowManager>()).system().active_window();
  std::optional<Rect> active_bounds;
  if (active) active_bounds = window_bounds(*active);
  if (!requested) {
    if (active_bounds) return {Options::ExactPosition{*active_bounds}, Options::cascade_style};
    return {Options::Default{}, Options::normal_style};
  }
  // Only an identical rectangle counts as occupied; one shifted by a single unit does not.
  const bool occupied =
      std::ranges::any_of(window_bounds_, [&](const auto& entry) { return entry.second == *requested; });
  if (active_bounds && occupied) return {Options::ExactPosition{*active_bounds}, Options::cascade_style};
  return {Options::ExactPosition{*requested}, Options::normal_style};
}

std::optional<WindowId> AppContext::open_view_tree_debugger(WindowId parent) {
  auto parent_bounds = window_bounds_.find(parent);
  // The rows are read before the debugger window is created, so a parent that cannot be read
  // leaves no half-opened window behind.
  auto read = debug::ViewTreeDebugView::read_rows(*this, parent);
  if (!read || parent_bounds == window_bounds_.end()) return std::nullopt;
  std::vector<debug::ViewTreeRow> rows = std::move(*read);
  const EntityId parent_root = windows_.at(parent).root_view->id();

  const Rect& p = parent_bounds->second;
  platform::WindowOptions options;
  // Places the window inside the parent's top right corner. For a parent spanning (0, 0) to (1200,
  // 800) the origin is (840, 20), and the width of 340 puts the right edge at 1180, 20 short of
  // the parent's.
  options.bounds = platform::WindowOptions::ExactPosition{Rect::from_origin_size({p.max.x - 360, p.min.y + 20}, {340, 540})};
  options.hide_title_bar = true;
  options.title = "View Tree Debugger";
  options.window_instance = "dev.kivo.ViewTreeDebugger";
  const WindowId window = next_window_id();
  // Copied out because the options are moved into register_window.
  const Rect bounds = std::get<platform::WindowOptions::ExactPosition>(options.bounds).rect;
  // Marked as a debugger window before it opens, so close_window recognises it.
  debugger_windows_.insert(window);
  remembered_window_bounds_.reset();

  begin_update();
  register_window(window, std::move(options));
  window_bounds_[window] = bounds;  // where it was asked to go, whatever the platform reports
  // The list view refers to the inspected window by ids, not by a handle to its root view.
  const ViewKey owner{parent, parent_root};
  const std::optional<fonts::FamilyId> font = default_font_family();
  auto root = add_view<debug::DebugRootView>(window, [&](ViewContext& cx) {
    // The list is added to the window first, since the root view takes its handle on construction.
    auto list = cx.app.add_view<debug::ViewTreeDebugView>(window, [&](ViewContext&) {
      return debug::ViewTreeDebugView(std::move(rows), owner, font);
    });
    return debug::DebugRootView(std::move(list));
  });
  auto it = windows_.find(window);
  if (it == windows_.end()) kivo::fatal("this window was just inserted and should still exist");
  // The root view has to be recorded here because register_window installed an empty Window, and
  // reopening a closed window depends on it.
  it->second.root_view = ViewHandle<debug::DebugRootView>(root).into_any();
  focus(window, root.id());
  flush_effects();
  return window;
}

}  // namespace kivoui::core
