/*
 * Runs a throwaway Xvfb server with a window manager on request, and reads its screen back as
 * 0xRRGGBB pixels. start() must come first: it spawns the server, learns its display number
 * through a pipe and exports DISPLAY, which later child programs inherit. Requests made through
 * Xlib open a short connection of their own by display name, so they share only that name and the
 * server's state. pixel() and capture() go through a temporary ScreenReader, which reads through
 * shared memory or, failing that, the socket. Destruction stops the window manager before the
 * server.
 */
#include "windowing/x_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace kivoui::windowing::testing {

namespace {

// Starts a program found on PATH with this process's current environment, and answers its pid, or
// -1 when it cannot be started. A stdout_fd of 0 or more becomes the child's standard output; a
// negative one leaves output where it was. The argument pointers borrow from argv, which outlives
// the call.
pid_t spawn(const std::vector<std::string>& argv, int stdout_fd) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Closes the connection on every way out of a method. display is null when the server cannot be
// reached, so callers test it first.
struct DisplayConnection {
  Display* display;
  explicit DisplayConnection(const std::string& name) : display(XOpenDisplay(name.c_str())) {}
  ~DisplayConnection() {
    if (display) XCloseDisplay(display);
  }
};

}  // namespace

std::unique_ptr<XServer> XServer::start() {
  int fds[2];
  if (pipe(fds) != 0) return nullptr;
  auto server = std::make_unique<XServer>();
  // -displayfd makes the server pick a free number and write it to the pipe. -noreset matters
  // because connections here come and go: without it the server resets when its last client
  // leaves, losing root window properties such as the resources.
  server->pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten",
                        "tcp", "-noreset"},
                       -1);
  // With this copy of the write end closed, a server that dies early gives end-of-file below
  // instead of a full wait.
  close(fds[1]);
  if (server->pid_ <= 0) {
    close(fds[0]);
    return nullptr;
  }
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // The ten seconds apply to each byte, not the whole number. Reading "99" and a newline gives
  // display ":99".
  while (poll(&p, 1, 10000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) return nullptr;
  server->display_ = ":" + number;
  setenv("DISPLAY", server->display_.c_str(), 1);
  // Mesa's software OpenGL: the same pixels on every machine.
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  return server;
}

