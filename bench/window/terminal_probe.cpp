// Measures one terminal program as a user meets it, on a private Xvfb with Mesa's software OpenGL:
// launch to the first drawn prompt, a keystroke to the changed frame, and `cat` of a large file
// while the view follows the output. terminal_latency.sh runs it once per terminal and compares.
//
//   terminal_probe --home DIR [--starts N] [--keys N] [--cat FILE] [--deadline SECONDS] -- PROGRAM ARGS...
//
// PROGRAM runs with HOME=DIR, SHELL=/bin/bash and DIR as its working folder; the probe writes DIR's
// bash profile, whose prompt is a solid block of one colour that no text here is drawn in: that is
// how a drawn prompt is told from anything else in the frame. Figures go to standard output, one
// "name value" line each ("start_ms none" when no prompt was drawn in time); notes to standard
// error. Exit status 0 when every figure was measured, 2 when one could not be, 1 on bad usage.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "windowing/x_server.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using kivoui::windowing::testing::near_pixel;
using kivoui::windowing::testing::ScreenReader;
using kivoui::windowing::testing::XServer;

// The colours the probe looks for, as 256-colour indexes and as the pixels every terminal's
// standard palette gives them: 93 for the prompt, 45 for the mark printed after the `cat`. No
// theme's sixteen colours (the only ones in the generated text) come near either.
constexpr int prompt_index = 93, done_mark_index = 45;
constexpr std::uint32_t prompt_colour = 0x8700ff, done_mark_colour = 0x00d7ff;
// Antialiased glyph edges and software rounding stay within this of the colour.
constexpr int colour_tolerance = 8;
// A prompt is a dozen cells of the colour; a few stray pixels are not one.
constexpr int prompt_min_pixels = 200;
// A frame is settled once it has not changed for this long: longer than any terminal takes
// between the frames of one change, shorter than a cursor blink.
constexpr auto settle_time = 150ms;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Options {
  fs::path home;
  fs::path cat_file;
  int starts = 5;
  int keys = 200;
  std::chrono::seconds deadline{30};
  std::chrono::seconds cat_deadline{300};
  std::vector<std::string> program;
};

std::optional<Options> parse(int argc, char** argv) {
  Options o;
  int i = 1;
  for (; i < argc && std::string(argv[i]) != "--"; ++i) {
    std::string name = argv[i];
    if (i + 1 >= argc) return std::nullopt;
    std::string value = argv[++i];
    if (name == "--home") o.home = value;
    else if (name == "--cat") o.cat_file = value;
    else if (name == "--starts") o.starts = std::max(1, std::stoi(value));
    else if (name == "--keys") o.keys = std::max(0, std::stoi(value));
    else if (name == "--deadline") o.deadline = std::chrono::seconds(std::stoi(value));
    else if (name == "--cat-deadline") o.cat_deadline = std::chrono::seconds(std::stoi(value));
    else return std::nullopt;
  }
  for (++i; i < argc; ++i) o.program.emplace_back(argv[i]);
  if (o.home.empty() || o.program.empty()) return std::nullopt;
  return o;
}

