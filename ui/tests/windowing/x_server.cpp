#include "windowing/x_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

extern char** environ;

namespace kivoui::windowing::testing {

namespace {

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
  server->pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten",
                        "tcp", "-noreset"},
                       -1);
  close(fds[1]);
  if (server->pid_ <= 0) {
    close(fds[0]);
    return nullptr;
  }
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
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
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

int XServer::run(const std::vector<std::string>& argv, std::string* output) const {
  int fds[2] = {-1, -1};
  if (output && pipe(fds) != 0) return -1;
  pid_t pid = spawn(argv, output ? fds[1] : -1);
  if (output) {
    close(fds[1]);
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) output->append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
  }
  if (pid <= 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void XServer::set_resources(const std::string& text) const {
  DisplayConnection c(display_);
  if (!c.display) return;
  XChangeProperty(c.display, DefaultRootWindow(c.display), XInternAtom(c.display, "RESOURCE_MANAGER", False),
                  XA_STRING, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                  static_cast<int>(text.size()));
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
  XSendEvent(c.display, window, False, NoEventMask, &e);
  XSync(c.display, False);
}

std::uint32_t XServer::pixel(int x, int y) const {
  DisplayConnection c(display_);
  if (!c.display) return 0;
  XImage* image = XGetImage(c.display, DefaultRootWindow(c.display), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0;
  auto value = static_cast<std::uint32_t>(XGetPixel(image, 0, 0)) & 0xffffff;
  XDestroyImage(image);
  return value;
}

std::vector<std::uint8_t> XServer::capture(int x, int y, int width, int height) const {
  DisplayConnection c(display_);
  if (!c.display) return {};
  XImage* image = XGetImage(c.display, DefaultRootWindow(c.display), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return {};
  std::vector<std::uint8_t> rgb;
  rgb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      const auto p = static_cast<std::uint32_t>(XGetPixel(image, col, row));
      rgb.push_back(static_cast<std::uint8_t>(p >> 16));
      rgb.push_back(static_cast<std::uint8_t>(p >> 8));
      rgb.push_back(static_cast<std::uint8_t>(p));
    }
  }
  XDestroyImage(image);
  return rgb;
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

}  // namespace kivoui::windowing::testing
