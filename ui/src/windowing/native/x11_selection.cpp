/*
 * Hands copies to other X11 clients and reads theirs, on two separate paths. For offering, `offer`
 * stores the content, leaves a note in `pending_offer_`, wakes the thread in `run` through an
 * eventfd and waits for its verdict; from then on that thread answers requests from `offered_`,
 * which both sides touch only under `mutex_`. For reading, `read_target` opens a connection of its
 * own and asks the current owner, unless the stored content or the window noted by `forget`
 * settles the matter first. Connections are opened and closed through one pair of helpers, so that
 * the process-wide error filter knows them.
 */
#include "windowing/native/x11_selection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <vector>

#include "log.h"
#include "text/utf8.h"

namespace kivoui::windowing::native {

namespace {

auto logger() { return kivo::log::get("kivoui::windowing::native::clipboard"); }

Display* as_display(void* d) { return static_cast<Display*>(d); }

// A requestor may destroy its window before the answer lands, and an owner may vanish while we
// read: such X errors are ignored instead of ending the process, which Xlib's default handler
// would do. That holds for SDL's connection too, which answers requests for the text it copied.
// Every other error goes to the handler that was there before.
std::mutex our_displays_mutex;
// Connections whose errors are all swallowed. The mutex is needed because Xlib runs the handler on
// whichever thread meets the error, the owner thread or the caller's.
std::vector<Display*> our_displays;
XErrorHandler previous_handler = nullptr;

// Xlib ignores the value returned here. The BadWindow test comes first and looks at no list, so it
// covers connections that we did not open.
int filter_selection_errors(Display* display, XErrorEvent* event) {
  if (event->request_code == X_SendEvent && event->error_code == BadWindow) {
    logger()->debug("a selection requestor went away before its answer");
    return 0;
  }
  {
    std::lock_guard lock(our_displays_mutex);
    if (std::find(our_displays.begin(), our_displays.end(), display) != our_displays.end()) return 0;
  }
  // Called after the lock is released, so the chained handler runs without our mutex held.
  return previous_handler ? previous_handler(display, event) : 0;
}

Display* open_our_display() {
  install_selection_error_filter();
  Display* d = XOpenDisplay(nullptr);
  if (d) {
    std::lock_guard lock(our_displays_mutex);
    our_displays.push_back(d);
  }
  return d;
}

// The order matters: XCloseDisplay syncs with the server, and errors that arrive then must still
// find the display in the list. The mutex is not held meanwhile, because the filter takes it too
// and would deadlock.
void close_our_display(Display* d) {
  XCloseDisplay(d);
  std::lock_guard lock(our_displays_mutex);
  std::erase(our_displays, d);
}

Atom selection_atom(Display* d, X11Selection s) {
  return s == X11Selection::clipboard ? XInternAtom(d, "CLIPBOARD", False) : XA_PRIMARY;
}

// Waits until the connection has something to read or the deadline passes; false on timeout.
bool wait_readable(Display* d, std::chrono::steady_clock::time_point deadline) {
  // Events that Xlib has already taken off the socket no longer make it readable, so its queue is
  // asked before poll.
  if (XPending(d) > 0) return true;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // The cast drops fractions, so less than a millisecond left counts as expired. A negative value
  // must not reach poll, which would then wait without end.
  if (left.count() <= 0) return false;
  pollfd p{ConnectionNumber(d), POLLIN, 0};
  return poll(&p, 1, static_cast<int>(left.count())) > 0 && XPending(d) > 0;
}

// One property read whole, deleting it; none when it is not 8-bit data.
std::optional<std::string> take_property(Display* d, Window w, Atom property, Atom* type) {
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, hence the division by four. The server deletes the property
  // only when the read reaches its end, so a partial read would leave it in place.
  if (XGetWindowProperty(d, w, property, 0, LONG_MAX / 4, True, AnyPropertyType, type, &format, &count, &after,
                         &data) != Success)
    return std::nullopt;
  std::optional<std::string> out;
  // A property with no items gives an empty text whatever its format; none is kept for data in
  // 16-bit or 32-bit items.
  if (format == 8 || count == 0) out = std::string(reinterpret_cast<const char*>(data), count);
  if (data) XFree(data);
  return out;
}

}  // namespace

void install_selection_error_filter() {
  // SDL swaps handlers around some of its calls and may put back one from before ours, so this
  // is repeated before selection traffic rather than done once.
  XErrorHandler current = XSetErrorHandler(filter_selection_errors);
  // When the filter was in place already, it must not become its own predecessor: it would then
  // call itself without end.
  if (current != filter_selection_errors) previous_handler = current;
}

// Without a byte-order mark the bytes pass through. With one, FF FE 3C 00 is little-endian and
// gives "<", as does FE FF 00 3C in big-endian order.
std::string html_as_utf8(std::string bytes) {
  if (bytes.size() < 2) return bytes;
  const auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
  const bool little = b0 == 0xFF && b1 == 0xFE, big = b0 == 0xFE && b1 == 0xFF;
  if (!little && !big) return bytes;
  std::string out;
  // Reads the 16-bit unit that starts at byte `i`; the caller ensures that `i + 1` is within the
  // text.
  auto unit = [&](std::size_t i) -> char32_t {
    const auto lo = static_cast<unsigned char>(bytes[i + (little ? 0 : 1)]);
    const auto hi = static_cast<unsigned char>(bytes[i + (little ? 1 : 0)]);
    return static_cast<char32_t>(hi << 8 | lo);
  };
  // Starts behind the mark; an odd byte at the end is dropped.
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    char32_t c = unit(i);
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
      const char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        // D83D DE00, for example, gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step
        // of `i` skips the low half.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      } else {
        // Only the lone high half is replaced. `i` stays, so the unit after it is decoded in its
        // own right.
        c = 0xFFFD;
      }
    } else if (c >= 0xD800 && c < 0xE000) {
      // A low half with no high half before it, or a high half that ends the text.
      c = 0xFFFD;
    }
    if (c == 0) break;  // some owners end the text with a NUL
    kivo::text::append_utf8(out, c);
  }
  return out;
}

