/*
 * Turns keystrokes into X key grabs on the root window and posts a GlobalShortcutTriggered event
 * when a grabbed combination is released. Registering and unregistering only change the table and
 * queue a command under the mutex, then write to an eventfd. One listener thread, started by the
 * first such call, owns the X connection: it carries out the commands, reads the key events and
 * looks the hot key's id up in the table.
 */
#include "windowing/native/global_hotkeys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <utility>

#include "log.h"

namespace kivoui::windowing::native {

namespace {

auto logger() { return kivo::log::get("kivoui::windowing::native::delegate::global_hotkey"); }

struct CodeRow {
  std::string_view code;
  KeySym keysym;
};

// The codes a hot key may use, with the keysym that finds their key in the desktop's layout. The
// index in this table is part of the hot key's id.
constexpr CodeRow codes[] = {
    {"Space", XK_space},          {"Tab", XK_Tab},
    {"Backquote", XK_grave},      {"Backslash", XK_backslash},
    {"BracketLeft", XK_bracketleft}, {"BracketRight", XK_bracketright},
    {"Comma", XK_comma},          {"Period", XK_period},
    {"Minus", XK_minus},          {"Equal", XK_equal},
    {"Slash", XK_slash},          {"Semicolon", XK_semicolon},
    {"Quote", XK_apostrophe},     {"ArrowUp", XK_Up},
    {"ArrowDown", XK_Down},       {"ArrowLeft", XK_Left},
    {"ArrowRight", XK_Right},     {"Home", XK_Home},
    {"End", XK_End},              {"PageUp", XK_Prior},
    {"PageDown", XK_Next},        {"Insert", XK_Insert},
    {"Delete", XK_Delete},        {"Backspace", XK_BackSpace},
    {"Enter", XK_Return},         {"Escape", XK_Escape},
    {"NumpadEnter", XK_KP_Enter}, {"Digit0", XK_0},
    {"Digit1", XK_1},             {"Digit2", XK_2},
    {"Digit3", XK_3},             {"Digit4", XK_4},
    {"Digit5", XK_5},             {"Digit6", XK_6},
    {"Digit7", XK_7},             {"Digit8", XK_8},
    {"Digit9", XK_9},             {"F1", XK_F1},
    {"F2", XK_F2},                {"F3", XK_F3},
    {"F4", XK_F4},                {"F5", XK_F5},
    {"F6", XK_F6},                {"F7", XK_F7},
    {"F8", XK_F8},                {"F9", XK_F9},
    {"F10", XK_F10},              {"F11", XK_F11},
    {"F12", XK_F12},              {"F13", XK_F13},
    {"F14", XK_F14},              {"F15", XK_F15},
    {"F16", XK_F16},              {"F17", XK_F17},
    {"F18", XK_F18},              {"F19", XK_F19},
    {"F20", XK_F20},
};

// Names the key rather than the character, by the US layout: "a" and "A" both give KeyA, and "@"
// stands at index 2 of `shifted_digits` and so gives Digit2. Named keys must be in lower case.
std::optional<std::string> code_for(std::string_view key) {
  if (key.size() == 1) {
    const char c = key[0];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
      return std::string("Key") + static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c);
    if (c >= '0' && c <= '9') return std::string("Digit") + c;
    static constexpr std::string_view shifted_digits = ")!@#$%^&*(";
    if (auto at = shifted_digits.find(c); at != std::string_view::npos) return "Digit" + std::to_string(at);
    switch (c) {
      case ' ': return "Space";
      case '\t': return "Tab";
      case '`': case '~': return "Backquote";
      case '\\': case '|': return "Backslash";
      case '[': case '{': return "BracketLeft";
      case ']': case '}': return "BracketRight";
      case ',': case '<': return "Comma";
      case '.': case '>': return "Period";
      case '-': case '_': return "Minus";
      case '+': case '=': return "Equal";
      case '/': case '?': return "Slash";
      case ';': case ':': return "Semicolon";
      case '\'': case '"': return "Quote";
      default: return std::nullopt;
    }
  }
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> named{{
      {"up", "ArrowUp"}, {"down", "ArrowDown"}, {"left", "ArrowLeft"}, {"right", "ArrowRight"},
      {"home", "Home"}, {"end", "End"}, {"pageup", "PageUp"}, {"pagedown", "PageDown"},
      {"insert", "Insert"}, {"delete", "Delete"}, {"backspace", "Backspace"}, {"tab", "Tab"},
      {"enter", "Enter"}, {"escape", "Escape"}, {"numpadenter", "NumpadEnter"},
  }};
  for (auto [text, code] : named)
    if (text == key) return std::string(code);
  // "f12" runs n through 1 and 12 and gives F12. "f21" fails the range check and "f05" the test
  // for a leading zero; a plain "f" was answered above as KeyF.
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'f' && key[1] != '0') {
    int n = 0;
    for (char c : key.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 20) return "F" + std::to_string(n);
  }
  return std::nullopt;
}

