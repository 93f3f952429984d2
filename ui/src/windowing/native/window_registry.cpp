/*
 * Keeps the list of native windows by id and passes the framework's requests on to them or to the
 * event loop. Opening records a pending window here while the loop is asked to create the real
 * one; closing drops the entry and notes the native id for the loop to collect. Calls that name an
 * unknown id do nothing. The ordered variant adds its own activation list behind a mutex and
 * answers `active_window` from that list.
 */
#include "windowing/native/window_registry.h"

#include <algorithm>

#include "fatal.h"
#include "windowing/native/window_geometry.h"

namespace kivoui::windowing::native {

std::expected<std::shared_ptr<platform::PlatformWindow>, std::string> NativeWindowRegistry::open_window(
    WindowId id, const platform::WindowOptions& options, platform::WindowCallbacks callbacks) {
  // Posting comes first, so a loop that has ended leaves no entry behind and the caller gets the
  // error.
  if (auto posted = proxy_.post(CustomEvent{CustomEvent::OpenWindow{id, options}}); !posted)
    return std::unexpected(std::string(posted.error().display()));
  auto window = std::make_shared<NativeWindow>(id, std::move(callbacks));
  window->plan(options, windows_are_tiled(), scale());
  // An id has at most one entry, which the lookups by id rely on. Opening an id again replaces its
  // window and moves it to the end of the order.
  std::erase_if(windows_, [&](const auto& entry) { return entry.first == id; });
  windows_.emplace_back(id, window);
  return window;
}

void NativeWindowRegistry::close_window(WindowId id) {
  auto it = std::ranges::find(windows_, id, &std::pair<WindowId, std::shared_ptr<NativeWindow>>::first);
  if (it == windows_.end()) return;
  // Keeps the window alive past the erase, since its native id is still read below. A pending
  // window has no SDL window yet, so there is nothing to report as destroyed.
  std::shared_ptr<NativeWindow> window = std::move(it->second);
  windows_.erase(it);
  if (!window->pending()) destroyed_.push_back(window->native_id());
}

std::optional<WindowId> NativeWindowRegistry::active_window() const {
  for (const auto& [id, window] : windows_)
    if (!window->pending() && window->has_keyboard_focus() && window->is_visible()) return id;
  return std::nullopt;
}

void NativeWindowRegistry::set_cursor(WindowId id, CursorShape shape) {
  if (auto w = window(id)) w->set_cursor_shape(shape);
}

std::shared_ptr<NativeWindow> NativeWindowRegistry::window(WindowId id) const {
  for (const auto& [wid, w] : windows_)
    if (wid == id) return w;
  return nullptr;
}

std::shared_ptr<NativeWindow> NativeWindowRegistry::window_for_native(std::uint32_t native_id) const {
  for (const auto& [wid, w] : windows_)
    if (!w->pending() && w->native_id() == native_id) return w;
  return nullptr;
}

// Returns a copy that shares ownership, so a caller can open or close windows while it walks the
// result.
std::vector<std::shared_ptr<NativeWindow>> NativeWindowRegistry::windows() const {
  std::vector<std::shared_ptr<NativeWindow>> all;
  for (const auto& [id, w] : windows_) all.push_back(w);
  return all;
}

// With windows 1, 2, 3 and `front` 1 the order shown is 2, 3, 1 and the answer is true with 1. If
// `front` names no known window, the last one from the loop is reported.
std::pair<bool, std::optional<WindowId>> NativeWindowRegistry::show_all_windows(std::optional<WindowId> front) {
  bool shown = false;
  std::optional<WindowId> last;
  for (const auto& [id, w] : windows_) {
    if (front && id == *front) continue;
    w->show();
    shown = true;
    last = id;
  }
  if (front) {
    if (auto w = window(*front)) {
      w->show();
      shown = true;
      last = *front;
    }
  }
  return {shown, last};
}

void NativeWindowRegistry::show_window(WindowId id) {
  if (auto w = window(id)) w->show();
}

void NativeWindowRegistry::hide_all_windows() {
  for (const auto& [id, w] : windows_) w->hide();
}

void NativeWindowRegistry::hide_window(WindowId id) {
  if (auto w = window(id)) w->hide();
}

void NativeWindowRegistry::set_window_bounds(WindowId id, const Rect& logical) {
  if (auto w = window(id)) w->set_bounds(logical);
}

void NativeWindowRegistry::set_window_title(WindowId id, const std::string& title) {
  if (auto w = window(id)) w->set_title(title);
}

// Only asks: the entry stays in `windows_` until `close_window` is called.
void NativeWindowRegistry::request_close(WindowId id, TerminationMode mode) {
  if (!proxy_.post(CustomEvent{CustomEvent::CloseWindow{id, mode}})) kivo::fatal("event loop should still exist");
}

void NativeWindowRegistry::update_ime_position() {
  if (!proxy_.post(CustomEvent{CustomEvent::ActiveCursorPositionUpdated{}}))
    kivo::fatal("event loop should still exist");
}

NativeWindowRegistry::ActiveDisplay NativeWindowRegistry::active_display() const {
  static constexpr Rect fallback{{0, 0}, {1280, 800}};
  const auto monitors = current_monitors(scale_);
  if (monitors.empty()) return {0, fallback};
  // Stays -1 while no display is known. SDL also answers a negative index on failure, and both
  // cases end at the first display.
  int index = -1;
  if (auto active = active_window()) {
    if (auto w = window(*active)) index = SDL_GetWindowDisplayIndex(w->sdl_window());
  } else {
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    const Vec2 pointer{static_cast<float>(x), static_cast<float>(y)};
    for (std::size_t i = 0; i < monitors.size(); ++i) {
      const Rect r = monitors[i].physical;
      // The right and bottom edges are excluded, so with two monitors side by side that meet at x
      // = 1920, a pointer at 1920 belongs to the right one only.
      if (pointer.x >= r.min.x && pointer.x < r.max.x && pointer.y >= r.min.y && pointer.y < r.max.y) {
        index = static_cast<int>(i);
        break;
      }
    }
  }
  if (index < 0 || static_cast<std::size_t>(index) >= monitors.size()) index = 0;
  return {static_cast<std::size_t>(index), monitors[static_cast<std::size_t>(index)].logical_bounds()};
}

std::size_t NativeWindowRegistry::display_count() const {
  // Without an active window the count is 1, whatever is connected.
  if (!active_window()) return 1;
  return current_monitors(scale_).size();
}

std::optional<Rect> NativeWindowRegistry::display_bounds(Display which, std::size_t index) const {
  if (!active_window()) return std::nullopt;
  auto monitors = current_monitors(scale_);
  if (monitors.empty()) return std::nullopt;
  // SDL lists the primary display first.
  if (which == Display::primary) return monitors.front().logical_bounds();
  // `index` counts the displays after the primary one: with two monitors, 0 gives the second and 1
  // gives none.
  if (index + 1 >= monitors.size()) return std::nullopt;
  return monitors[index + 1].logical_bounds();
}

std::expected<std::shared_ptr<platform::PlatformWindow>, std::string> OrderedWindowRegistry::open_window(
    WindowId id, const platform::WindowOptions& options, platform::WindowCallbacks callbacks) {
  auto opened = NativeWindowRegistry::open_window(id, options, std::move(callbacks));
  // A window opened with NotStealFocus is registered but not made active; it joins the list once
  // `show_window` is called for it.
  if (opened && static_cast<WindowStyle>(options.style) != WindowStyle::NotStealFocus) {
    std::lock_guard lock(mutex_);
    activation_.push_back(id);
  }
  return opened;
}

std::optional<WindowId> OrderedWindowRegistry::active_window() const {
  std::lock_guard lock(mutex_);
  if (activation_.empty()) return std::nullopt;
  return activation_.back();
}

// Erasing before appending keeps each id in the list once: showing 1 in [1, 2, 3] gives [2, 3, 1].
// The lock is taken only after the base call, because `active_window` locks the same non-recursive
// mutex and would deadlock if reached from there.
void OrderedWindowRegistry::show_window(WindowId id) {
  NativeWindowRegistry::show_window(id);
  std::lock_guard lock(mutex_);
  std::erase(activation_, id);
  activation_.push_back(id);
}

// The window activated before it becomes the active one: hiding 2 in [1, 2] leaves 1.
void OrderedWindowRegistry::hide_window(WindowId id) {
  NativeWindowRegistry::hide_window(id);
  std::lock_guard lock(mutex_);
  std::erase(activation_, id);
}

void OrderedWindowRegistry::request_close(WindowId id, TerminationMode mode) {
  NativeWindowRegistry::request_close(id, mode);
  std::lock_guard lock(mutex_);
  // Leaves the list at the request, so `active_window` stops naming it without waiting for the
  // event loop to close it.
  std::erase(activation_, id);
}

}  // namespace kivoui::windowing::native