std::string uri_list_of_paths(const std::vector<std::string>& paths) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const std::string& path : paths) {
    out += "file://";
    for (char c : path) {
      // Plain char may be negative, which isalnum does not accept and which would index outside
      // `hex`.
      const auto u = static_cast<unsigned char>(c);
      if (std::isalnum(u) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
        out += c;
      } else {
        out += '%';
        out += hex[u >> 4];
        out += hex[u & 15];
      }
    }
    out += "\r\n";
  }
  return out;
}

// Works line by line: an entry that cannot be decoded is left out and the rest are still returned.
std::vector<std::string> paths_of_uri_list(std::string_view uri_list) {
  auto from_hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::vector<std::string> paths;
  while (!uri_list.empty()) {
    const std::size_t end = uri_list.find('\n');
    std::string_view line = uri_list.substr(0, end);
    uri_list = end == std::string_view::npos ? std::string_view{} : uri_list.substr(end + 1);
    // Lines that end in a bare LF are accepted as well as CR LF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#' || !line.starts_with("file://")) continue;
    line.remove_prefix(7);
    // The host part: empty or this machine's loopback name; another host's file is not ours.
    if (line.starts_with("localhost/")) line.remove_prefix(9);
    if (!line.starts_with('/')) continue;
    std::string path;
    bool valid = true;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] != '%') {
        path += line[i];
        continue;
      }
      // Both digits must lie within the line: in "/a%2" the sign is at 2 and the size is 4, so the
      // escape counts as broken.
      const int hi = i + 2 < line.size() ? from_hex(line[i + 1]) : -1;
      const int lo = i + 2 < line.size() ? from_hex(line[i + 2]) : -1;
      if (hi < 0 || lo < 0) {
        valid = false;
        break;
      }
      path += static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    // A decoded NUL cannot be part of a path.
    if (valid && path.find('\0') == std::string::npos) paths.push_back(std::move(path));
  }
  return paths;
}

std::unique_ptr<X11SelectionOwner> X11SelectionOwner::open() {
  Display* d = open_our_display();
  if (!d) return nullptr;
  std::unique_ptr<X11SelectionOwner> self(new X11SelectionOwner());
  self->display_ = d;
  // Never mapped: it exists to be named as the owner and to receive the selection events.
  self->window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, 0);
  self->wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  XFlush(d);
  if (self->wake_ < 0) {
    close_our_display(d);
    // Already closed here, so the destructor must not close it again.
    self->display_ = nullptr;
    return nullptr;
  }
  // Started last, because `run` reads the display, window and eventfd without a lock. The raw
  // pointer holds as long as the thread does, since the destructor joins it.
  self->thread_ = std::thread([raw = self.get()] { raw->run(); });
  return self;
}

// The thread uses the eventfd and the connection until it returns, so both are closed only after
// the join. After a failed `open` there is no thread to stop.
X11SelectionOwner::~X11SelectionOwner() {
  if (thread_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    const std::uint64_t one = 1;
    (void)!write(wake_, &one, sizeof one);
    thread_.join();
  }
  if (wake_ >= 0) close(wake_);
  if (display_) close_our_display(as_display(display_));
}