// Letters are not in the table: their keysyms are consecutive, so KeyC is XK_a + 2, which is XK_c.
KeySym keysym_for(std::string_view code) {
  if (code.size() == 4 && code.starts_with("Key")) return XK_a + (code[3] - 'A');
  for (const auto& row : codes)
    if (row.code == code) return row.keysym;
  return NoSymbol;
}

// Letters are numbered after the last table row, so they share no index with it. Every answer,
// 0xffff for an unknown code included, fits the low 16 bits of the id.
std::uint32_t code_index(std::string_view code) {
  if (code.size() == 4 && code.starts_with("Key")) return static_cast<std::uint32_t>(std::size(codes)) + (code[3] - 'A');
  for (std::size_t i = 0; i < std::size(codes); ++i)
    if (codes[i].code == code) return static_cast<std::uint32_t>(i);
  return 0xffff;
}

// The modifiers that tell combinations apart; CapsLock and NumLock are left out on purpose.
constexpr unsigned int relevant_modifiers = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

// Grab errors (another client holds the combination) are ours to ignore; any other error goes to
// the handler that was there before.
Display* listener_display = nullptr;
XErrorHandler previous_handler = nullptr;
// Xlib has one error handler for the whole process, so the display tells whose error it is.
// Without this, Xlib's default handler would end the process on a refused grab.
int ignore_listener_errors(Display* display, XErrorEvent* event) {
  if (display == listener_display) return 0;
  return previous_handler ? previous_handler(display, event) : 0;
}

}  // namespace

std::expected<HotKey, std::string> hotkey_for(const keymap::Keystroke& keystroke) {
  auto code = code_for(keystroke.key);
  if (!code) return std::unexpected("Invalid global hotkey: " + keystroke.key);
  HotKey hotkey;
  if (keystroke.ctrl) hotkey.modifiers |= ControlMask;
  // X reports both as Mod1, so alt and meta give the same hot key.
  if (keystroke.alt || keystroke.meta) hotkey.modifiers |= Mod1Mask;
  if (keystroke.shift) hotkey.modifiers |= ShiftMask;
  if (keystroke.cmd) hotkey.modifiers |= Mod4Mask;
  hotkey.code = std::move(*code);
  // Modifiers sit above the 16 bits of the code index: Ctrl (4) with Tab (index 1) gives 0x40001.
  hotkey.id = (hotkey.modifiers << 16) | code_index(hotkey.code);
  return hotkey;
}

GlobalHotKeys::~GlobalHotKeys() {
  if (!listener_.joinable()) return;
  // Set before the write, so the woken thread sees it and leaves its loop. The descriptor is
  // closed only after the join, since the thread polls it until then.
  stopping_ = true;
  const std::uint64_t one = 1;
  (void)!write(wake_fd_, &one, sizeof one);
  listener_.join();
  close(wake_fd_);
}

void GlobalHotKeys::start_listener() {
  // Later calls find the thread joinable and change nothing. The eventfd is made before the thread
  // that polls it.
  if (listener_.joinable()) return;
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  listener_ = std::thread([this] { listen(); });
}

void GlobalHotKeys::register_hotkey(const keymap::Keystroke& keystroke) {
  auto hotkey = hotkey_for(keystroke);
  if (!hotkey) {
    logger()->error("invalid global hotkey: {}", hotkey.error());
    return;
  }
  start_listener();
  {
    std::lock_guard lock(mutex_);
    // Keystrokes with the same id share one entry and the last one registered is reported: "=" and
    // "+" with equal modifiers are both Equal.
    table_.insert_or_assign(hotkey->id, keystroke);
    commands_.push_back({*hotkey, true});
  }
  const std::uint64_t one = 1;
  (void)!write(wake_fd_, &one, sizeof one);
}

