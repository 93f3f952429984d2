/*
 * Runs the UI thread: it turns SDL and X11 events into framework events for the views, and carries
 * out the user events that other code posts through the proxy. Each pass of run_event_loop handles
 * posted work, runs foreground tasks, paints the windows that asked for it, then waits for input
 * or the next timer. Per-window input state lives in state.windows, keyed by native id, while the
 * windows themselves belong to the registry. Raw X key events are remembered until SDL's matching
 * key event arrives. Leaving is a flag, exit_requested, which the loop checks between steps before
 * it runs exit_sequence.
 */
#include "windowing/native/event_loop.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <utf8proc.h>

#include <cmath>

#include "fatal.h"
#include "log.h"
#include "text/utf8.h"
#include "platform/window_manager.h"
#include "windowing/native/window_geometry.h"

namespace kivoui::windowing::native {

namespace {

auto logger() { return kivo::log::get("kivoui::windowing::native::event_loop"); }

// The strip at the top of a window whose unhandled presses move or maximise it, in logical pixels.
constexpr float title_bar_height = 35.0f;

// Guards the divisions from physical to logical pixels: zero, negative, subnormal, infinite and
// NaN scales all fail.
bool valid_scale(float s) { return std::isnormal(s) && s > 0; }

// The logo key is reported as cmd. AltGr has no field of its own here, so views do not see it in
// this state.
event::ModifiersState modifiers_state(const KeyModifiers& m) {
  event::ModifiersState s;
  s.alt = m.alt;
  s.cmd = m.logo;
  s.shift = m.shift;
  s.ctrl = m.ctrl;
  s.func = false;
  return s;
}

// Each KMOD mask used here covers the left and the right key, except KMOD_MODE, which is AltGr.
KeyModifiers modifiers_of(Uint16 mod) {
  KeyModifiers m;
  m.shift = mod & KMOD_SHIFT;
  m.ctrl = mod & KMOD_CTRL;
  m.alt = mod & KMOD_ALT;
  m.logo = mod & KMOD_GUI;
  m.altgr = mod & KMOD_MODE;
  return m;
}

// The framework's key codes of the modifier keys (left, right).
std::optional<std::uint8_t> modifier_key_code(SDL_Scancode scancode) {
  switch (scancode) {
    case SDL_SCANCODE_LALT: return 50;
    case SDL_SCANCODE_RALT: return 51;
    case SDL_SCANCODE_LCTRL: return 55;
    case SDL_SCANCODE_RCTRL: return 56;
    case SDL_SCANCODE_LGUI: return 58;
    case SDL_SCANCODE_RGUI: return 59;
    case SDL_SCANCODE_LSHIFT: return 60;
    case SDL_SCANCODE_RSHIFT: return 61;
    default: return std::nullopt;
  }
}

// Without an X key event (Wayland), the key from SDL's own key code; SDL has no modified text here.
NativeKeyEvent key_event_from_sdl(const SDL_Keysym& keysym, bool pressed) {
  NativeKeyEvent event;
  event.pressed = pressed;
  switch (keysym.sym) {
    case SDLK_RETURN: case SDLK_KP_ENTER: event.logical_key = {NativeKey::Kind::named, "Enter"}; break;
    case SDLK_TAB: event.logical_key = {NativeKey::Kind::named, "Tab"}; break;
    case SDLK_SPACE: event.logical_key = {NativeKey::Kind::named, "Space"}; break;
    case SDLK_DOWN: event.logical_key = {NativeKey::Kind::named, "ArrowDown"}; break;
    case SDLK_LEFT: event.logical_key = {NativeKey::Kind::named, "ArrowLeft"}; break;
    case SDLK_RIGHT: event.logical_key = {NativeKey::Kind::named, "ArrowRight"}; break;
    case SDLK_UP: event.logical_key = {NativeKey::Kind::named, "ArrowUp"}; break;
    case SDLK_END: event.logical_key = {NativeKey::Kind::named, "End"}; break;
    case SDLK_HOME: event.logical_key = {NativeKey::Kind::named, "Home"}; break;
    case SDLK_PAGEDOWN: event.logical_key = {NativeKey::Kind::named, "PageDown"}; break;
    case SDLK_PAGEUP: event.logical_key = {NativeKey::Kind::named, "PageUp"}; break;
    case SDLK_BACKSPACE: event.logical_key = {NativeKey::Kind::named, "Backspace"}; break;
    case SDLK_DELETE: event.logical_key = {NativeKey::Kind::named, "Delete"}; break;
    case SDLK_INSERT: event.logical_key = {NativeKey::Kind::named, "Insert"}; break;
    case SDLK_ESCAPE: event.logical_key = {NativeKey::Kind::named, "Escape"}; break;
    default:
      // SDL numbers F1 to F12 consecutively, so F5 is SDLK_F1 + 4 and yields "F5". F13 and up are
      // not contiguous with these and get no logical key here.
      if (keysym.sym >= SDLK_F1 && keysym.sym <= SDLK_F12) {
        event.logical_key = {NativeKey::Kind::named, "F" + std::to_string(keysym.sym - SDLK_F1 + 1)};
      } else if (keysym.sym >= 0x20 && !(keysym.sym & SDLK_SCANCODE_MASK)) {
        utf8proc_uint8_t buffer[4];
        // One code point takes one to four bytes of UTF-8: 0xE9 (é) becomes the two bytes C3 A9.
        const auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(keysym.sym), buffer);
        std::string text(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
        event.logical_key = {NativeKey::Kind::character, text};
      }
  }
  // SDL's key code ignores Shift, so Shift+A is still "a" here and both fields hold the same key.
  event.key_without_modifiers = event.logical_key;
  return event;
}


// What an input handler needs about one window. The input pointer leads into state.windows and
// must not be used once that entry is erased.
struct Target {
  WindowInputState* input;
  std::shared_ptr<NativeWindow> window;
};

// Both members are null for an unknown id. The window alone can be null when the registry no
// longer has it, so handlers that use the window check both.
Target target(EventLoopState& state, std::uint32_t native_id) {
  auto it = state.windows.find(native_id);
  if (it == state.windows.end()) return {nullptr, nullptr};
  return {&it->second, state.registry.window_for_native(native_id)};
}

// The result is whether the view handled the event. A missing window or callback counts as
// unhandled, which lets the caller go on to its default action.
bool deliver(const Target& t, const event::Event& e) {
  if (!t.window || !t.window->callbacks().event) return false;
  return t.window->callbacks().event(e);
}

void post_active_window_changed(EventLoopState& state) {
  (void)state.proxy.post(CustomEvent{CustomEvent::ActiveWindowChanged{}});
}

// Folds a burst of focus changes into one notice. Going from window A to B, the loss posts the
// event and records no window; the gain then only replaces that record with B. When the event is
// handled it sees B, and the application is not told that it went inactive in between. The idle
// test must therefore come before the record is overwritten.
void focus_changed(EventLoopState& state, std::uint32_t native_id, bool gained) {
  if (std::holds_alternative<PendingFocus::Idle>(state.pending_focus.value)) post_active_window_changed(state);
  state.pending_focus.value =
      PendingFocus::Pending{gained ? std::optional<std::uint32_t>(native_id) : std::nullopt};
}

void window_resized(EventLoopState& state, NativeWindow& window) {
  if (!window.pending()) window.mark_surface_dirty();
  if (window.callbacks().resized) window.callbacks().resized(window);
  state.lifecycle.notify_window_resized();
}

// The renderer is dropped while the registry can still find the window, before the application
// closes it. The decision to exit after the last window is left to process_destroyed.
void close_window(EventLoopState& state, WindowId id, std::uint32_t native_id) {
  if (state.windows.erase(native_id) > 0) {
    if (auto window = state.registry.window(id)) window->drop_renderer();
  }
  state.lifecycle.app().close_window(id);
}

// The SDL windows the framework let go of since the last look: step "destroyed".
void process_destroyed(EventLoopState& state) {
  // An entry may already have been erased by close_window; erasing again does no harm, and the
  // emptiness test still ends the loop after the last window. The focus record is set before the
  // event is posted, since the event's handler ignores an idle record.
  for (std::uint32_t native_id : state.registry.take_destroyed()) {
    state.windows.erase(native_id);
    if (state.windows.empty()) state.exit_requested = true;
    state.pending_focus.value = PendingFocus::Pending{std::nullopt};
    post_active_window_changed(state);
  }
}

void scale_changed(EventLoopState& state, float scale) {
  // The registry is told first, because windows created later take their scale from it.
  state.registry.set_scale(scale);
  for (const auto& window : state.registry.windows()) {
    if (!window->set_scale_factor(scale)) continue;
    const Vec2 size = window->size();
    // The same physical size means fewer logical pixels at a higher scale: 800 by 600 at scale 1
    // is 400 by 300 at scale 2. A window that falls under the minimum this way is asked to grow.
    if (size.x < minimum_inner_size.x || size.y < minimum_inner_size.y) {
      window->request_inner_size(size.max(minimum_inner_size));
    }
    // X11 keeps the physical size, so the logical size the view sees changes now.
    window_resized(state, *window);
  }
}

// A layout change replaces the first layout, whether or not it has been taken yet.
void replace_keyboard_layout(EventLoopState& state) {
  // Dropping the pending result keeps handle_key from later putting the older layout over the new
  // one. If the names cannot be read or compiled, the layout in use stays.
  state.keyboard_compiling = {};
  if (auto names = state.desktop->read_layout_names())
    if (auto layout = KeyboardLayout::compile(*names)) state.keyboard = std::move(layout);
}

void handle_system_event(EventLoopState& state, const SDL_SysWMmsg& message) {
  if (message.subsystem != SDL_SYSWM_X11) return;
  const XEvent& x = message.msg.x11.event;
  if (x.type == KeyPress || x.type == KeyRelease) {
    // SDL's key event lacks the raw X keycode and state that the compiled layout works from, so
    // they are kept for the event that follows.
    state.last_x_key = EventLoopState::XKey{x.xkey.keycode, x.xkey.state, x.type == KeyPress};
    return;
  }
  if (!state.desktop) return;
  switch (state.desktop->change_of(reinterpret_cast<const _XEvent&>(x))) {
    case X11Desktop::Change::scale:
      if (auto scale = state.desktop->read_scale()) scale_changed(state, *scale);
      break;
    case X11Desktop::Change::layout:
      replace_keyboard_layout(state);
      break;
    case X11Desktop::Change::none: break;
  }
}

// SDL makes no key event of an X key it has no scancode for (Linefeed among them); such a
// key without text is taken from the layout here. Text is still SDL's text event's, and a key an
// input method took while composing stays the input method's.
void handle_key_sdl_dropped(EventLoopState& state) {
  auto x_key = std::exchange(state.last_x_key, std::nullopt);
  // Releases are ignored, since only a press makes a keystroke here.
  if (!x_key || !x_key->pressed || !state.keyboard || state.ime_enabled) return;
  // The remembered X key does not say which window it was for, so SDL's keyboard focus decides.
  SDL_Window* focus = SDL_GetKeyboardFocus();
  Target t = focus ? target(state, SDL_GetWindowID(focus)) : Target{nullptr, nullptr};
  if (!t.input) return;
  auto down = keystroke_from_key_event(state.keyboard->key_event(x_key->keycode, x_key->state, true),
                                       state.keyboard->modifiers(x_key->state), false);
  if (down && down->chars.empty()) deliver(t, *down);
}

// Turns one SDL key event into framework events. A modifier key yields modifier events only. Other
// keys are offered to the view as a keystroke first, and their text follows as typed characters
// only if nothing handled the keystroke and it is not a shortcut.
void handle_key(EventLoopState& state, const SDL_KeyboardEvent& key) {
  const bool pressed = key.type == SDL_KEYDOWN;
  // Taken before any early return; left behind, it could be paired with a later key.
  auto x_key = std::exchange(state.last_x_key, std::nullopt);
  Target t = target(state, key.windowID);
  if (!t.input) return;
  if (auto code = modifier_key_code(key.keysym.scancode)) {
    const KeyModifiers now = modifiers_of(key.keysym.mod);
    // A repeat of a held modifier leaves the state as it was, so only the key event below goes
    // out. When the state did change, the view hears the new state first.
    if (now != t.input->modifiers) {
      t.input->modifiers = now;
      deliver(t, event::ModifierStateChanged{t.input->cursor_position, modifiers_state(now), 0});
    }
    // The second value is 0 for a press and 1 for a release.
    deliver(t, event::ModifierKeyChanged{*code, static_cast<std::uint8_t>(pressed ? 0 : 1)});
    return;
  }
  // The first layout is compiled elsewhere; the first non-modifier key collects it, and get waits
  // if it is not ready. A failed compile leaves the layout unset and the SDL fallback in use.
  if (state.keyboard_compiling.valid()) {
    if (auto layout = state.keyboard_compiling.get()) state.keyboard = std::move(layout);
  }
  const bool from_x = x_key && state.keyboard;
  NativeKeyEvent native = from_x ? state.keyboard->key_event(x_key->keycode, x_key->state, pressed)
                                 : key_event_from_sdl(key.keysym, pressed);
  // Key and modifiers come from the same source, so they describe the same moment.
  const KeyModifiers modifiers = from_x ? state.keyboard->modifiers(x_key->state) : modifiers_of(key.keysym.mod);
  // Tells handle_native_event to drop the SDL text event right behind this press: the text is sent
  // from here instead, and would otherwise be typed twice.
  if (pressed) state.key_text_follows = true;
  auto down = keystroke_from_key_event(std::move(native), modifiers, false);
  if (!down) return;
  std::string text = down->chars;
  const bool cmd = down->keystroke.cmd;
  // X gives an Alt chord the plain key's text; it is a shortcut, not typing (AltGr types).
  const bool alt_chord = modifiers.alt && !modifiers.altgr;
  const bool handled = deliver(t, *down);
  // An unhandled "a" is followed by TypedCharacters with "a"; an unhandled Alt+A types nothing.
  if (!handled && !cmd && !alt_chord && !text.empty()) deliver(t, event::TypedCharacters{std::move(text)});
}

// Has a value for every input, as unknown buttons become Other; handle_button relies on this when
// it dereferences the result unchecked.
std::optional<PointerButton> pointer_button(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return PointerButton::Left;
    case SDL_BUTTON_RIGHT: return PointerButton::Right;
    case SDL_BUTTON_MIDDLE: return PointerButton::Middle;
    case SDL_BUTTON_X1: return PointerButton::Back;
    case SDL_BUTTON_X2: return PointerButton::Forward;
    default: return PointerButton::Other;
  }
}

void handle_button(EventLoopState& state, const SDL_MouseButtonEvent& b) {
  Target t = target(state, b.windowID);
  if (!t.input || !t.window) return;
  const float s = t.window->scale_factor();
  if (!valid_scale(s)) return;
  // SDL's position is divided by the scale to get logical pixels: x 300 at scale 1.5 is 200.
  t.input->cursor_position = {static_cast<float>(b.x) / s, static_cast<float>(b.y) / s};
  const PointerButton button = *pointer_button(b.button);
  const Vec2 position = t.input->cursor_position;
  const event::ModifiersState mods = modifiers_state(t.input->modifiers);
  if (b.type == SDL_MOUSEBUTTONUP) {
    t.input->pressed_button.reset();
    if (button != PointerButton::Left) return;
    // A press on a resize edge never reached the view, nor does its release.
    const bool edge = t.input->window_drag && t.input->window_drag->resize;
    t.input->window_drag.reset();
    // The exchange must stand first. Behind edge it could be skipped, and the flag would then
    // swallow the release of a later click.
    if (std::exchange(t.input->button_with_window_manager, false) || edge) return;
    deliver(t, event::LeftMouseUp{position, mods});
    return;
  }
  t.input->pressed_button = button;
  // The raw button code goes along so that two different buttons mapped to Other do not count as
  // one double click.
  const std::uint32_t clicks = t.input->clicks.press(button, b.button, position, monotonic_now());
  switch (button) {
    case PointerButton::Left: {
      // A drag taken over by the window manager may never deliver its release here, so a new press
      // clears what the last one left.
      t.input->button_with_window_manager = false;
      t.input->window_drag.reset();
      // Decorated windows have resize borders of their own. On an undecorated one the edge press
      // is only noted, and the view does not see it.
      if (!t.window->is_decorated() && t.window->on_resize_edge()) {
        t.input->window_drag = WindowInputState::WindowDrag{position, true};
        return;
      }
      const bool handled = deliver(t, event::LeftMouseDown{position, mods, clicks, false});
      // The view has first claim, so a button inside the strip still works. A press at y 34.9 is
      // in the strip, one at 35 is not.
      if (handled || position.y >= title_bar_height) return;
      // The first press of a double click only armed a drag, which its release cleared; the second
      // press toggles the window instead.
      if (clicks > 1) {
        t.window->toggle_maximized();
      } else {
        t.input->window_drag = WindowInputState::WindowDrag{position, false};
      }
      return;
    }
    case PointerButton::Right:
      deliver(t, event::RightMouseDown{position, mods.cmd, mods.shift, clicks});
      return;
    case PointerButton::Middle:
      deliver(t, event::MiddleMouseDown{position, mods.cmd, mods.shift, clicks});
      return;
    default: return;
  }
}

// A press on the title strip or an edge dragged past the threshold: the window manager moves or
// resizes the window from here on. Handed over on the press, a click's release could come before
// the manager took the pointer, and the window would follow the pointer with no button held.
void drag_window_past_threshold(Target& t, Vec2 p) {
  auto& drag = t.input->window_drag;
  // The pointer must pass the threshold on at least one axis; a diagonal move within it on both is
  // still a click.
  if (std::abs(p.x - drag->origin.x) <= window_drag_threshold && std::abs(p.y - drag->origin.y) <= window_drag_threshold)
    return;
  // Copied because the reset below empties it. Resetting before the attempt means that a failed
  // start is not tried again on the next motion.
  const WindowInputState::WindowDrag pressed = *drag;
  drag.reset();
  const auto started =
      pressed.resize ? t.window->begin_resize_drag(pressed.origin) : t.window->drag_window(pressed.origin);
  if (!started) {
    logger()->error("error dragging window: {}", started.error());
  } else if (*started) {
    // From here the pointer is the window manager's: later motion is no left drag, and the release
    // is withheld from the view. If the start failed or was declined, the button still counts as
    // pressed and further motion goes to the view as a drag.
    t.input->pressed_button.reset();
    t.input->button_with_window_manager = true;
  }
}

void handle_window_event(EventLoopState& state, const SDL_WindowEvent& w) {
  Target t = target(state, w.windowID);
  if (!t.input || !t.window) return;
  switch (w.event) {
    case SDL_WINDOWEVENT_CLOSE:
      // A true answer means that the application holds the close back, so the window stays.
      if (!state.lifecycle.ask_window_close_requested(t.input->window_id))
        close_window(state, t.input->window_id, w.windowID);
      return;
    // SDL sends this for size changes made by the program as well as by the user, unlike its
    // RESIZED event.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      window_resized(state, *t.window);
      return;
    case SDL_WINDOWEVENT_MOVED: {
      const float s = t.window->scale_factor();
      if (!valid_scale(s)) {
        logger()->warn("Ignoring a window move at scale factor {}", s);
        return;
      }
      // The event carries the new position in physical pixels, while size() is already logical;
      // only the origin is divided.
      Rect bounds = Rect::from_origin_size({static_cast<float>(w.data1) / s, static_cast<float>(w.data2) / s},
                                           t.window->size());
      if (t.window->callbacks().moved) t.window->callbacks().moved(bounds);
      state.lifecycle.notify_window_moved();
      return;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED: focus_changed(state, w.windowID, true); return;
    case SDL_WINDOWEVENT_FOCUS_LOST: focus_changed(state, w.windowID, false); return;
    // Only marks the window; painting waits for the loop's own step, so several exposures cost one
    // frame.
    case SDL_WINDOWEVENT_EXPOSED: t.window->request_redraw(); return;
    default: return;
  }
}

void repaint(EventLoopState& state, NativeWindow& window) {
  if (!state.windows.contains(window.native_id())) {
    logger()->warn("Redraw requested for a window for which we have no state");
    return;
  }
  std::shared_ptr<const scene::Scene> built;
  // The scene is built only when a new frame was asked for; otherwise render gets null. The
  // request is taken first and is used up even when there is no frame callback.
  if (window.take_frame_request() && window.callbacks().frame) built = window.callbacks().frame(window);
  auto error = state.lifecycle.app().read(
      [&](const core::AppContext& cx) { return window.render(std::move(built), cx.font_cache()); });
  if (!error) {
    if (window.callbacks().frame_drawn) window.callbacks().frame_drawn();
    return;
  }
  logger()->warn("Failed to render frame: {}", error->display());
  if (window.callbacks().hook) window.callbacks().hook();
  // Other errors keep the present renderer. The old one is dropped before its replacement is made.
  if (error->calls_for_rebuild()) {
    logger()->warn("Recreating the renderer in an attempt to recover...");
    window.drop_renderer();
    window.recreate_renderer(state.renderer_flag);
  }
}

// The request is taken before painting, so one made while painting survives for the next pass.
void repaint_requested(EventLoopState& state) {
  for (const auto& window : state.registry.windows())
    if (window->take_redraw_request()) repaint(state, *window);
}

// The order matters: both event sources are stopped while the proxy still accepts posts, the
// application then hears of the end, its workers stop, and the proxy is closed last.
int exit_sequence(EventLoopState& state) {
  state.registry.hide_all_windows();
  if (auto network = std::move(state.network)) network->stop();
  if (auto signals = std::move(state.signals)) signals->stop();
  state.lifecycle.notify_will_terminate();
  // The workers stop here, while the application still stands, not at process exit.
  state.lifecycle.app().update([](core::AppContext& cx) { cx.stop_background_workers(); });
  state.proxy.close();
  return 0;
}

// Gives -1 when no timer is set, which the loop takes as a wait without limit, and 0 when one is
// already due.
int wait_timeout_ms(core::App& app) {
  auto next = app.foreground()->next_timer();
  if (!next) return -1;
  auto left = *next - monotonic_now();
  if (left <= Duration::zero()) return 0;
  // Rounded up: with 0.3 ms left, rounding down would give 0 and the loop would spin until the
  // timer came due.
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  // The cap, about 12 days, keeps the value within an int. Waking early does no harm, since the
  // loop works the timeout out again.
  return static_cast<int>(std::min<long long>(ms, 1 << 30));
}

}  // namespace

// Counts presses in a row with the same button. Distance and time are measured from the previous
// press, not the first, so three quick presses in one place give 1, 2, 3 and the count has no
// upper limit. Any press that breaks the run starts again at 1.
std::uint32_t ClickCounter::press(PointerButton button, std::uint8_t code, Vec2 position, Instant now) {
  std::uint32_t count = 1;
  if (auto last = std::exchange(last_click, std::nullopt)) {
    const bool near = std::abs(position.x - last_position.x) <= double_click_distance &&
                      std::abs(position.y - last_position.y) <= double_click_distance;
    const bool same = near && button == last_button && (button != PointerButton::Other || code == last_code);
    // A clock that went backwards counts as no time at all.
    const Duration since = now >= *last ? now - *last : Duration::zero();
    if (same && since <= double_click_interval) count = click_count + 1;
  }
  last_click = now;
  last_position = position;
  last_button = button;
  last_code = code;
  click_count = count;
  return count;
}

void handle_custom_event(EventLoopState& state, CustomEvent event) {
  core::App& app = state.lifecycle.app();
  std::visit(
      [&](auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, CustomEvent::OpenWindow>) {
          auto window = state.registry.window(e.window_id);
          // The window may have been closed while the event was waiting.
          if (!window) return;
          // Creating the renderer holds the UI thread for a long while (driver, context,
          // pipelines). The tasks queued since the window was asked for run first: a terminal
          // starts its shell there, which then starts up while the window is being made.
          if (!e.requeued) {
            CustomEvent::OpenWindow again = e;
            again.requeued = true;
            // If the proxy refuses the post, the window is created at once in this call.
            if (state.proxy.post(CustomEvent{std::move(again)})) return;
          }
          auto created = window->create(e.window_options, state.registry.windows_are_tiled(), state.renderer_flag,
                                        state.registry.scale());
          if (!created) {
            logger()->error("Failed to open window: {}", created.error());
            app.close_window(e.window_id);
            return;
          }
          // The entry must exist before the resized callback runs and before SDL events for the
          // window arrive, as events for unknown ids are dropped.
          state.windows.insert_or_assign(*created, WindowInputState{e.window_id, {}, {}, {}, {}, false, {}});
          if (state.desktop) state.desktop->watch_root(window->sdl_window());
          // Gives the view its first size without waiting for a size event.
          if (window->callbacks().resized) window->callbacks().resized(*window);
        } else if constexpr (std::is_same_v<E, CustomEvent::RunTask>) {
          if (e.task) e.task();
        } else if constexpr (std::is_same_v<E, CustomEvent::Terminate>) {
          // A true answer calls the exit off; ForceTerminate does not ask.
          if (e.mode == TerminationMode::Cancellable && state.lifecycle.ask_terminate_requested()) return;
          state.exit_requested = true;
        } else if constexpr (std::is_same_v<E, CustomEvent::CloseWindow>) {
          // The map is keyed by native id, so the framework's id has to be searched for. Closing
          // erases the entry being visited, which is why the loop returns right after it.
          for (const auto& [native_id, input] : state.windows) {
            if (input.window_id != e.window_id) continue;
            if (e.termination_mode == TerminationMode::Cancellable &&
                state.lifecycle.ask_window_close_requested(e.window_id))
              return;
            close_window(state, e.window_id, native_id);
            return;
          }
        } else if constexpr (std::is_same_v<E, CustomEvent::GlobalShortcutTriggered>) {
          app.update([&](core::AppContext& cx) { cx.dispatch_global_shortcut(e.keystroke); });
        } else if constexpr (std::is_same_v<E, CustomEvent::ActiveWindowChanged>) {
          // What the application last recorded, not the desktop's focus, which has already moved.
          auto before = app.read([](const core::AppContext& cx) {
            return cx.read_model(cx.get_singleton_model<platform::WindowManager>()).state().active_window;
          });
          // Set to idle before the callbacks run, so that a focus change they cause posts an event
          // of its own.
          auto pending = std::exchange(state.pending_focus.value, PendingFocus::Idle{});
          auto* focus = std::get_if<PendingFocus::Pending>(&pending);
          // An earlier event may have used up the record already, because process_destroyed posts
          // without checking for one under way.
          if (!focus) return;
          std::optional<WindowId> now;
          if (focus->native_window) {
            if (auto it = state.windows.find(*focus->native_window); it != state.windows.end())
              now = it->second.window_id;
          }
          state.lifecycle.notify_active_window_changed(now);
          // Only a change between no window and some window makes the application active or
          // inactive; a switch between two of its windows does neither.
          if (now && !before) state.lifecycle.notify_did_become_active();
          if (!now && before) state.lifecycle.notify_did_resign_active();
        } else if constexpr (std::is_same_v<E, CustomEvent::UpdateUIApp>) {
          if (e.callback) app.update([&](core::AppContext& cx) { e.callback(cx); });
        } else if constexpr (std::is_same_v<E, CustomEvent::RequestUserAttention>) {
          // The window in use needs no attention drawn to it.
          if (state.registry.active_window() == e.window_id) return;
          auto window = state.registry.window(e.window_id);
          if (!window) return;
          window->request_attention(true);
          // A timer of the UI thread, not a sleep: the request ends after a second.
          app.foreground()
              ->schedule_at(monotonic_now() + std::chrono::seconds(1),
                            [proxy = state.proxy, id = e.window_id] {
                              (void)proxy.post(CustomEvent{CustomEvent::StopRequestingUserAttention{id}});
                            })
              .detach();
        } else if constexpr (std::is_same_v<E, CustomEvent::StopRequestingUserAttention>) {
          if (auto window = state.registry.window(e.window_id)) window->request_attention(false);
        } else if constexpr (std::is_same_v<E, CustomEvent::Clipboard>) {
          if (auto active = state.registry.active_window()) app.dispatch_standard_action(*active, event::StandardAction::Paste);
        } else if constexpr (std::is_same_v<E, CustomEvent::SetCursorShape>) {
          if (auto active = state.registry.active_window())
            if (auto window = state.registry.window(*active)) window->set_cursor_shape(e.shape);
        } else if constexpr (std::is_same_v<E, CustomEvent::ActiveCursorPositionUpdated>) {
          if (!state.ime_enabled) return;
          auto active = state.registry.active_window();
          auto window = active ? state.registry.window(*active) : nullptr;
          if (!window || !window->callbacks().caret_position) return;
          auto caret = window->callbacks().caret_position();
          if (!caret) return;
          const Vec2 at = caret->rect.origin();
          const float h = caret->rect.height();
          // With a caret at y 100 and height 20, the area is set to y 125 and then to 124. The
          // second call gives the final place and differs from the one before it even when the
          // caret has not moved.
          window->set_ime_cursor_area(Rect::from_origin_size({at.x, at.y + 1.2f * h + 1}, {h, h}));
          window->set_ime_cursor_area(Rect::from_origin_size({at.x, at.y + 1.2f * h}, {h, h}));
        } else if constexpr (std::is_same_v<E, CustomEvent::AboutToSleep>) {
          state.lifecycle.notify_about_to_sleep();
        } else if constexpr (std::is_same_v<E, CustomEvent::ResumedFromSleep>) {
          state.lifecycle.notify_resumed_from_sleep();
        } else if constexpr (std::is_same_v<E, CustomEvent::SystemThemeChanged>) {
          state.lifecycle.notify_system_theme_changed();
        } else if constexpr (std::is_same_v<E, CustomEvent::InternetConnected>) {
          state.lifecycle.notify_internet_reachability(true);
        } else if constexpr (std::is_same_v<E, CustomEvent::InternetDisconnected>) {
          state.lifecycle.notify_internet_reachability(false);
        } else if constexpr (std::is_same_v<E, CustomEvent::SendNotification>) {
          // Off the UI thread: the notification thread talks to the desktop's server.
          state.delegate.show_notification(e.window_id, std::move(e.notification_info));
        } else if constexpr (std::is_same_v<E, CustomEvent::FocusWindow>) {
          if (auto window = state.registry.window(e.window_id)) window->show();
        } else if constexpr (std::is_same_v<E, CustomEvent::RequestNotificationPermissions>) {
          // Nothing to ask on this platform; the callback goes unanswered.
          e.callback = nullptr;
        }
      },
      event.value);
}