// The content is stored as not yet owned; `run` sets the flag once the server has confirmed the
// ownership.
std::expected<void, std::string> X11SelectionOwner::offer(X11Selection selection, X11Offer content) {
  std::unique_lock lock(mutex_);
  offered_[static_cast<int>(selection)] = {std::move(content), false};
  pending_offer_ = selection;
  // An answer that came after an earlier call had given up must not pass for the answer to this
  // one.
  offer_result_.reset();
  const std::uint64_t one = 1;
  (void)!write(wake_, &one, sizeof one);
  // Waiting releases the mutex, which the owner thread needs in order to take up the offer.
  if (!answered_.wait_for(lock, std::chrono::seconds(2), [&] { return offer_result_.has_value(); }))
    return std::unexpected(std::string("the X server did not answer"));
  return *std::exchange(offer_result_, std::nullopt);
}

std::expected<std::string, std::string> X11SelectionOwner::read_target(X11Selection selection,
                                                                        const std::string& target,
                                                                        std::chrono::milliseconds timeout) {
  Display* d = open_our_display();
  if (!d) return std::unexpected(std::string("no X server"));
  // Closes the connection on each return below, and with it goes the window created on it.
  struct Close {
    Display* d;
    ~Close() { close_our_display(d); }
  } closer{d};
  const Atom sel = selection_atom(d, selection);
  const Window owner = XGetSelectionOwner(d, sel);
  if (owner == None) return std::unexpected(std::string("the selection has no owner"));
  // The initial zero cannot match, since an absent owner was turned away above.
  if (owner == text_only_owner_[static_cast<int>(selection)])
    return std::unexpected("the owner offers no " + target);
  // The server's word, not our flag: another client may have taken the selection a moment ago.
  if (owner == window_) {
    std::lock_guard lock(mutex_);
    const Offered& ours = offered_[static_cast<int>(selection)];
    if (ours.owned) {
      // Two levels: a null pointer means a target other than these two, answered with the plain
      // text; an empty optional means that the copy has no such form.
      const std::optional<std::string>* extra = target == "text/html"       ? &ours.content.html
                                                : target == "text/uri-list" ? &ours.content.uri_list
                                                                            : nullptr;
      if (!extra) return ours.content.plain_text;
      if (!*extra) return std::unexpected("the owner offers no " + target);
      return **extra;
    }
  }
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, 0);
  // Selected before the request goes out, so that no change is missed. SelectionNotify arrives
  // without any mask.
  XSelectInput(d, w, PropertyChangeMask);
  const Atom property = XInternAtom(d, "KIVO_SELECTION", False);
  const Atom incr = XInternAtom(d, "INCR", False);
  XConvertSelection(d, sel, XInternAtom(d, target.c_str(), False), property, w, CurrentTime);
  XFlush(d);
  // One deadline for the whole exchange: further events do not extend it.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::optional<std::string> answer;
  bool incremental = false;
  while (wait_readable(d, deadline)) {
    XEvent e;
    XNextEvent(d, &e);
    if (!incremental && e.type == SelectionNotify && e.xselection.requestor == w) {
      // An owner refuses a target by naming no property.
      if (e.xselection.property == None) return std::unexpected("the owner offers no " + target);
      Atom type = None;
      answer = take_property(d, w, property, &type);
      if (!answer) return std::unexpected("the owner's " + target + " is not text");
      if (type != incr) return html_as_utf8(std::move(*answer));
      // Deleting the INCR property (done above) asks for the first chunk.
      incremental = true;
      answer->clear();
    } else if (incremental && e.type == PropertyNotify && e.xproperty.window == w && e.xproperty.atom == property &&
               e.xproperty.state == PropertyNewValue) {
      Atom type = None;
      auto chunk = take_property(d, w, property, &type);
      if (!chunk) return std::unexpected("the owner's " + target + " is not text");
      if (chunk->empty()) return html_as_utf8(std::move(*answer));
      *answer += *chunk;
    }
  }
  return std::unexpected("the owner did not answer in time");
}

void X11SelectionOwner::forget(X11Selection selection) {
  {
    // Only `offered_` is shared with the owner thread; `text_only_owner_` is used by the calling
    // side alone.
    std::lock_guard lock(mutex_);
    offered_[static_cast<int>(selection)] = {};
  }
  // Cleared first, so that no old window stays noted when the connection cannot be opened.
  text_only_owner_[static_cast<int>(selection)] = 0;
  if (Display* d = open_our_display()) {
    // Notes whoever owns the selection at this moment, so the other copy must have taken it before
    // this call.
    text_only_owner_[static_cast<int>(selection)] = XGetSelectionOwner(d, selection_atom(d, selection));
    close_our_display(d);
  }
}