void GlobalHotKeys::unregister_hotkey(const keymap::Keystroke& keystroke) {
  auto hotkey = hotkey_for(keystroke);
  if (!hotkey) {
    logger()->error("invalid global hotkey: {}", hotkey.error());
    return;
  }
  start_listener();
  {
    std::lock_guard lock(mutex_);
    // Takes effect at once, while the ungrab waits for the listener: a release that comes in
    // between finds no entry and posts nothing.
    table_.erase(hotkey->id);
    commands_.push_back({*hotkey, false});
  }
  const std::uint64_t one = 1;
  (void)!write(wake_fd_, &one, sizeof one);
}

void GlobalHotKeys::listen() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    logger()->warn("Global hot keys are unavailable: no X server answers");
    return;
  }
  listener_display = display;
  previous_handler = XSetErrorHandler(ignore_listener_errors);
  // The combination fires on its final release, not on each auto-repeated one.
  XkbSetDetectableAutoRepeat(display, True, nullptr);
  const Window root = DefaultRootWindow(display);
  // Grabs by (key code, modifiers) of this connection, for the releases to find their id.
  std::unordered_map<std::uint64_t, std::uint32_t> grabbed;
  // The key code and id of a combination held down.
  std::optional<std::pair<unsigned int, std::uint32_t>> pressed;
  // Drops the lock bits from the state: Ctrl with NumLock arrives as 4 | 16 = 20 and is masked to
  // 4, the value the grab was stored under.
  auto key_of = [](unsigned int keycode, unsigned int modifiers) {
    return (static_cast<std::uint64_t>(keycode) << 32) | (modifiers & relevant_modifiers);
  };
  while (!stopping_) {
    std::deque<Command> commands;
    {
      std::lock_guard lock(mutex_);
      // Takes the whole queue, so the mutex is not held during the X calls below.
      commands.swap(commands_);
    }
    for (const Command& c : commands) {
      const KeyCode keycode = XKeysymToKeycode(display, keysym_for(c.hotkey.code));
      // The current layout has no key for this keysym, so there is nothing to grab.
      if (keycode == 0) continue;
      // NumLock (Mod2) and CapsLock change the state a key arrives with; grab every variant.
      for (unsigned int extra : {0u, static_cast<unsigned>(LockMask), static_cast<unsigned>(Mod2Mask),
                                 static_cast<unsigned>(LockMask | Mod2Mask)}) {
        if (c.grab) {
          XGrabKey(display, keycode, c.hotkey.modifiers | extra, root, False, GrabModeAsync, GrabModeAsync);
        } else {
          XUngrabKey(display, keycode, c.hotkey.modifiers | extra, root);
        }
      }
      if (c.grab) {
        grabbed[key_of(keycode, c.hotkey.modifiers)] = c.hotkey.id;
      } else {
        grabbed.erase(key_of(keycode, c.hotkey.modifiers));
      }
    }
    XFlush(display);
    // Drained to the end before polling: events Xlib has already read into its own queue no longer
    // make the socket readable, and `poll` would sleep over them.
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      // The press finds the combination; its key's release fires it, whatever was let go first
      // (the grab keeps every key event ours until then).
      if (event.type == KeyPress) {
        auto id = grabbed.find(key_of(event.xkey.keycode, event.xkey.state));
        if (id != grabbed.end()) pressed = {event.xkey.keycode, id->second};
        continue;
      }
      if (event.type != KeyRelease || !pressed || pressed->first != event.xkey.keycode) continue;
      // Emptied as it is read, so one press fires at most once.
      const std::uint32_t id = std::exchange(pressed, std::nullopt)->second;
      std::lock_guard lock(mutex_);
      if (auto entry = table_.find(id); entry != table_.end())
        (void)proxy_.post(CustomEvent{CustomEvent::GlobalShortcutTriggered{entry->second}});
    }
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    // No timeout: only an X event, a write to the eventfd or a signal ends the wait. A signal just
    // leads to another round.
    if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
    if (fds[1].revents & POLLIN) {
      // One read resets the eventfd's counter, however many writes were added to it; the next
      // round takes all their commands together.
      std::uint64_t count;
      (void)!read(wake_fd_, &count, sizeof count);
    }
  }
  XSetErrorHandler(previous_handler);
  listener_display = nullptr;
  // Closing the connection also makes the X server release the grabs still held by it.
  XCloseDisplay(display);
}

}  // namespace kivoui::windowing::native