// The login shell's profile, read by a login shell (~/.bash_profile) and an interactive one
// (~/.bashrc) alike, after the system's own files have set their prompt. It sets the prompt and
// nothing else, so that a terminal's own shell integration keeps its hooks.
void write_profile(const fs::path& home) {
  const auto colours = [](int index) {
    return "\\e[38;5;" + std::to_string(index) + ";48;5;" + std::to_string(index) + "m";
  };
  std::ofstream(home / ".bashrc") << "unset HISTFILE\n"
                                  << "PS1='\\[" << colours(prompt_index) << "\\]terminal-probe\\[\\e[0m\\] '\n"
                                  << "bench_done_mark=$'" << colours(done_mark_index) << "terminal-probe-done\\e[0m'\n";
  std::ofstream(home / ".bash_profile") << ". ~/.bashrc\n";
}

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// The program under test: its output goes to a log in its home, shown when it fails.
class Terminal {
 public:
  Terminal(const Options& o, const fs::path& log) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      if (!entry.starts_with("HOME=") && !entry.starts_with("SHELL=")) env_text.push_back(entry);
    }
    env_text.push_back("HOME=" + o.home.string());
    env_text.push_back("SHELL=/bin/bash");
    // The program starts in its home: a path relative to here must not be taken from there.
    std::vector<std::string> program = o.program;
    if (program[0].find('/') != std::string::npos) program[0] = fs::absolute(program[0]).string();
    std::vector<char*> args, envp;
    for (const auto& a : program) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, o.home.c_str());
    started = Clock::now();
    if (int error = ::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()); error != 0) {
      std::fprintf(stderr, "note: %s could not start: %s\n", args[0], std::strerror(error));
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Terminal() { stop(); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
    return pid_ > 0;
  }

  // As a session ends it: a stop signal, then a kill if it is still there after a while.
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const auto end = Clock::now() + 10s;
    while (running() && Clock::now() < end) std::this_thread::sleep_for(5ms);
    if (running()) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

  Clock::time_point started;

 private:
  pid_t pid_ = -1;
};

// The desktop side: the terminal's window, its frame and the keys typed into it.
class Desktop {
 public:
  explicit Desktop(const std::string& name) : display_(XOpenDisplay(name.c_str())), reader_(name) {}
  ~Desktop() {
    if (display_) XCloseDisplay(display_);
  }
  bool connected() const { return display_ && reader_.connected(); }

  // The visible top-level window on screen, its content area in screen coordinates. The server is
  // private and no window manager runs: it can only be the terminal's.
  std::optional<std::pair<Window, Rect>> window() const {
    Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return std::nullopt;
    std::optional<std::pair<Window, Rect>> found;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(display_, children[i], &a) || a.map_state != IsViewable || a.width < 64 ||
          a.height < 64) {
        continue;
      }
      int x = 0, y = 0;
      Window child = 0;
      XTranslateCoordinates(display_, children[i], root, 0, 0, &x, &y, &child);
      // Only what is on the screen can be read back.
      const int right = std::min(x + a.width, DisplayWidth(display_, DefaultScreen(display_)));
      const int bottom = std::min(y + a.height, DisplayHeight(display_, DefaultScreen(display_)));
      x = std::max(x, 0), y = std::max(y, 0);
      found = {{children[i], Rect{x, y, right - x, bottom - y}}};
    }
    if (children) XFree(children);
    return found;
  }

  std::vector<std::uint32_t> read(const Rect& r) const { return reader_.read(r.x, r.y, r.width, r.height); }

  // Keyboard focus and the pointer on the window, as a click into it would leave them.
  void focus(Window w, const Rect& r) const {
    XSetInputFocus(display_, w, RevertToPointerRoot, CurrentTime);
    XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, r.x + r.width / 2, r.y + r.height / 2);
    XSync(display_, False);
  }

  // Presses and releases the key of `keysym` through XTest, with Shift where the layout needs it.
  void key(KeySym keysym) const {
    KeyCode code = XKeysymToKeycode(display_, keysym);
    if (code == 0) return;
    const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != keysym;
    KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
    if (shifted) XTestFakeKeyEvent(display_, shift, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    if (shifted) XTestFakeKeyEvent(display_, shift, False, CurrentTime);
    XFlush(display_);
  }
  // Printable ASCII: its keysyms are the characters themselves.
  void type(const std::string& text) const {
    for (char c : text) {
      key(static_cast<KeySym>(static_cast<unsigned char>(c)));
      XSync(display_, False);
    }
  }

 private:
  Display* display_;
  ScreenReader reader_;
};