// Each round looks at the stop flag, takes up a waiting offer, drains the X events and then sleeps
// until the eventfd or the connection has something.
void X11SelectionOwner::run() {
  pthread_setname_np(pthread_self(), "X11 selection");
  Display* d = as_display(display_);
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  const Atom targets = XInternAtom(d, "TARGETS", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  const Atom text_utf8 = XInternAtom(d, "text/plain;charset=utf-8", False);
  const Atom text_plain = XInternAtom(d, "text/plain", False);
  const Atom text = XInternAtom(d, "TEXT", False);
  const Atom html = XInternAtom(d, "text/html", False);
  const Atom uri_list = XInternAtom(d, "text/uri-list", False);
  // What one property may hold, in bytes, leaving room for the request's own header.
  long max_request = XExtendedMaxRequestSize(d);
  // Zero means that the server has no extended requests; the ordinary limit applies then.
  if (max_request == 0) max_request = XMaxRequestSize(d);
  // The limit counts four-byte units: 65535 of them make 262140 bytes, of which 261116 remain for
  // the content.
  const std::size_t max_bytes = static_cast<std::size_t>(max_request) * 4 - 1024;
  // The indexes must equal the values of X11Selection, by which `offer` and `forget` address the
  // same array.
  auto index_of = [&](Atom selection) { return selection == clipboard ? 0 : selection == XA_PRIMARY ? 1 : -1; };

  auto answer = [&](const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = d;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    // None tells the requestor that it was refused; it stays so unless a property is written
    // below.
    reply.property = None;
    // Older clients may name no property; by convention the target's atom then serves as its name.
    const Atom property = request.property == None ? request.target : request.property;
    const int i = index_of(request.selection);
    // Held to the end of the reply, because `bytes` points into the stored content, which `offer`
    // could replace.
    std::lock_guard lock(mutex_);
    if (i >= 0 && offered_[i].owned) {
      const X11Offer& o = offered_[i].content;
      const bool is_text = request.target == utf8 || request.target == text_utf8 || request.target == text_plain ||
                           request.target == XA_STRING || request.target == text;
      const std::string* bytes = is_text                                        ? &o.plain_text
                                 : request.target == html && o.html             ? &*o.html
                                 : request.target == uri_list && o.uri_list     ? &*o.uri_list
                                                                                : nullptr;
      if (request.target == targets) {
        std::vector<Atom> list{targets, utf8, text_utf8, text_plain, XA_STRING, text};
        if (o.html) list.push_back(html);
        if (o.uri_list) list.push_back(uri_list);
        // For format 32 Xlib expects an array of long, which matches Atom even where long has 64
        // bits.
        XChangeProperty(d, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
        reply.property = property;
      } else if (bytes) {
        if (bytes->size() <= max_bytes) {
          // TEXT leaves the encoding to the owner, so the type of the property has to tell the
          // requestor which one it got.
          const Atom type = is_text ? (request.target == XA_STRING ? XA_STRING : utf8) : request.target;
          XChangeProperty(d, request.requestor, property, type, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(bytes->data()), static_cast<int>(bytes->size()));
          reply.property = property;
        } else {
          logger()->warn("A copy of {} bytes is too large to hand over", bytes->size());
        }
      }
    }
    // Sent after the property is written, since the requestor reads it on this event. With an
    // empty mask the event goes to the client that created the window.
    XSendEvent(d, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
  };

  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      if (pending_offer_) {
        const X11Selection s = *std::exchange(pending_offer_, std::nullopt);
        const Atom atom = selection_atom(d, s);
        XSetSelectionOwner(d, atom, window_, CurrentTime);
        // Setting the owner reports no result, so the server is asked who holds the selection now.
        const bool owned = XGetSelectionOwner(d, atom) == window_;
        offered_[static_cast<int>(s)].owned = owned;
        if (owned) {
          offer_result_.emplace();
        } else {
          offer_result_.emplace(std::unexpected(std::string("the X server refused the selection")));
        }
        answered_.notify_all();
      }
    }
    // Emptied completely before the wait: events left in Xlib's queue would not wake poll.
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == SelectionRequest) {
        answer(e.xselectionrequest);
      } else if (e.type == SelectionClear) {
        const int i = index_of(e.xselectionclear.selection);
        // A clear from an ownership we have since taken back is stale.
        if (i >= 0 && XGetSelectionOwner(d, e.xselectionclear.selection) != window_) {
          std::lock_guard lock(mutex_);
          offered_[i] = {};
        }
      }
    }
    // The wait below has no time limit, so replies must have left Xlib's buffer by then.
    XFlush(d);
    // A wake written before poll starts is not lost: the eventfd stays readable until it is read.
    pollfd fds[2] = {{wake_, POLLIN, 0}, {ConnectionNumber(d), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (fds[0].revents & POLLIN) {
      // Resets the counter, without which poll would return at once each time. Several wakes may
      // merge into one, as the next round checks both the stop flag and the offer.
      std::uint64_t count;
      (void)!read(wake_, &count, sizeof count);
    }
    // Once the connection has hung up the thread ends, and a later `offer` fails after its two
    // seconds.
    if (fds[1].revents & (POLLHUP | POLLERR)) return;
  }
}

}  // namespace kivoui::windowing::native