void handle_posted_events(EventLoopState& state) {
  // Work posted while these run (a task that hands work to another thread and waits for it) is
  // taken in the same pass, before timers and frames; the cap keeps a task that posts itself
  // again and again from holding them off.
  constexpr int rounds = 8;
  for (int round = 0; round < rounds; ++round) {
    // Takes the whole batch, so events posted while it runs wait for the next round.
    std::deque<CustomEvent> events = state.proxy.take_events();
    if (events.empty()) return;
    for (CustomEvent& event : events) {
      handle_custom_event(state, std::move(event));
      // Done after each event, so that a later one in the batch does not find input state for a
      // window that is gone.
      process_destroyed(state);
    }
    // Checked between rounds only: events taken together with a Terminate still run.
    if (state.exit_requested) return;
  }
}

void handle_native_event(EventLoopState& state, const SDL_Event& e) {
  // SDL queues a key's event right behind the X event it came from.
  if (state.last_x_key && e.type != SDL_KEYDOWN && e.type != SDL_KEYUP) handle_key_sdl_dropped(state);
  // SDL's text event for a key press follows that key's event directly; anything else between
  // means the text came from an input method.
  const bool key_text_follows = std::exchange(state.key_text_follows, false) && e.type == SDL_TEXTINPUT;
  // The type is a run-time value and so cannot be a case label in the switch below.
  if (e.type == state.proxy.wake_event_type()) {
    state.proxy.woken();
    handle_posted_events(state);
    return;
  }
  switch (e.type) {
    case SDL_SYSWMEVENT:
      if (e.syswm.msg) handle_system_event(state, *e.syswm.msg);
      return;
    case SDL_KEYMAPCHANGED:
      // Without an X11 desktop there is no compiled layout to replace.
      if (state.desktop) replace_keyboard_layout(state);
      return;
    case SDL_WINDOWEVENT: handle_window_event(state, e.window); return;
    case SDL_KEYDOWN:
    case SDL_KEYUP: handle_key(state, e.key); return;
    case SDL_TEXTEDITING: {
      Target t = target(state, e.edit.windowID);
      const std::string text = e.edit.text;
      // Text under composition turns the input method state on, and an empty text ends it. The
      // empty text is delivered before the flag is cleared, so the view removes its marked text;
      // an empty event while nothing is composed is not delivered.
      if (!text.empty()) {
        state.ime_enabled = true;
        state.delegate.set_composing(true);
        state.registry.update_ime_position();
      }
      if (t.input && state.ime_enabled) deliver(t, event::SetMarkedText{text});
      if (text.empty()) {
        state.ime_enabled = false;
        state.delegate.set_composing(false);
      }
      return;
    }
    case SDL_TEXTINPUT: {
      // handle_key has already dealt with this text, either typing it or leaving it to a handled
      // shortcut.
      if (key_text_follows) return;
      Target t = target(state, e.text.windowID);
      state.delegate.set_composing(false);
      if (t.input) deliver(t, event::TypedCharacters{e.text.text});
      return;
    }
    case SDL_MOUSEMOTION: {
      Target t = target(state, e.motion.windowID);
      if (!t.input || !t.window) return;
      const float s = t.window->scale_factor();
      if (!valid_scale(s)) return;
      t.input->cursor_position = {static_cast<float>(e.motion.x) / s, static_cast<float>(e.motion.y) / s};
      const Vec2 p = t.input->cursor_position;
      // With the left button held, motion belongs either to a window drag waiting for its
      // threshold or to the view as a drag, never to both.
      if (t.input->pressed_button == PointerButton::Left) {
        if (t.input->window_drag) return drag_window_past_threshold(t, p);
        deliver(t, event::LeftMouseDragged{p, modifiers_state(t.input->modifiers)});
        return;
      }
      if (!t.window->is_decorated()) t.window->update_resize_cursor(p);
      deliver(t, event::MouseMoved{p, t.input->modifiers.logo, t.input->modifiers.shift, false});
      return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: handle_button(state, e.button); return;
    case SDL_MOUSEWHEEL: {
      Target t = target(state, e.wheel.windowID);
      if (!t.input) return;
      // SDL negates the amounts when the direction is flipped; the factor undoes that, so -2
      // becomes 2.
      const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      deliver(t, event::ScrollWheel{t.input->cursor_position, {e.wheel.preciseX * flip, e.wheel.preciseY * flip},
                                    false, modifiers_state(t.input->modifiers)});
      return;
    }
    case SDL_DROPFILE: {
      std::string path = e.drop.file ? e.drop.file : "";
      // SDL2 leaves the dropped name to the receiver to free. It is copied first and freed ahead
      // of the early returns.
      SDL_free(e.drop.file);
      Target t = target(state, e.drop.windowID);
      // File names on Linux are arbitrary bytes; one that is not valid UTF-8 is ignored.
      if (!t.input || path.empty() || !kivo::text::is_valid_utf8(path)) return;
      deliver(t, event::DragAndDropFiles{{std::move(path)}, t.input->cursor_position});
      return;
    }
    default: return;
  }
}

int run_event_loop(EventLoopState& state) {
  // SDL leaves these messages off by default. Without them handle_system_event would get no X key
  // codes and no scale or layout changes.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
  SDL_StartTextInput();
  core::App& app = state.lifecycle.app();
  // The callback is moved out of the state, so it can run only once, and it runs before the
  // network and desktop listeners start.
  state.lifecycle.run_launch_callback(std::exchange(state.launch, {}));
  if (auto network = NetworkMonitor::start(state.proxy)) {
    state.network = std::move(*network);
  } else {
    logger()->warn("Creating a network connection listener failed: {}", network.error());
  }
  state.signals = DesktopSignals::start(state.proxy);
  while (!state.exit_requested) {
    // SDL ends a poll where its queue stood when the last wait returned, so work posted while an
    // event was being handled (a terminal's output while the window was made) would otherwise
    // wait until after the next frame. Its wake-up stays queued and finds nothing.
    handle_posted_events(state);
    if (state.exit_requested) break;
    // Tasks run before painting, so what they change is in this pass's frame.
    app.run_until_idle();
    process_destroyed(state);
    repaint_requested(state);
    // Callbacks run while painting can let go of windows too, even the last one.
    process_destroyed(state);
    if (state.exit_requested) break;
    SDL_Event e;
    // Worked out after tasks and painting, which may have set new timers.
    const int timeout = wait_timeout_ms(app);
    const int got = timeout < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, timeout);
    // A timeout brings no event; the next pass runs the timer that came due.
    if (!got) continue;
    handle_native_event(state, e);
    process_destroyed(state);
    // The queue is emptied before the next frame, so a burst of pointer motion costs one repaint
    // rather than one for each event.
    while (!state.exit_requested && SDL_PollEvent(&e)) {
      handle_native_event(state, e);
      process_destroyed(state);
    }
    // An X key at the very end of the queue has no later event to trigger this check in
    // handle_native_event.
    if (state.last_x_key) handle_key_sdl_dropped(state);
  }
  return exit_sequence(state);
}

}  // namespace kivoui::windowing::native