// Where the pixels of `colour` lie in a frame of `area`, when there are enough of them for a prompt.
std::optional<Rect> find_colour(const std::vector<std::uint32_t>& frame, const Rect& area, std::uint32_t colour) {
  int count = 0, left = area.width, top = area.height, right = -1, bottom = -1;
  for (int y = 0; y < area.height; ++y) {
    for (int x = 0; x < area.width; ++x) {
      if (!near_pixel(frame[static_cast<std::size_t>(y) * static_cast<std::size_t>(area.width) + static_cast<std::size_t>(x)],
                      colour, colour_tolerance)) {
        continue;
      }
      ++count;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  if (count < prompt_min_pixels) return std::nullopt;
  return Rect{area.x + left, area.y + top, right - left + 1, bottom - top + 1};
}

// Reads `area` until it has stayed the same for the settle time; answers the settled frame, or
// nothing when it kept changing until the deadline.
std::optional<std::vector<std::uint32_t>> settled(const Desktop& desktop, const Rect& area, Clock::duration deadline) {
  const auto end = Clock::now() + deadline;
  auto frame = desktop.read(area);
  auto same_since = Clock::now();
  while (Clock::now() < end) {
    std::this_thread::sleep_for(5ms);
    auto next = desktop.read(area);
    if (next != frame) {
      frame = std::move(next);
      same_since = Clock::now();
    } else if (Clock::now() - same_since >= settle_time) {
      return frame;
    }
  }
  return std::nullopt;
}

struct Prompt {
  Window window;
  Rect area;    // the window's content
  Rect prompt;  // the drawn prompt within it
  double ms;    // from launch
};

// Launch to the first frame that shows the prompt.
std::optional<Prompt> wait_for_prompt(const Desktop& desktop, Terminal& terminal, std::chrono::seconds deadline) {
  const auto end = terminal.started + deadline;
  while (Clock::now() < end && terminal.running()) {
    if (auto w = desktop.window()) {
      auto frame = desktop.read(w->second);
      if (auto prompt = find_colour(frame, w->second, prompt_colour)) {
        return Prompt{w->first, w->second, *prompt, ms_since(terminal.started)};
      }
    }
    // A read of a whole window takes the server a millisecond or two it cannot spend drawing.
    std::this_thread::sleep_for(2ms);
  }
  return std::nullopt;
}

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  if (fraction == 0.5 && values.size() % 2 == 0) return (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
  // Nearest rank.
  auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

// Keystrokes alternate between a letter and Backspace, so that the line never grows; each is
// timed from the XTest event to the first frame that differs from the one before it, read over
// the whole window: a terminal may show the typed text away from the prompt (Kivo's input lies
// under the blocks).
int measure_keys(const Desktop& desktop, const Prompt& p, int keys) {
  desktop.focus(p.window, p.area);
  const Rect band = p.area;
  std::vector<double> latencies;
  int missed = 0, consecutive_misses = 0;
  for (int i = 0; i < keys; ++i) {
    auto before = settled(desktop, band, 5s);
    if (!before) {
      std::fprintf(stderr, "note: the window never settled (a blinking cursor?)\n");
      break;
    }
    const auto sent = Clock::now();
    desktop.key(i % 2 == 0 ? XK_x : XK_BackSpace);
    bool changed = false;
    while (!changed && Clock::now() - sent < 2s) {
      changed = desktop.read(band) != *before;
      // Leaves the server a gap for the terminal's own requests; still well under a frame.
      if (!changed) std::this_thread::sleep_for(200us);
    }
    if (changed) {
      latencies.push_back(ms_since(sent));
      consecutive_misses = 0;
    } else {
      ++missed;
      if (++consecutive_misses == 5) {
        std::fprintf(stderr, "note: five keys in a row changed nothing in the window; stopped typing\n");
        break;
      }
    }
  }
  if (latencies.empty()) {
    std::printf("key_median_ms none\nkey_p99_ms none\n");
    return 2;
  }
  std::printf("key_median_ms %.2f\nkey_p99_ms %.2f\nkey_samples %zu\nkey_missed %d\n", percentile(latencies, 0.5),
              percentile(latencies, 0.99), latencies.size(), missed);
  return missed == 0 ? 0 : 2;
}

// Return to a mark of its own colour printed after the file, where the output ends: a terminal
// that shows the shell's prompt apart from the output (Kivo's input) is timed as one that does
// not. The finished command also leaves a file behind, so that the frame is read only once the
// shell is done: reading it while the output streams would take the server from drawing it.
int measure_cat(const Desktop& desktop, const Prompt& p, const fs::path& file, const fs::path& done,
                std::chrono::seconds deadline) {
  fs::remove(done);
  desktop.focus(p.window, p.area);
  desktop.type("cat " + file.string() + "; echo \"$bench_done_mark\"; : >" + done.string());
  settled(desktop, p.area, 10s);
  const auto sent = Clock::now();
  desktop.key(XK_Return);
  const auto end = sent + deadline;
  while (!fs::exists(done) && Clock::now() < end) std::this_thread::sleep_for(1ms);
  double shell_s = ms_since(sent) / 1000;
  std::optional<Rect> drawn;
  while (!drawn && Clock::now() < end) {
    if (auto w = desktop.window()) drawn = find_colour(desktop.read(w->second), w->second, done_mark_colour);
    if (!drawn) std::this_thread::sleep_for(2ms);
  }
  fs::remove(done);
  if (!drawn) {
    std::fprintf(stderr, "note: no mark drawn after the cat within %llds%s\n", static_cast<long long>(deadline.count()),
                 shell_s * 1000 < std::chrono::duration<double, std::milli>(deadline).count() ? " (the shell had finished)" : "");
    std::printf("cat_mb_s none\n");
    return 2;
  }
  const double seconds = ms_since(sent) / 1000;
  const double mb = static_cast<double>(fs::file_size(file)) / 1e6;
  std::printf("cat_s %.3f\ncat_shell_s %.3f\ncat_mb_s %.2f\n", seconds, shell_s, mb / seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  auto options = parse(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: %s --home DIR [--starts N] [--keys N] [--cat FILE] [--deadline S] [--cat-deadline S] -- "
                 "PROGRAM ARGS...\n",
                 argv[0]);
    return 1;
  }
  // Whatever the terminal leaves running is reparented here and reaped with it.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  auto server = XServer::start();
  if (!server) {
    std::fprintf(stderr, "note: Xvfb could not start\n");
    return 1;
  }
  // Windows come and go between a look at the tree and a look at one of them (a toolkit's probe
  // window at start-up): such a request fails, and the window is simply not there.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Desktop desktop(server->display());
  if (!desktop.connected()) {
    std::fprintf(stderr, "note: no connection to %s\n", server->display().c_str());
    return 1;
  }
  fs::create_directories(options->home);
  write_profile(options->home);
  const fs::path log = options->home / "terminal.log";

  int status = 0;
  std::vector<double> starts;
  std::optional<Prompt> last;
  std::unique_ptr<Terminal> terminal;
  for (int i = 0; i < options->starts; ++i) {
    if (terminal) {
      terminal.reset();
      // The next start must not find the last one's window.
      const auto end = Clock::now() + 10s;
      while (desktop.window() && Clock::now() < end) std::this_thread::sleep_for(5ms);
    }
    terminal = std::make_unique<Terminal>(*options, log);
    last = wait_for_prompt(desktop, *terminal, options->deadline);
    if (!last) break;
    starts.push_back(last->ms);
  }
  if (!last) {
    std::fprintf(stderr, "note: no prompt drawn within %llds%s; its output is in %s\n",
                 static_cast<long long>(options->deadline.count()), terminal->running() ? "" : " (it exited)",
                 log.c_str());
    std::printf("start_ms none\n");
    return 2;
  }
  std::printf("start_ms %.1f\nstart_min_ms %.1f\nstart_runs %zu\n", percentile(starts, 0.5),
              *std::min_element(starts.begin(), starts.end()), starts.size());
  std::fflush(stdout);
  if (options->keys > 0) status = std::max(status, measure_keys(desktop, *last, options->keys));
  std::fflush(stdout);
  if (!options->cat_file.empty()) status = std::max(status, measure_cat(desktop, *last, options->cat_file, options->home / "cat.done", options->cat_deadline));
  terminal.reset();
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  return status;
}