XServer::~XServer() {
  // The test for a positive pid matters: a failed spawn stores -1, and kill(-1) would signal every
  // process this user may signal.
  if (window_manager_ > 0) {
    kill(window_manager_, SIGTERM);
    waitpid(window_manager_, nullptr, 0);
  }
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // A SIGTERM that lands just before the server goes back to waiting can be lost; after five
  // seconds it is killed.
  for (int waited_ms = 0; waited_ms < 5000; waited_ms += 10) {
    // WNOHANG answers 0 while the server still runs, so this looks up to 500 times, 10 ms apart.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    usleep(10000);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

int XServer::run(const std::vector<std::string>& argv, std::string* output) const {
  int fds[2] = {-1, -1};
  if (output && pipe(fds) != 0) return -1;
  pid_t pid = spawn(argv, output ? fds[1] : -1);
  if (output) {
    // The read loop ends only when no write end is left open, so the parent's copy has to go
    // first.
    close(fds[1]);
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) output->append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
  }
  if (pid <= 0) return -1;
  int status = 0;
  // Waiting comes after the output is drained; a child that fills the pipe would otherwise block
  // and never exit. Death by a signal is reported as -1.
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool XServer::start_window_manager() {
  window_manager_ = spawn({"openbox", "--sm-disable"}, -1);
  if (window_manager_ <= 0) return false;
  // A manager that runs has put its check window on the root.
  return wait_until([&] {
    DisplayConnection c(display_);
    if (!c.display) return false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom check = XInternAtom(c.display, "_NET_SUPPORTING_WM_CHECK", False);
    // A missing property still returns Success, with a count of 0, so the count decides. One
    // 32-bit unit is asked for: a single window id.
    const bool found = XGetWindowProperty(c.display, DefaultRootWindow(c.display), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &after, &data) == Success &&
                       count == 1;
    if (data) XFree(data);
    return found;
  });
}

void XServer::set_resources(const std::string& text) const {
  DisplayConnection c(display_);
  if (!c.display) return;
  // Replaces the whole property, so text must hold every resource wanted, not only the changed
  // line.
  XChangeProperty(c.display, DefaultRootWindow(c.display), XInternAtom(c.display, "RESOURCE_MANAGER", False),
                  XA_STRING, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                  static_cast<int>(text.size()));
  // Waits until the server has handled the change, so a program started next sees it.
  XSync(c.display, False);
}

void XServer::request_close(unsigned long window) const {
  DisplayConnection c(display_);
  if (!c.display) return;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(c.display, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(c.display, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window.
  XSendEvent(c.display, window, False, NoEventMask, &e);
  XSync(c.display, False);
}

// Answers 0 when the read fails, which looks the same as a black pixel.
std::uint32_t XServer::pixel(int x, int y) const {
  auto pixels = ScreenReader(display_).read(x, y, 1, 1);
  return pixels.empty() ? 0 : pixels.front();
}

// The server copies the screen into memory shared with this process (MIT-SHM) when it can: a
// 884x532 window read through the socket took 12 ms on Xvfb, through shared memory under 1 ms.
struct ScreenReader::Shared {
  XShmSegmentInfo info{};
  XImage* image = nullptr;  // a header over the segment, for the size last read
  ~Shared() {
    if (image) XDestroyImage(image);  // frees the header only: the segment is not its own
    if (info.shmaddr) shmdt(info.shmaddr);
  }
};

namespace {

bool shared_memory_refused = false;
// Xlib's default handler would end the process on an error; this one only records it. Handlers
// receive no user data, hence the flag outside the class.
int note_refusal(Display*, XErrorEvent*) {
  shared_memory_refused = true;
  return 0;
}

// The image's pixels as 0xRRGGBB, row by row.
std::vector<std::uint32_t> pixels_of(XImage* image, int width, int height) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int row = 0; row < height; ++row) {
    std::uint32_t* out = pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
    if (image->bits_per_pixel == 32 && image->red_mask == 0xff0000 && image->byte_order == LSBFirst) {
      // Xvfb's 24-bit screens: each pixel already is 0x..RRGGBB in memory, copied a row at a time.
      std::memcpy(out, image->data + static_cast<std::ptrdiff_t>(row) * image->bytes_per_line,
                  static_cast<std::size_t>(width) * sizeof(std::uint32_t));
      // Clears the unused top byte, so equal colours compare equal.
      for (int column = 0; column < width; ++column) out[column] &= 0xffffff;
    } else {
      for (int column = 0; column < width; ++column) {
        out[column] = static_cast<std::uint32_t>(XGetPixel(image, column, row)) & 0xffffff;
      }
    }
  }
  return pixels;
}

}  // namespace

ScreenReader::ScreenReader(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
  if (!display_ || !XShmQueryExtension(display_)) return;
  auto shared = std::make_unique<Shared>();
  // Room for the full screen at four bytes a pixel, so one segment serves any rectangle read()
  // accepts: 1280 x 1024 x 4 is 5,242,880 bytes.
  const auto bytes = static_cast<std::size_t>(DisplayWidth(display_, DefaultScreen(display_))) *
                     static_cast<std::size_t>(DisplayHeight(display_, DefaultScreen(display_))) * 4;
  shared->info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (shared->info.shmid < 0) return;
  void* address = shmat(shared->info.shmid, nullptr, 0);
  // Marked for removal at once: it goes when the last process detaches, however this one ends.
  shmctl(shared->info.shmid, IPC_RMID, nullptr);
  if (address == reinterpret_cast<void*>(-1)) return;
  shared->info.shmaddr = static_cast<char*>(address);
  shared->info.readOnly = False;
  // A server on another machine refuses the segment; the socket then carries every read.
  shared_memory_refused = false;
  auto previous = XSetErrorHandler(note_refusal);
  XShmAttach(display_, &shared->info);
  // Errors arrive asynchronously; the refusal must be in before the old handler returns and the
  // flag is tested.
  XSync(display_, False);
  XSetErrorHandler(previous);
  if (!shared_memory_refused) shared_ = std::move(shared);
}

ScreenReader::~ScreenReader() {
  // The detach request needs both the segment's details and the open connection, so it precedes
  // releasing either.
  if (shared_) XShmDetach(display_, &shared_->info);
  shared_.reset();
  if (display_) XCloseDisplay(display_);
}

std::vector<std::uint32_t> ScreenReader::read(int x, int y, int width, int height) const {
  // A rectangle past the edge would raise an X error, fatal under the default handler. On a
  // 1280-wide screen, x 1200 with width 80 passes and width 81 does not.
  if (!display_ || width <= 0 || height <= 0 || x < 0 || y < 0 ||
      x + width > DisplayWidth(display_, DefaultScreen(display_)) ||
      y + height > DisplayHeight(display_, DefaultScreen(display_))) {
    return {};
  }
  if (shared_) {
    XImage*& image = shared_->image;
    // The header depends only on the size, so reading the same size at another position reuses it.
    if (!image || image->width != width || image->height != height) {
      if (image) XDestroyImage(image);
      image = XShmCreateImage(display_, DefaultVisual(display_, DefaultScreen(display_)),
                              static_cast<unsigned>(DefaultDepth(display_, DefaultScreen(display_))), ZPixmap,
                              shared_->info.shmaddr, &shared_->info, static_cast<unsigned>(width),
                              static_cast<unsigned>(height));
    }
    if (image && XShmGetImage(display_, DefaultRootWindow(display_), image, x, y, AllPlanes)) {
      // The pixels are copied out, because the next read overwrites the segment.
      return pixels_of(image, width, height);
    }
    return {};
  }
  XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return {};
  auto pixels = pixels_of(image, width, height);
  XDestroyImage(image);
  return pixels;
}

// Compares blue, green and red in turn, ignoring the top byte. With tolerance 3, 0x132030 matches
// 0x102030 but 0x142030 does not.
bool near_pixel(std::uint32_t pixel, std::uint32_t expected, int tolerance) {
  for (int shift : {0, 8, 16}) {
    int a = static_cast<int>((pixel >> shift) & 0xff), b = static_cast<int>((expected >> shift) & 0xff);
    if (std::abs(a - b) > tolerance) return false;
  }
  return true;
}

XServer::Capture XServer::capture(int x, int y, int width, int height) const {
  if (width <= 0 || height <= 0) return {};
  auto pixels = ScreenReader(display_).read(x, y, width, height);
  if (pixels.empty()) return {};
  return {width, height, std::move(pixels)};
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One last check catches a condition that came true during the final sleep, and means even a
  // zero deadline tests it once.
  return condition();
}

}  // namespace kivoui::windowing::testing
