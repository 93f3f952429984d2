#include "windowing/native/x11_desktop.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <charconv>
#include <cmath>
#include <vector>

#include "log.h"

namespace kivoui::windowing::native {

namespace {

auto logger() { return kivo::log::get("kivoui::windowing::native::desktop"); }

Display* as_display(void* d) { return static_cast<Display*>(d); }

std::optional<std::vector<unsigned char>> root_property(Display* display, Atom property, Atom type) {
  Atom actual = None;
  int format = 0;
  unsigned long items = 0, remaining = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1 << 20, False, type, &actual, &format,
                         &items, &remaining, &data) != Success ||
      !data) {
    return std::nullopt;
  }
  std::vector<unsigned char> bytes(data, data + items);
  XFree(data);
  if (actual != type || format != 8) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<float> scale_for_dpi(double dpi) {
  const double scale = dpi / 96.0;
  if (!std::isnormal(scale) || scale <= 0) {
    logger()->warn("Ignoring the desktop's scale factor {} (from {} dpi): it is not a positive number", scale, dpi);
    return std::nullopt;
  }
  return static_cast<float>(scale);
}

std::optional<double> xft_dpi_from_resources(const std::string& resources) {
  static constexpr std::string_view key = "Xft.dpi:";
  std::string_view rest = resources;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (!line.starts_with(key)) continue;
    line.remove_prefix(key.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    double dpi = 0;
    auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), dpi);
    if (ec != std::errc() || ptr == line.data()) return std::nullopt;
    return dpi;
  }
  return std::nullopt;
}

std::unique_ptr<X11Desktop> X11Desktop::open() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  std::unique_ptr<X11Desktop> desktop(new X11Desktop());
  desktop->display_ = display;
  desktop->resource_manager_ = XInternAtom(display, "RESOURCE_MANAGER", False);
  desktop->xkb_rules_names_ = XInternAtom(display, "_XKB_RULES_NAMES", False);
  // SDL marks an undecorated window with this atom only where it exists already, and else makes
  // the window transient for the root. Before a window manager has started nobody has made it,
  // and one started later would give the window a title bar and keep it above the newer windows.
  XInternAtom(display, "_MOTIF_WM_HINTS", False);
  return desktop;
}

X11Desktop::~X11Desktop() {
  if (display_) XCloseDisplay(as_display(display_));
}

std::optional<float> X11Desktop::read_scale() const {
  auto bytes = root_property(as_display(display_), resource_manager_, XA_STRING);
  if (!bytes) return 1.0f;
  auto dpi = xft_dpi_from_resources(std::string(bytes->begin(), bytes->end()));
  if (!dpi) return 1.0f;
  return scale_for_dpi(*dpi);
}

std::optional<KeyboardLayoutNames> X11Desktop::read_layout_names() const {
  auto bytes = root_property(as_display(display_), xkb_rules_names_, XA_STRING);
  if (!bytes) return std::nullopt;
  // Five NUL-terminated texts: rules, model, layout, variant, options.
  std::vector<std::string> parts(1);
  for (unsigned char c : *bytes) {
    if (c == 0) {
      parts.emplace_back();
    } else {
      parts.back() += static_cast<char>(c);
    }
  }
  parts.resize(5);
  return KeyboardLayoutNames{parts[0], parts[1], parts[2], parts[3], parts[4]};
}

void X11Desktop::watch_root(SDL_Window* window) {
  if (watching_) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, root, &attributes)) return;
  // Event masks are per connection: keep whatever SDL selected on the root itself.
  XSelectInput(display, root, attributes.your_event_mask | PropertyChangeMask);
  XFlush(display);
  watching_ = true;
}

X11Desktop::Change X11Desktop::change_of(const _XEvent& event) const {
  const XEvent& e = reinterpret_cast<const XEvent&>(event);
  if (e.type != PropertyNotify) return Change::none;
  if (e.xproperty.atom == resource_manager_) return Change::scale;
  if (e.xproperty.atom == xkb_rules_names_) return Change::layout;
  return Change::none;
}

}  // namespace kivoui::windowing::native

namespace kivoui::windowing::native {

std::expected<bool, std::string> start_window_move_resize(SDL_Window* window, int action, int press_x, int press_y) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    return std::unexpected(std::string("moving a window is only available on X11"));
  Display* display = info.info.x11.display;
  const Window own = info.info.x11.window;
  Window root = DefaultRootWindow(display), child = 0;
  int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
  unsigned int mask = 0;
  XQueryPointer(display, own, &root, &child, &root_x, &root_y, &win_x, &win_y, &mask);
  // Released already: a window manager would start a move that no release ends.
  if (!(mask & Button1Mask)) return false;
  // The window manager takes the pointer over; our implicit grab of the press must end first.
  XUngrabPointer(display, CurrentTime);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = own;
  event.xclient.message_type = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
  event.xclient.format = 32;
  // From where the press was: the window follows the pointer as if taken there.
  event.xclient.data.l[0] = root_x - win_x + press_x;
  event.xclient.data.l[1] = root_y - win_y + press_y;
  event.xclient.data.l[2] = action;
  event.xclient.data.l[3] = Button1;
  event.xclient.data.l[4] = 1;  // a normal application
  XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  // The release goes to the window manager. SDL would keep the button down and drop the next
  // press as a repeat: it hears of the release from us.
  XEvent release{};
  release.xbutton.type = ButtonRelease;
  release.xbutton.display = display;
  release.xbutton.window = own;
  release.xbutton.root = root;
  release.xbutton.time = CurrentTime;
  release.xbutton.x = win_x;
  release.xbutton.y = win_y;
  release.xbutton.x_root = root_x;
  release.xbutton.y_root = root_y;
  release.xbutton.state = mask;
  release.xbutton.button = Button1;
  release.xbutton.same_screen = True;
  XSendEvent(display, own, False, ButtonReleaseMask, &release);
  XFlush(display);
  return true;
}

void set_window_class(SDL_Window* window, const std::string& name) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  std::string instance = name, klass = name;
  XClassHint hint{instance.data(), klass.data()};
  XSetClassHint(info.info.x11.display, info.info.x11.window, &hint);
  XFlush(info.info.x11.display);
}

}  // namespace kivoui::windowing::native
