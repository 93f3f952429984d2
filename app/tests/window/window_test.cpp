// The real executable under a private Xvfb with Mesa's software OpenGL, seen and ended as a user
// would: its window appears, its frame is read back from the screen, and closing the window or a
// stop signal ends the process cleanly with nothing of it left running.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "support/kivo_process.h"
#include "support/process_command_line.h"
#include "support/loopback.h"
#include "util/windows_util.h"
#include "windowing/x_server.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kivoui::windowing::testing::near_pixel;
using kivoui::windowing::testing::wait_until;
using kivoui::windowing::testing::XServer;

constexpr auto deadline = test_support::window_deadline;

using test_support::dracula_background;

using Kivo = test_support::KivoProcess;

struct WindowTest : testing::Test {
  std::unique_ptr<XServer> server;
  fs::path home;

  void SetUp() override {
    // Whatever the executable starts and leaves behind comes back to this process.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    server = XServer::start();
    if (!server) GTEST_SKIP() << "Xvfb could not start";
    home = fs::temp_directory_path() / ("kw-" + std::to_string(::getpid()));
    test_support::prepare_window_test_home(home);
  }
  void TearDown() override {
    if (!home.empty()) fs::remove_all(home);
  }

  // `integration`: the test driver's mode (no fixed-port server, an in-memory clipboard); without
  // it Kivo uses the desktop's clipboard like any program.
  Kivo start(std::vector<std::string> extra_environment = {}, bool integration = true) {
    const char* executable = std::getenv("KIVO_EXECUTABLE");
    EXPECT_NE(executable, nullptr);
    std::vector<std::string> environment = test_support::window_test_environment(home, server->display(), "debug");
    // Every graphics fallback already applied.
    environment.push_back("DRI_PRIME=1");
    // Test-driver mode: no fixed-port server beside it, nothing opened on the desktop.
    if (integration) environment.push_back("KIVO_INTEGRATION=1");
    for (auto& entry : extra_environment) environment.push_back(std::move(entry));
    return Kivo(executable, std::move(environment));
  }

  // The visible window of the process, once it is on screen (its title is its active tab's).
  // A helper's error (the install-detection server finding its port taken) is not the app's:
  // only the app's end stops the wait.
  std::optional<unsigned long> wait_for_window(Kivo& kivo) {
    std::optional<unsigned long> window;
    wait_until(
        [&] {
          std::string found;
          server->run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(kivo.pid)}, &found);
          if (found.empty()) return kivo.ended();
          window = std::stoul(found);
          return true;
        },
        deadline);
    return window;
  }

  struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
  };
  Geometry geometry(unsigned long window) const {
    std::string out;
    server->run({"xdotool", "getwindowgeometry", "--shell", std::to_string(window)}, &out);
    Geometry g;
    std::sscanf(out.c_str(), "WINDOW=%*d\nX=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &g.x, &g.y, &g.width, &g.height);
    return g;
  }

  // The processes this test still has besides its X server; zombies are reaped on the way.
  std::vector<std::string> children_left() const {
    while (true) {
      int status = 0;
      pid_t reaped = ::waitpid(-1, &status, WNOHANG);
      if (reaped <= 0) break;
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      auto close = line.rfind(')');
      if (close == std::string::npos) continue;
      std::string command = line.substr(line.find('(') + 1, close - line.find('(') - 1);
      int parent = 0;
      char state = 0;
      if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2) continue;
      if (parent == ::getpid() && command != "Xvfb") left.push_back(entry.path().filename().string() + " " + command);
    }
    return left;
  }

  void expect_nothing_left() const {
    std::vector<std::string> left;
    EXPECT_TRUE(wait_until(
        [&] {
          left = children_left();
          return left.empty();
        },
        deadline))
        << "still running: " << testing::PrintToString(left);
  }
};

TEST_F(WindowTest, TheWindowShowsItsThemeAndClosingItEndsTheProcess) {
  auto kivo = start();
  auto window = wait_for_window(kivo);
  ASSERT_TRUE(window) << kivo.recent_output();

  // The window is shown only after its first frame: what appears is a drawn frame.
  Geometry g = geometry(*window);
  ASSERT_GT(g.width, 100) << kivo.recent_output();
  ASSERT_GT(g.height, 100) << kivo.recent_output();
  EXPECT_TRUE(wait_until([&] { return near_pixel(server->pixel(g.x + g.width / 2, g.y + g.height / 2), dracula_background); },
                         deadline))
      << std::hex << server->pixel(g.x + g.width / 2, g.y + g.height / 2) << "\n" << kivo.recent_output();
  // The left end of the top row holds the first tab.
  const std::pair<int, int> corners[] = {{4, 40}, {g.width - 5, 4}, {4, g.height - 5}, {g.width - 5, g.height - 5}};
  for (auto [x, y] : corners) {
    EXPECT_TRUE(near_pixel(server->pixel(g.x + x, g.y + y), dracula_background))
        << x << "," << y << ": " << std::hex << server->pixel(g.x + x, g.y + y);
  }
  EXPECT_TRUE(wait_until([&] { return kivo.logged("FIRST_FRAME_DRAWN="); }, deadline)) << kivo.recent_output();

  // Closing the window as a window manager's close button does.
  server->request_close(*window);
  EXPECT_EQ(kivo.wait_exit(), 0) << kivo.recent_output();
  EXPECT_TRUE(kivo.logged("No windows left, terminating app")) << kivo.recent_output();
  EXPECT_TRUE(kivo.logged("Tearing down app services...")) << kivo.recent_output();
  expect_nothing_left();
  std::string remaining;
  server->run({"xdotool", "search", "--pid", std::to_string(kivo.pid)}, &remaining);
  EXPECT_EQ(remaining, "");
}

TEST_F(WindowTest, AStopSignalEndsTheProcessThroughItsTeardown) {
  for (int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number == SIGTERM ? "SIGTERM" : "SIGINT");
    auto kivo = start();
    ASSERT_TRUE(wait_for_window(kivo)) << kivo.recent_output();
    ASSERT_GT(kivo.pid, 0);
    ::kill(kivo.pid, signal_number);
    EXPECT_EQ(kivo.wait_exit(), 0) << kivo.recent_output();
    EXPECT_TRUE(kivo.logged(signal_number == SIGTERM ? "Received SIGTERM; terminating" : "Received SIGINT; terminating"))
        << kivo.recent_output();
    EXPECT_TRUE(kivo.logged("Tearing down app services...")) << kivo.recent_output();
    expect_nothing_left();
  }
}

// ---- A user at the terminal ---------------------------------------------------------------------

constexpr std::uint32_t dracula_red = 0xff5555;

// Rows of the window that hold something besides the theme's background, top to bottom; only
// the columns left of `right` count when it is given.
std::vector<int> drawn_rows(const XServer::Capture& frame, int right = -1) {
  std::vector<int> rows;
  const int width = right < 0 ? frame.width : std::min(right, frame.width);
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (!near_pixel(frame.at(x, y), dracula_background)) {
        rows.push_back(y);
        break;
      }
    }
  }
  return rows;
}

// Pixels of the window that are not the theme's background.
std::size_t drawn_pixels(const XServer::Capture& frame) {
  return static_cast<std::size_t>(std::count_if(frame.pixels.begin(), frame.pixels.end(),
                                                 [](std::uint32_t p) { return !near_pixel(p, dracula_background); }));
}

// The box around the pixels where two frames differ, as "x0,y0-x1,y1".
std::string differing_box(const XServer::Capture& a, const XServer::Capture& b) {
  int x0 = a.width, y0 = a.height, x1 = -1, y1 = -1;
  for (int y = 0; y < std::min(a.height, b.height); ++y) {
    for (int x = 0; x < std::min(a.width, b.width); ++x) {
      if (a.at(x, y) == b.at(x, y)) continue;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  }
  return std::to_string(x0) + "," + std::to_string(y0) + "-" + std::to_string(x1) + "," + std::to_string(y1);
}

// Pixels of the failed-block bar along the window's left edge.
int failure_bar_pixels(const XServer::Capture& frame) {
  int n = 0;
  for (int y = 0; y < frame.height; ++y) n += near_pixel(frame.at(1, y), dracula_red);
  return n;
}

// The rows of text inside the failed block (the one whose bar runs down the left edge), as runs of
// rows (first, last) from the top: whatever differs from the block's tint beside its bar.
std::vector<std::pair<int, int>> failed_block_text_rows(const XServer::Capture& frame) {
  std::vector<std::pair<int, int>> runs;
  for (int y = 0; y < frame.height; ++y) {
    if (!near_pixel(frame.at(1, y), dracula_red)) continue;
    const std::uint32_t tint = frame.at(8, y);
    bool text = false;
    for (int x = 12; x < frame.width - 12 && !text; ++x) text = !near_pixel(frame.at(x, y), tint, 24);
    if (!text) continue;
    if (!runs.empty() && runs.back().second == y - 1) {
      runs.back().second = y;
    } else {
      runs.emplace_back(y, y);
    }
  }
  return runs;
}

// The block headers the window logged, oldest first: their prompt and duration label.
std::vector<std::string> logged_block_headers(const std::string& log) {
  std::vector<std::string> headers;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    const auto at = line.find("Block header: ");
    if (at != std::string::npos) headers.push_back(line.substr(at + 14));
  }
  return headers;
}

// A duration label ends the text: " (0.012s)", " (1m 5.25s)".
bool ends_with_duration(const std::string& text) {
  static const std::regex label(R"( \((\d+h )?(\d+m )?\d+(\.\d+)?s\)$)");
  return std::regex_search(text, label);
}

// How long the descendant of `ancestor` running `command` (arguments joined by blanks) has run,
// in seconds; none while there is no such process.
std::optional<double> process_age(pid_t ancestor, const std::string& command) {
  const auto parent_of = [](const std::string& pid) -> std::pair<int, unsigned long long> {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) return {0, 0};
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    int parent = 0;
    unsigned long long start = 0;
    for (int i = 0; fields >> field; ++i) {
      if (i == 1) parent = std::stoi(field);
      if (i == 19) start = std::stoull(field);
    }
    return {parent, start};
  };
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process may end while it is read (the prompt's chip commands are short-lived children).
    std::string args = test_support::process_command_line(pid);
    std::replace(args.begin(), args.end(), '\0', ' ');
    if (args != command + " ") continue;
    auto [parent, start] = parent_of(pid);
    for (int depth = 0; parent > 1 && parent != ancestor && depth < 16; ++depth) parent = parent_of(std::to_string(parent)).first;
    if (parent != ancestor) continue;
    std::ifstream uptime("/proc/uptime");
    double up = 0;
    uptime >> up;
    return up - static_cast<double>(start) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }
  return std::nullopt;
}

class TerminalWindow : public WindowTest, public testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped()) return;
    shell = ::kivo::util::find_executable(GetParam());
    if (!shell) GTEST_SKIP() << GetParam() << " is not installed";
    for (const char* tool : {"xdotool"}) {
      if (!::kivo::util::find_executable(tool)) GTEST_SKIP() << tool << " is not installed";
    }
  }

  XServer::Capture frame() const { return server->capture(g.x, g.y, g.width, g.height); }
  void xdotool(std::vector<std::string> args) const {
    args.insert(args.begin(), "xdotool");
    EXPECT_EQ(server->run(args), 0);
  }
  // The first line a command wrote to `name` in the test's home, once it is there.
  std::string first_line_of(const std::string& name, const Kivo& kivo) const {
    std::string text;
    EXPECT_TRUE(wait_until(
        [&] {
          std::ifstream in(home / name);
          return static_cast<bool>(std::getline(in, text));
        },
        deadline))
        << kivo.recent_output();
    return text;
  }
  // A visible window of the process other than `known`, once there is one.
  std::optional<unsigned long> wait_for_other_window(Kivo& kivo, unsigned long known) const {
    std::optional<unsigned long> other;
    wait_until(
        [&] {
          std::string found;
          server->run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(kivo.pid)}, &found);
          std::istringstream lines(found);
          for (unsigned long id = 0; lines >> id;) {
            if (id != known) other = id;
          }
          return other.has_value();
        },
        deadline);
    return other;
  }
  // Asks the window to close, as its close button does, and waits until it is gone.
  bool close_window(const Kivo& kivo, unsigned long window) const {
    server->request_close(window);
    return wait_until(
        [&] {
          std::string all;
          server->run({"xdotool", "search", "--pid", std::to_string(kivo.pid)}, &all);
          return all.find(std::to_string(window)) == std::string::npos;
        },
        deadline);
  }
  // Waits for the window, takes its place on the screen and gives it the keyboard focus.
  std::optional<unsigned long> focus_window(Kivo& kivo) {
    auto window = wait_for_window(kivo);
    if (!window) return std::nullopt;
    g = geometry(*window);
    xdotool({"windowfocus", "--sync", std::to_string(*window)});
    return window;
  }
  // Types `exit` at the prompt, as a user leaves, and waits for Kivo's exit status.
  std::optional<int> exit_shell(Kivo& kivo) const {
    type("exit");
    key("Return");
    return kivo.wait_exit();
  }
  // Types as a user does, key by key, into the focused window.
  void type(const std::string& text) const { xdotool({"type", "--delay", "5", text}); }
  void key(const std::string& key) const { xdotool({"key", key}); }
  // Waits until the frame changed from `before` and stays unchanged for a tenth of a second: on a
  // loaded machine two reads in a row can both come between two frames of the same change (the
  // typed text drawn half).
  XServer::Capture settled_after(const XServer::Capture& before) const {
    XServer::Capture now = before;
    EXPECT_TRUE(wait_until(
        [&] {
          XServer::Capture next = frame();
          const bool settled = next.pixels != before.pixels && next.pixels == now.pixels;
          now = std::move(next);
          if (!settled && now.pixels != before.pixels) std::this_thread::sleep_for(std::chrono::milliseconds(100));
          return settled;
        },
        deadline));
    return now;
  }

  std::optional<fs::path> shell;
  Geometry g;
};

// Typed at full speed, keys right behind an Enter all go to the command it ran, in order: the
// line they make runs whole after it, and a Ctrl-C right behind it interrupts it.
TEST_P(TerminalWindow, KeysTypedRightBehindEnterAllReachTheCommandItRan) {
  auto kivo = start({"KIVO_SHELL_PATH=" + shell->string(), "SHELL=" + shell->string()});
  ASSERT_TRUE(focus_window(kivo)) << kivo.recent_output();
  type("echo ready > \"$HOME/ready\"");
  key("Return");
  ASSERT_TRUE(wait_until([&] { return fs::exists(home / "ready"); }, deadline)) << kivo.recent_output();
  xdotool({"type", "--delay", "0", "sleep 0.2"});
  key("Return");
  xdotool({"type", "--delay", "0", "echo whole > \"$HOME/line\""});
  key("Return");
  EXPECT_EQ(first_line_of("line", kivo), "whole");
  xdotool({"type", "--delay", "0", "sleep 30"});
  key("Return");
  key("ctrl+c");
  type("echo after > \"$HOME/after\"");
  key("Return");
  // Behind an uninterrupted sleep the line would wait half a minute.
  EXPECT_TRUE(wait_until([&] { return fs::exists(home / "after"); }, std::chrono::milliseconds(10s)))
      << kivo.recent_output();
  EXPECT_FALSE(process_age(kivo.pid, "sleep 30").has_value());
}

TEST_P(TerminalWindow, AUserRunsCommandsAndExitsTheShell) {
  auto kivo = start({"KIVO_SHELL_PATH=" + shell->string(), "SHELL=" + shell->string()});
  auto window = focus_window(kivo);
  ASSERT_TRUE(window) << kivo.recent_output();

  // The prompt and the input's cursor are drawn.
  XServer::Capture shown = frame();
  ASSERT_TRUE(wait_until(
      [&] {
        shown = frame();
        return drawn_rows(shown).size() > 10;
      },
      deadline))
      << kivo.recent_output();
  shown = settled_after(XServer::Capture{});

  // Typed text shows in the input before anything runs.
  type("echo hello | tee \"$HOME/echoed\"");
  const XServer::Capture typed = settled_after(shown);
  EXPECT_GT(drawn_pixels(typed), drawn_pixels(shown));
  EXPECT_FALSE(fs::exists(home / "echoed"));

  // Return runs it: its block shows the command and its output, and the shell got exactly the text.
  key("Return");
  ASSERT_TRUE(wait_until([&] { return fs::exists(home / "echoed") && fs::file_size(home / "echoed") == 6; }, deadline))
      << kivo.recent_output();
  std::ifstream echoed(home / "echoed");
  std::string line;
  std::getline(echoed, line);
  EXPECT_EQ(line, "hello");
  const XServer::Capture ran = settled_after(typed);
  EXPECT_EQ(failure_bar_pixels(ran), 0);
  // Its header shows the prompt's directory (the home, as "~") and how long the command ran.
  EXPECT_TRUE(wait_until([&] { return !logged_block_headers(kivo.output()).empty(); }, deadline)) << kivo.recent_output();
  if (const auto headers = logged_block_headers(kivo.output()); !headers.empty()) {
    EXPECT_NE(headers.front().find('~'), std::string::npos) << headers.front();
    EXPECT_TRUE(ends_with_duration(headers.front())) << headers.front();
  }

  // The caret moves before Return: Home, then Right past "echo a", and the letter lands there.
  type("echo ac > \"$HOME/caret\"");
  key("Home");
  for (int i = 0; i < 6; ++i) key("Right");
  type("b");
  key("Return");
  EXPECT_EQ(first_line_of("caret", kivo), "abc");
  // Up recalls that command; End and one more character send it to another file.
  key("Up");
  key("End");
  type("2");
  key("Return");
  EXPECT_EQ(first_line_of("caret2", kivo), "abc");
  // A line ending in a backslash continues on the next; the whole command runs once.
  type("echo a \\");
  key("Return");
  type("b > \"$HOME/continued\"");
  key("Return");
  EXPECT_EQ(first_line_of("continued", kivo), "a b");
  // Tab completes a path: `/us` becomes `/usr/`, with no space after the directory.
  type("cd /us");
  // The completion is looked up off the UI thread, and text typed before it lands drops it: wait
  // for a frame unlike both looks of the blinking caret.
  const XServer::Capture caret_shown = settled_after(ran);
  const XServer::Capture caret_hidden = settled_after(caret_shown);
  key("Tab");
  EXPECT_TRUE(wait_until(
      [&] {
        const XServer::Capture now = frame();
        return now.pixels != caret_shown.pixels && now.pixels != caret_hidden.pixels;
      },
      deadline));
  type("&& pwd > \"$HOME/tabbed\"");
  key("Return");
  EXPECT_EQ(first_line_of("tabbed", kivo), "/usr");
  // 300 characters sent with no delay between them all arrive, in order.
  std::string burst;
  for (int i = 0; burst.size() < 270; ++i) burst += "w" + std::to_string(i) + "-";
  xdotool({"type", "--delay", "0", "echo " + burst + " > \"$HOME/burst\""});
  key("Return");
  EXPECT_EQ(first_line_of("burst", kivo), burst);

  // A failed command gets the failure bar, and its header: the prompt on a row of its own above
  // the command, the block grown by that row, and the duration label after the command.
  const std::size_t headers_before = logged_block_headers(kivo.output()).size();
  type("false");
  key("Return");
  EXPECT_TRUE(wait_until([&] { return failure_bar_pixels(frame()) > 5; }, deadline)) << kivo.recent_output();
  EXPECT_TRUE(wait_until([&] { return logged_block_headers(kivo.output()).size() > headers_before; }, deadline))
      << kivo.recent_output();
  if (const auto headers = logged_block_headers(kivo.output()); headers.size() > headers_before) {
    // The directory it ran in: the completed `cd /usr` above.
    EXPECT_NE(headers.back().find("/usr"), std::string::npos) << headers.back();
    EXPECT_TRUE(ends_with_duration(headers.back())) << headers.back();
  }
  std::vector<std::pair<int, int>> failed_rows;
  EXPECT_TRUE(wait_until(
      [&] {
        failed_rows = failed_block_text_rows(frame());
        return failed_rows.size() >= 2;
      },
      deadline))
      << "text rows in the failed block: " << testing::PrintToString(failed_rows);
  if (failed_rows.size() >= 2) {
    // The header's text ends above the command's, with the block's tint between them.
    EXPECT_LT(failed_rows[0].second + 1, failed_rows[1].first) << testing::PrintToString(failed_rows);
  }

  // Ctrl+C interrupts a running program; the next command runs at once.
  type("sleep 100");
  key("Return");
  // The keys belong to a program once it has run a moment.
  ASSERT_TRUE(wait_until([&] { return process_age(kivo.pid, "sleep 100").value_or(0) > 0.5; }, deadline))
      << kivo.recent_output();
  key("ctrl+c");
  type("touch \"$HOME/after-interrupt\"");
  key("Return");
  EXPECT_TRUE(wait_until([&] { return fs::exists(home / "after-interrupt"); }, deadline)) << kivo.recent_output();
  // The window resizes and the shell learns its new size.
  const auto stty_size = [&](const std::string& name) {
    type("stty size > \"$HOME/" + name + "\"");
    key("Return");
    std::pair<int, int> size{0, 0};
    EXPECT_TRUE(wait_until(
        [&] {
          std::ifstream in(home / name);
          return static_cast<bool>(in >> size.first >> size.second);
        },
        deadline))
        << kivo.recent_output();
    return size;
  };
  const auto [rows, columns] = stty_size("size-before");
  xdotool({"windowsize", std::to_string(*window), std::to_string(g.width - 240), std::to_string(g.height - 160)});
  EXPECT_TRUE(wait_until([&] { return geometry(*window).width == g.width - 240; }, deadline));
  g = geometry(*window);
  settled_after(XServer::Capture{});
  const auto [fewer_rows, fewer_columns] = stty_size("size-after");
  EXPECT_LT(fewer_rows, rows);
  EXPECT_LT(fewer_columns, columns);

  // Text dragged over with the mouse is copied and pasted into the input. (The test driver's
  // clipboard is the program's own, so the round trip stays inside it.) The drag starts below the
  // sticky command header, where a press would scroll back to its block's top instead.
  const int drag_top = 110, drag_bottom = g.height / 4 + 60;
  // The highlight is looked for in the dragged rows only: the tab's title and the prompt line
  // may change meanwhile, and a frame showing only that is not the selection's.
  const auto dragged_pixels = [&](const XServer::Capture& f) {
    std::size_t n = 0;
    for (int y = drag_top; y <= drag_bottom && y < f.height; ++y)
      for (int x = 0; x < f.width; ++x) n += !near_pixel(f.at(x, y), dracula_background);
    return n;
  };
  const XServer::Capture before_copy = settled_after(XServer::Capture{});
  xdotool({"mousemove", std::to_string(g.x + 8), std::to_string(g.y + drag_top), "mousedown", "1", "mousemove",
           std::to_string(g.x + g.width / 2), std::to_string(g.y + drag_bottom), "mouseup", "1"});
  EXPECT_TRUE(wait_until([&] { return dragged_pixels(frame()) > dragged_pixels(before_copy); }, deadline))
      << kivo.recent_output();
  const XServer::Capture selected = settled_after(before_copy);
  key("ctrl+shift+c");
  const XServer::Capture copied = settled_after(selected);
  key("ctrl+shift+v");
  const XServer::Capture pasted = settled_after(copied);
  // The pasted lines fill the input at the window's bottom; above it the list may move up.
  const auto input_pixels = [](const XServer::Capture& f) {
    std::size_t n = 0;
    for (int y = f.height - 36; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x) n += !near_pixel(f.at(x, y), dracula_background);
    return n;
  };
  EXPECT_GT(input_pixels(pasted), input_pixels(copied));
  // Ctrl+C at the prompt throws the pasted text away.
  key("ctrl+c");
  settled_after(pasted);

  // A running program hears Control combinations the command editor would take at the prompt
  // (tmux's Ctrl+B, a REPL's Ctrl+A and Ctrl+E).
  type("head -c 4 > \"$HOME/control-keys\"");
  key("Return");
  ASSERT_TRUE(wait_until([&] { return process_age(kivo.pid, "head -c 4").value_or(0) > 0.5; }, deadline))
      << kivo.recent_output();
  for (const char* combination : {"ctrl+b", "ctrl+a", "ctrl+e"}) key(combination);
  key("Return");
  std::string control_keys;
  EXPECT_TRUE(wait_until(
      [&] {
        std::ifstream in(home / "control-keys", std::ios::binary);
        control_keys.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return control_keys.size() == 4;
      },
      deadline))
      << kivo.recent_output();
  EXPECT_EQ(control_keys, "\x02\x01\x05\n");

  // A split pane and a second tab open with their keys; `exit` closes each again.
  for (const char* open : {"ctrl+shift+d", "ctrl+shift+t"}) {
    SCOPED_TRACE(open);
    const XServer::Capture one = settled_after(XServer::Capture{});
    key(open);
    settled_after(one);
    type("exit");
    key("Return");
    // The pane or tab closes and the window shows what it showed before.
    XServer::Capture last;
    EXPECT_TRUE(wait_until(
        [&] {
          last = frame();
          return last.pixels == one.pixels;
        },
        deadline))
        << "differs in " << differing_box(one, last);
    EXPECT_EQ(kivo.wait_exit_for(std::chrono::milliseconds(0)), std::nullopt) << kivo.recent_output();
  }

  // `exit` in the last pane closes the window and ends the process, leaving no child behind.
  EXPECT_EQ(exit_shell(kivo), 0) << kivo.recent_output();
  expect_nothing_left();
}

TEST_P(TerminalWindow, AnEarlierCommandShowsAsGhostTextAndEndTakesIt) {
  auto kivo = start({"KIVO_SHELL_PATH=" + shell->string(), "SHELL=" + shell->string()});
  auto window = focus_window(kivo);
  ASSERT_TRUE(window) << kivo.recent_output();
  type("echo ghost > \"$HOME/ghost1\"");
  key("Return");
  EXPECT_EQ(first_line_of("ghost1", kivo), "ghost");
  type("echo gh");
  // The suggestion is computed off the UI thread, a few milliseconds after the last key.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  key("End");
  type("2");
  key("Return");
  EXPECT_EQ(first_line_of("ghost12", kivo), "ghost");
  EXPECT_EQ(exit_shell(kivo), 0) << kivo.recent_output();
  expect_nothing_left();
}

// With closing symbols on (the default), typed quotes and brackets reach the shell as typed, a
// quote inside the other kind of quote and an escaped bracket too; "(" gets its closing half
// with the caret between; and two carets type on both lines of a command at once.
TEST_P(TerminalWindow, TypedQuotesStayAsTypedAndTwoCaretsTypeOnBothLines) {
  if (GetParam() != "bash") GTEST_SKIP() << "the input is the same whatever the shell";
  auto kivo = start({"KIVO_SHELL_PATH=" + shell->string(), "SHELL=" + shell->string()});
  auto window = focus_window(kivo);
  ASSERT_TRUE(window) << kivo.recent_output();
  type("echo \"'\" '\"' \\( \"(\" > \"$HOME/paren\"");
  key("Return");
  EXPECT_EQ(first_line_of("paren", kivo), "' \" ( (");
  // "echo (" shows "echo ()" and the x lands between the brackets; the line, quoted whole, is
  // then written out as it stands.
  type("echo (x");
  key("End");
  key("Home");
  type("echo '");
  key("End");
  type("' > \"$HOME/bracket\"");
  key("Return");
  EXPECT_EQ(first_line_of("bracket", kivo), "echo (x)");
  type("echo a");
  key("shift+Return");
  type("echo b");
  key("ctrl+shift+Up");
  type("x >> \"$HOME/two\"");
  key("Return");
  std::string both;
  EXPECT_TRUE(wait_until(
      [&] {
        std::ifstream in(home / "two");
        both.assign(std::istreambuf_iterator<char>(in), {});
        return both.size() >= 6;
      },
      deadline))
      << kivo.recent_output();
  EXPECT_EQ(both, "ax\nbx\n");
  EXPECT_EQ(exit_shell(kivo), 0) << kivo.recent_output();
  expect_nothing_left();
}

// Outside the test driver's mode the copy reaches the desktop: another program reads the
// clipboard and the primary selection.
TEST_P(TerminalWindow, ACopiedSelectionReachesTheDesktopClipboard) {
  if (GetParam() != "bash") GTEST_SKIP() << "the clipboard is the window's, whatever the shell";
  if (!::kivo::util::find_executable("xclip")) GTEST_SKIP() << "xclip is not installed";
  auto kivo = start({"KIVO_SHELL_PATH=" + shell->string(), "SHELL=" + shell->string(), "CI=1"}, false);
  auto window = focus_window(kivo);
  ASSERT_TRUE(window) << kivo.recent_output();
  type("echo clipboard-word; : > \"$HOME/ran\"");
  key("Return");
  ASSERT_TRUE(wait_until([&] { return fs::exists(home / "ran"); }, deadline)) << kivo.recent_output();
  const XServer::Capture shown = settled_after(XServer::Capture{});
  xdotool({"mousemove", std::to_string(g.x + 4), std::to_string(g.y + 40), "mousedown", "1", "mousemove",
           std::to_string(g.x + g.width / 2), std::to_string(g.y + g.height / 2), "mouseup", "1"});
  settled_after(shown);
  key("ctrl+shift+c");
  const auto read_back = [&](const char* selection) {
    std::string text;
    wait_until(
        [&] {
          text.clear();
          server->run({"xclip", "-o", "-selection", selection}, &text);
          return text.find("clipboard-word") != std::string::npos;
        },
        deadline);
    return text;
  };
  EXPECT_NE(read_back("clipboard").find("echo clipboard-word"), std::string::npos) << kivo.recent_output();
  EXPECT_NE(read_back("primary").find("clipboard-word"), std::string::npos);
  EXPECT_EQ(exit_shell(kivo), 0) << kivo.recent_output();
  expect_nothing_left();
}

// A program copies through OSC 52; it reads the clipboard back only where the user allowed it.
TEST_P(TerminalWindow, AProgramCopiesThroughOsc52AndReadsOnlyWhereAllowed) {
  if (GetParam() != "bash") GTEST_SKIP() << "the clipboard is the window's, whatever the shell";
  if (!::kivo::util::find_executable("xclip")) GTEST_SKIP() << "xclip is not installed";
  for (const bool reads : {false, true}) {
    SCOPED_TRACE(reads ? "CopyAndPaste" : "the default");
    if (reads) {
      std::ofstream(home / "config" / "kivo" / "Kivo" / "user_preferences.json")
          << R"({"Theme": "\"Dracula\"", "ProgramClipboard": "\"CopyAndPaste\""})";
    }
    fs::remove(home / "reply");
    auto kivo = start({"KIVO_SHELL_PATH=" + shell->string(), "SHELL=" + shell->string(), "CI=1"}, false);
    ASSERT_TRUE(focus_window(kivo)) << kivo.recent_output();
    type(R"sh(printf '\e]52;c;%s\a' "$(printf osc-copied | base64)")sh");
    key("Return");
    std::string copied;
    EXPECT_TRUE(wait_until(
        [&] {
          copied.clear();
          server->run({"xclip", "-o", "-selection", "clipboard"}, &copied);
          return copied == "osc-copied";
        },
        deadline))
        << copied << kivo.recent_output();
    // The answer, if any, is the clipboard in base64 after the request's own prefix.
    type(R"sh(printf '\e]52;c;?\a'; read -r -s -t 3 -d $'\a' answer; printf %s "${answer#*52;c;}" > "$HOME/reply")sh");
    key("Return");
    ASSERT_TRUE(wait_until([&] { return fs::exists(home / "reply"); }, deadline)) << kivo.recent_output();
    std::ifstream in(home / "reply");
    const std::string reply((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(reply, reads ? "b3NjLWNvcGllZA==" : "") << kivo.recent_output();
    EXPECT_EQ(exit_shell(kivo), 0) << kivo.recent_output();
  }
  expect_nothing_left();
}

// A full-screen program that asked for SGR mouse reports hears two clicks as presses and
// releases of the cells under the pointer: one row, the second click further right.
TEST_P(TerminalWindow, AFullScreenProgramHearsTheClickedCells) {
  if (GetParam() != "bash") GTEST_SKIP() << "the reports are the view's, whatever the shell";
  auto kivo = start({"KIVO_SHELL_PATH=" + shell->string(), "SHELL=" + shell->string(), "CI=1"}, false);
  auto window = focus_window(kivo);
  ASSERT_TRUE(window) << kivo.recent_output();
  // Each report ends in "m" at its release; the program keeps the two clicks, one a line. It is
  // run from a file: typed, its brackets would meet the input's paired brackets.
  {
    std::ofstream script(home / "click.sh");
    script << "printf '\\e[?1049h\\e[?1000h\\e[?1006h'; stty raw -echo; : > \"$HOME/ready\"\n"
              "IFS= read -r -d m a; IFS= read -r -d m b; printf '%s\\n%s\\n' \"$a\" \"$b\" > \"$HOME/report\"\n"
              "stty sane; printf '\\e[?1000l\\e[?1006l\\e[?1049l'; : > \"$HOME/done\"\n";
  }
  type("bash \"$HOME/click.sh\"");
  key("Return");
  ASSERT_TRUE(wait_until([&] { return fs::exists(home / "ready"); }, deadline)) << kivo.recent_output();
  settled_after(XServer::Capture{});
  const int y = g.y + g.height / 2;
  xdotool({"mousemove", std::to_string(g.x + 30), std::to_string(y), "click", "1"});
  xdotool({"mousemove", std::to_string(g.x + 230), std::to_string(y), "click", "1"});
  ASSERT_TRUE(wait_until([&] { return fs::exists(home / "done"); }, deadline)) << kivo.recent_output();
  std::ifstream in(home / "report", std::ios::binary);
  const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::regex click("\x1b\\[<0;(\\d+);(\\d+)M\x1b\\[<0;\\1;\\2\n\x1b\\[<0;(\\d+);(\\d+)M\x1b\\[<0;\\3;\\4\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(report, m, click)) << report;
  EXPECT_EQ(m[2], m[4]);
  EXPECT_GT(std::stoi(m[3]), std::stoi(m[1]));
  EXPECT_GE(std::stoi(m[1]), 1);
  EXPECT_EQ(exit_shell(kivo), 0) << kivo.recent_output();
  expect_nothing_left();
}

// The full-screen programs a user reaches for: vim edits a file with keys and moves its cursor to a
// clicked line, htop draws its screen and quits on `q`, and the prompt takes the keys again.
TEST_P(TerminalWindow, VimAndHtopDrawTakeKeysAndTheMouseAndGiveThePromptBack) {
  if (GetParam() != "bash") GTEST_SKIP() << "the programs are the same whatever the shell";
  for (const char* program : {"vim", "htop"}) {
    if (!::kivo::util::find_executable(program)) GTEST_SKIP() << program << " is not installed";
  }
  std::ofstream(home / ".vimrc") << "set mouse=a\n";
  {
    std::ofstream lines(home / "lines.txt");
    for (int i = 1; i <= 80; ++i) lines << "line " << i << "\n";
  }
  auto kivo = start({"KIVO_SHELL_PATH=" + shell->string(), "SHELL=" + shell->string()});
  ASSERT_TRUE(focus_window(kivo)) << kivo.recent_output();
  const auto wait_for_program = [&](const std::string& command) {
    return wait_until([&] { return process_age(kivo.pid, command).value_or(0) > 0.5; }, deadline);
  };

  type("cd; vim lines.txt");
  key("Return");
  ASSERT_TRUE(wait_for_program("vim lines.txt")) << kivo.recent_output();
  settled_after(XServer::Capture{});
  // A click halfway down the window puts vim's cursor on a line well below the first.
  xdotool({"mousemove", std::to_string(g.x + 60), std::to_string(g.y + g.height / 2), "click", "1"});
  type(":.w! clicked");
  key("Return");
  const std::string clicked = first_line_of("clicked", kivo);
  ASSERT_EQ(clicked.rfind("line ", 0), 0u) << clicked;
  EXPECT_GT(std::stoi(clicked.substr(5)), 5) << clicked;
  type("ggOtyped in vim");
  key("Escape");
  type(":wq");
  key("Return");
  EXPECT_EQ(first_line_of("lines.txt", kivo), "typed in vim");
  EXPECT_TRUE(wait_until([&] { return !process_age(kivo.pid, "vim lines.txt"); }, deadline));

  const XServer::Capture at_prompt = settled_after(XServer::Capture{});
  type("htop");
  key("Return");
  ASSERT_TRUE(wait_for_program("htop")) << kivo.recent_output();
  // Its meters and process list cover far more of the window than the prompt did.
  const XServer::Capture in_htop = settled_after(at_prompt);
  EXPECT_GT(drawn_pixels(in_htop), 2 * drawn_pixels(at_prompt)) << differing_box(at_prompt, in_htop);
  key("q");
  EXPECT_TRUE(wait_until([&] { return !process_age(kivo.pid, "htop"); }, deadline)) << kivo.recent_output();
  type("touch \"$HOME/after-htop\"");
  key("Return");
  EXPECT_TRUE(wait_until([&] { return fs::exists(home / "after-htop"); }, deadline)) << kivo.recent_output();
  EXPECT_EQ(exit_shell(kivo), 0) << kivo.recent_output();
  expect_nothing_left();
}

// Find as a user finds: a command's output, the find bar opened with its key, a word typed. The
// match nearest the input is painted in the focused colour, the one in the command line in the
// match colour; Escape closes the bar and both go.
TEST_P(TerminalWindow, FindHighlightsTheTypedWordInTheBlocks) {
  if (GetParam() != "bash") GTEST_SKIP() << "find is the same whatever the shell";
  constexpr std::uint32_t match_yellow = 0xfffe3d;
  constexpr std::uint32_t focused_orange = 0xee923b;
  const auto pixels_of = [](const XServer::Capture& frame, std::uint32_t colour) {
    return std::count_if(frame.pixels.begin(), frame.pixels.end(),
                         [&](std::uint32_t p) { return near_pixel(p, colour, 8); });
  };
  auto kivo = start({"KIVO_SHELL_PATH=" + shell->string(), "SHELL=" + shell->string()});
  auto window = focus_window(kivo);
  ASSERT_TRUE(window) << kivo.recent_output();
  type("echo needle-$((6*7)); : > \"$HOME/ran\"");
  key("Return");
  ASSERT_TRUE(wait_until([&] { return fs::exists(home / "ran"); }, deadline)) << kivo.recent_output();
  const XServer::Capture shown = settled_after(XServer::Capture{});
  EXPECT_EQ(pixels_of(shown, match_yellow), 0);
  EXPECT_EQ(pixels_of(shown, focused_orange), 0);

  key("ctrl+shift+f");
  settled_after(shown);
  type("needle");
  EXPECT_TRUE(wait_until(
      [&] {
        const XServer::Capture now = frame();
        return pixels_of(now, focused_orange) > 20 && pixels_of(now, match_yellow) > 20;
      },
      deadline))
      << kivo.recent_output();

  key("Escape");
  EXPECT_TRUE(wait_until(
      [&] {
        const XServer::Capture now = frame();
        return pixels_of(now, focused_orange) == 0 && pixels_of(now, match_yellow) == 0;
      },
      deadline))
      << kivo.recent_output();

  // A full-screen program's screen has its own matches.
  if (::kivo::util::find_executable("less")) {
    type("printf '%s\\n' haystack 'a pin' > page; less page");
    key("Return");
    EXPECT_TRUE(wait_until([&] { return process_age(kivo.pid, "less page").value_or(0) > 0.3; }, deadline));
    const XServer::Capture paged = settled_after(XServer::Capture{});
    key("ctrl+shift+f");
    settled_after(paged);
    type("pin");
    EXPECT_TRUE(wait_until([&] { return pixels_of(frame(), focused_orange) > 10; }, deadline)) << kivo.recent_output();
    key("Escape");
    EXPECT_TRUE(wait_until([&] { return pixels_of(frame(), focused_orange) == 0; }, deadline));
    key("q");
    EXPECT_TRUE(wait_until([&] { return !process_age(kivo.pid, "less page"); }, deadline));
  }
  EXPECT_EQ(exit_shell(kivo), 0) << kivo.recent_output();
  expect_nothing_left();
}

// A right click on a block opens its menu; its first item, "Copy", puts the block's command and
// output on the desktop clipboard, where another program reads them.
TEST_P(TerminalWindow, TheBlockMenusCopyPutsCommandAndOutputOnTheClipboard) {
  if (GetParam() != "bash") GTEST_SKIP() << "the menu is the view's, whatever the shell";
  if (!::kivo::util::find_executable("xclip")) GTEST_SKIP() << "xclip is not installed";
  auto kivo = start({"KIVO_SHELL_PATH=" + shell->string(), "SHELL=" + shell->string(), "CI=1"}, false);
  auto window = focus_window(kivo);
  ASSERT_TRUE(window) << kivo.recent_output();
  // Output taller than the pane: the view follows it, so all of it shows this block.
  type("seq 1 100; echo menu-word; : > \"$HOME/ran\"");
  key("Return");
  ASSERT_TRUE(wait_until([&] { return fs::exists(home / "ran"); }, deadline)) << kivo.recent_output();
  const XServer::Capture shown = settled_after(XServer::Capture{});
  // The menu opens where the pointer is, downwards while it fits below: high in the pane, as the
  // block's menu is taller than half of it.
  const int x = g.x + 40;
  const int y = g.y + g.height / 5;
  xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "3"});
  settled_after(shown);
  // "Copy" is the first item: half an item (12 px) below the menu's 4 px edge.
  xdotool({"mousemove", std::to_string(x + 60), std::to_string(y + 16), "click", "1"});
  // The clipboard's text once it holds the block's output.
  const auto copied_block = [&] {
    std::string text;
    wait_until(
        [&] {
          text.clear();
          server->run({"xclip", "-o", "-selection", "clipboard"}, &text);
          return text.find("menu-word\n") != std::string::npos;
        },
        deadline);
    return text;
  };
  std::string text = copied_block();
  EXPECT_EQ(text.rfind("seq 1 100; echo menu-word; : > \"$HOME/ran\"\n1\n2\n3\n", 0), 0u) << text << kivo.recent_output();
  EXPECT_NE(text.find("\n100\nmenu-word\n"), std::string::npos) << text;

  // A click selects the block and the copy keys copy it, though the command input keeps the keys.
  server->run({"xclip", "-i", "-selection", "clipboard", "/dev/null"});
  xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
  settled_after(shown);
  key("ctrl+shift+c");
  text = copied_block();
  EXPECT_EQ(text.rfind("seq 1 100; echo menu-word;", 0), 0u) << text << kivo.recent_output();
  EXPECT_EQ(exit_shell(kivo), 0) << kivo.recent_output();
  expect_nothing_left();
}

// Text typed after a click on a block lands in the command input, and so do the keys after it:
// the caret moves and Backspace deletes where the user edits, not at the end.
TEST_P(TerminalWindow, KeysAfterTypingOverASelectedBlockEditTheInput) {
  if (GetParam() != "bash") GTEST_SKIP() << "the focus is the view's, whatever the shell";
  auto kivo = start({"KIVO_SHELL_PATH=" + shell->string(), "SHELL=" + shell->string()});
  auto window = focus_window(kivo);
  ASSERT_TRUE(window) << kivo.recent_output();
  type("seq 1 100; : > \"$HOME/ran\"");
  key("Return");
  ASSERT_TRUE(wait_until([&] { return fs::exists(home / "ran"); }, deadline)) << kivo.recent_output();
  const XServer::Capture shown = settled_after(XServer::Capture{});
  xdotool({"mousemove", std::to_string(g.x + 40), std::to_string(g.y + g.height / 5), "click", "1"});
  settled_after(shown);
  type("echo ac > \"$HOME/edited\"");
  key("Home");
  for (int i = 0; i < 6; ++i) key("Right");
  type("bx");
  key("BackSpace");
  key("Return");
  EXPECT_EQ(first_line_of("edited", kivo), "abc") << kivo.recent_output();
  EXPECT_EQ(exit_shell(kivo), 0) << kivo.recent_output();
  expect_nothing_left();
}

// The chip prompt of a real session: bash in a temporary git repository, driven by typing.
// Closing the window while a command runs asks first; Yes ends Kivo and the command with it.
TEST_P(TerminalWindow, ClosingTheWindowWhileACommandRunsAsksFirst) {
  if (GetParam() != "bash") GTEST_SKIP() << "the warning is the window's, whatever the shell";
  auto kivo = start({"KIVO_SHELL_PATH=" + shell->string(), "SHELL=" + shell->string(), "CI=1"}, false);
  auto window = wait_for_window(kivo);
  ASSERT_TRUE(window) << kivo.recent_output();
  xdotool({"windowfocus", "--sync", std::to_string(*window)});
  type(": > \"$HOME/started\"; sleep 1000");
  key("Return");
  // The command runs once its start hook, the last hook so far, has reached Kivo.
  const auto last_hook_is_preexec = [&] {
    const std::string out = kivo.output();
    const auto at = out.rfind("Received ");
    return at != std::string::npos && std::string_view(out).substr(at).starts_with("Received Preexec hook");
  };
  ASSERT_TRUE(wait_until([&] { return fs::exists(home / "started") && last_hook_is_preexec(); }, deadline))
      << kivo.recent_output();
  server->request_close(*window);
  ASSERT_TRUE(wait_until([&] { return kivo.logged("Displaying quit warning") || kivo.ended(); }, deadline))
      << kivo.recent_output();
  EXPECT_FALSE(kivo.ended()) << kivo.recent_output();
  key("Return");
  EXPECT_EQ(kivo.wait_exit(), 0) << kivo.recent_output();
  expect_nothing_left();
}

TEST_P(TerminalWindow, TheChipPromptFollowsTheRepositoryAndTheTypedCommand) {
  if (GetParam() != "bash") GTEST_SKIP() << "the chips are the same whatever the shell";
  if (!::kivo::util::find_executable("git")) GTEST_SKIP() << "git is not installed";
  const auto& bash = shell;
  const fs::path repo = home / "repo";
  const fs::path marker = home / "monitor-ran";
  const fs::path bin = home / "bin";
  fs::create_directories(bin);
  const auto script = [](const fs::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
  };
  script(home / "monitor.sh", "touch '" + marker.string() + "'\n");
  script(bin / "kubectl", "echo test-ctx\n");
  const std::string git = "cd '" + repo.string() + "' && HOME='" + home.string() + "' GIT_CONFIG_NOSYSTEM=1 git ";
  fs::create_directories(repo);
  ASSERT_EQ(std::system((git + "init -q -b main && " + git + "-c user.email=t@e -c user.name=T commit -q --allow-empty -m one && " +
                         git + "config core.fsmonitor '" + (home / "monitor.sh").string() + "'")
                            .c_str()),
            0);
  // The time chip first, then the main road's chips and the Kubernetes context.
  std::ofstream(home / "config" / "kivo" / "Kivo" / "user_preferences.json")
      << R"({"Theme": "\"Dracula\"", "SavedPrompt": "{\"CustomChipSelection\":{\"chips\":[)"
      << R"({\"chip\":\"Time24\",\"config\":{}},{\"chip\":\"WorkingDirectory\",\"config\":{}},)"
      << R"({\"chip\":\"ShellGitBranch\",\"config\":{}},{\"chip\":\"GitDirtyFiles\",\"config\":{}},)"
      << R"({\"chip\":\"KubernetesContext\",\"config\":{}}],\"same_line_prompt_enabled\":false,\"separator\":\"None\"}}"})";

  auto kivo = start({"KIVO_SHELL_PATH=" + bash->string(), "SHELL=" + bash->string(),
                     "PATH=" + bin.string() + ":" + std::getenv("PATH"), "GIT_CONFIG_NOSYSTEM=1"});
  auto window = wait_for_window(kivo);
  ASSERT_TRUE(window) << kivo.recent_output();
  xdotool({"windowfocus", "--sync", std::to_string(*window)});
  ASSERT_TRUE(wait_until([&] { return kivo.logged("Prompt line: "); }, deadline)) << kivo.recent_output();

  type("cd ~/repo");
  key("Return");
  EXPECT_TRUE(wait_until([&] { return kivo.logged(" ~/repo git:(main)\n"); }, deadline)) << kivo.recent_output();

  type("touch a b c");
  key("Return");
  EXPECT_TRUE(wait_until([&] { return kivo.logged(" ~/repo git:(main)\u00B13\n"); }, deadline)) << kivo.recent_output();

  // The Kubernetes context shows only while a Kubernetes tool is typed.
  EXPECT_FALSE(kivo.logged("\u2388 test-ctx"));
  type("kubectl");
  EXPECT_TRUE(wait_until([&] { return kivo.logged(" ~/repo git:(main)\u00B13 \u2388 test-ctx\n"); }, deadline))
      << kivo.recent_output();
  key("ctrl+c");

  // A branch made without switching reaches the branch chip's values at the next prompt.
  type("git branch feat");
  key("Return");
  EXPECT_TRUE(wait_until([&] { return kivo.logged("Updating prompt on_click value of ShellGitBranch to Some([\"  feat\", \"* main\""); },
                         deadline))
      << kivo.recent_output();

  // The time chip is computed again every second.
  const auto time_updates = [&] { return kivo.times_logged("Updating prompt value of Time24"); };
  const std::size_t before = time_updates();
  EXPECT_TRUE(wait_until([&] { return time_updates() >= before + 2; }, deadline)) << kivo.recent_output();

  // The repository's own file-system monitor never ran for the chips.
  EXPECT_FALSE(fs::exists(marker));

  EXPECT_EQ(exit_shell(kivo), 0) << kivo.recent_output();
  expect_nothing_left();
}

// The tab bar as a user meets it: the active tab is drawn filled, a click on another tab makes it
// the one that takes the keys, its close button ends its shell, and closing a tab whose shell runs
// a command asks first.
TEST_P(TerminalWindow, TheTabBarSwitchesAndClosesTabs) {
  if (GetParam() != "bash") GTEST_SKIP() << "the tab bar is the same whatever the shell";
  auto kivo = start({"KIVO_SHELL_PATH=" + shell->string(), "SHELL=" + shell->string()});
  auto window = focus_window(kivo);
  ASSERT_TRUE(window) << kivo.recent_output();
  // The pointer rests on the content, so that no tab is drawn hovered.
  const auto rest_pointer = [&] { xdotool({"mousemove", std::to_string(g.x + g.width / 2), std::to_string(g.y + g.height / 2)}); };
  rest_pointer();
  // The filled run of the bar's row above the tab titles: the active tab.
  const auto active_tab = [&](const XServer::Capture& shot) -> std::optional<std::pair<int, int>> {
    // The longest run: the new-tab button's glyph may reach the row too.
    constexpr int row = 5;
    std::optional<std::pair<int, int>> longest;
    std::optional<int> start;
    for (int x = 0; x <= shot.width; ++x) {
      const bool filled = x < shot.width && !near_pixel(shot.at(x, row), dracula_background, 4);
      if (filled && !start) start = x;
      if (!filled && start) {
        if (!longest || x - 1 - *start > longest->second - longest->first) longest = std::pair{*start, x - 1};
        start.reset();
      }
    }
    return longest;
  };
  // Done once the shell is back at its prompt: a tab closed while its command still runs asks
  // first.
  const auto run_in_tab = [&](const std::string& command, const fs::path& marker) {
    const std::size_t prompts = kivo.times_logged("Received Precmd hook");
    type(command + "; : > \"" + marker.string() + "\"");
    key("Return");
    return wait_until([&] { return fs::exists(marker) && kivo.times_logged("Received Precmd hook") > prompts; }, deadline);
  };
  ASSERT_TRUE(run_in_tab("echo $$ > \"$HOME/first-shell\"", home / "first-ran")) << kivo.recent_output();
  std::optional<std::pair<int, int>> first;
  ASSERT_TRUE(wait_until([&] { return (first = active_tab(frame())).has_value(); }, deadline)) << kivo.recent_output();
  EXPECT_LT(first->first, 40);

  // The window is titled by its active tab, whose title is the one its shell sets: here, at the
  // prompt, the working directory.
  const auto window_title = [&] {
    std::string title;
    server->run({"xdotool", "getwindowname", std::to_string(*window)}, &title);
    return title;
  };
  const auto titled_first = [&] { return window_title().find("first-dir") != std::string::npos; };
  fs::create_directories(home / "first-dir");
  ASSERT_TRUE(run_in_tab("cd \"$HOME/first-dir\"", home / "titled")) << kivo.recent_output();
  EXPECT_TRUE(wait_until(titled_first, deadline)) << window_title();

  // With one tab Ctrl+PageDown changes nothing.
  const XServer::Capture alone = settled_after(XServer::Capture{});
  key("ctrl+Next");
  ASSERT_TRUE(run_in_tab("true", home / "paged")) << kivo.recent_output();
  EXPECT_EQ(active_tab(frame()), first);

  // The new-tab button shows its tooltip under the pointer, below the bar.
  const auto below_bar_differs = [&](const XServer::Capture& a, const XServer::Capture& b) {
    for (int y = 36; y < 70; ++y)
      for (int x = first->second; x < first->second + 160 && x < a.width; ++x)
        if (!near_pixel(a.at(x, y), b.at(x, y), 4)) return true;
    return false;
  };
  const XServer::Capture before_hover = settled_after(alone);
  xdotool({"mousemove", std::to_string(g.x + first->second + 14), std::to_string(g.y + 17)});
  EXPECT_TRUE(wait_until([&] { return below_bar_differs(before_hover, frame()); }, deadline)) << kivo.recent_output();
  rest_pointer();
  EXPECT_TRUE(wait_until([&] { return !below_bar_differs(before_hover, frame()); }, deadline)) << kivo.recent_output();

  // A second tab opens after the first and is the active one.
  key("ctrl+shift+t");
  std::optional<std::pair<int, int>> second;
  ASSERT_TRUE(wait_until(
      [&] {
        second = active_tab(frame());
        return second && second->first > first->second;
      },
      deadline))
      << first->first << "-" << first->second << " then "
      << (second ? std::to_string(second->first) + "-" + std::to_string(second->second) : "none");
  ASSERT_TRUE(run_in_tab("cd / && echo $$ > \"$HOME/second-shell\"", home / "second-ran")) << kivo.recent_output();
  EXPECT_TRUE(wait_until([&] { return !titled_first(); }, deadline)) << window_title();

  // Ctrl+Tab cycles through the tabs.
  key("ctrl+Tab");
  EXPECT_TRUE(wait_until([&] { return active_tab(frame()) == first; }, deadline)) << kivo.recent_output();
  key("ctrl+Tab");
  EXPECT_TRUE(wait_until([&] { return active_tab(frame()) == second; }, deadline)) << kivo.recent_output();

  // A click on the first tab gives it the keys back, and its title to the window.
  xdotool({"mousemove", std::to_string(g.x + first->first + 12), std::to_string(g.y + 17), "click", "1"});
  rest_pointer();
  EXPECT_TRUE(wait_until([&] { return active_tab(frame()) == first; }, deadline)) << kivo.recent_output();
  EXPECT_TRUE(wait_until(titled_first, deadline)) << window_title();
  ASSERT_TRUE(run_in_tab("[ $$ = \"$(cat \"$HOME/first-shell\")\" ] && touch \"$HOME/clicked-first\"", home / "check-ran"))
      << kivo.recent_output();
  EXPECT_TRUE(fs::exists(home / "clicked-first"));

  // The active tab's close button, at its right end, closes it (it waits to be reopened); the
  // second tab takes its place.
  const auto closed_tabs = [&] { return kivo.times_logged("storing data for closed tab"); };
  xdotool({"mousemove", std::to_string(g.x + first->second - 11), std::to_string(g.y + 17), "click", "1"});
  rest_pointer();
  EXPECT_TRUE(wait_until([&] { return closed_tabs() == 1; }, deadline)) << kivo.recent_output();
  EXPECT_EQ(kivo.wait_exit_for(std::chrono::milliseconds(0)), std::nullopt) << kivo.recent_output();
  ASSERT_TRUE(run_in_tab("[ $$ = \"$(cat \"$HOME/second-shell\")\" ] && touch \"$HOME/second-left\"", home / "left-ran"))
      << kivo.recent_output();
  EXPECT_TRUE(fs::exists(home / "second-left"));

  // Closing the tab while it runs a command shows the warning; Escape keeps the tab, Enter closes
  // it (the command goes on while the closed tab waits to be reopened).
  key("ctrl+shift+t");
  ASSERT_TRUE(wait_until([&] { return active_tab(frame()) != first; }, deadline)) << kivo.recent_output();
  xdotool({"mousemove", std::to_string(g.x + first->first + 12), std::to_string(g.y + 17), "click", "1"});
  rest_pointer();
  ASSERT_TRUE(wait_until([&] { return active_tab(frame()) == first; }, deadline)) << kivo.recent_output();
  type("sleep 100");
  key("Return");
  ASSERT_TRUE(wait_until([&] { return process_age(kivo.pid, "sleep 100").value_or(0) > 0.5; }, deadline))
      << kivo.recent_output();
  const XServer::Capture busy = settled_after(XServer::Capture{});
  xdotool({"mousemove", std::to_string(g.x + first->second - 11), std::to_string(g.y + 17), "click", "1"});
  EXPECT_TRUE(wait_until([&] { return kivo.logged("Displaying unsaved changes warning for tabs"); }, deadline))
      << kivo.recent_output();
  rest_pointer();
  settled_after(busy);
  // The dialog dims the whole window; without it the frame is the busy one again, but for the
  // hover marks and the running command's own updates.
  const auto nearly_busy = [&] {
    const XServer::Capture now = frame();
    std::size_t differing = 0;
    for (std::size_t i = 0; i < now.pixels.size() && i < busy.pixels.size(); ++i)
      differing += !near_pixel(now.pixels[i], busy.pixels[i], 4);
    return differing < busy.pixels.size() / 50;
  };
  EXPECT_FALSE(nearly_busy());
  key("Escape");
  EXPECT_TRUE(wait_until(nearly_busy, deadline)) << kivo.recent_output();
  EXPECT_TRUE(process_age(kivo.pid, "sleep 100").has_value());
  xdotool({"mousemove", std::to_string(g.x + first->second - 11), std::to_string(g.y + 17), "click", "1"});
  rest_pointer();
  settled_after(busy);
  key("Return");
  EXPECT_TRUE(wait_until([&] { return closed_tabs() == 2; }, deadline)) << kivo.recent_output();
  EXPECT_EQ(kivo.wait_exit_for(std::chrono::milliseconds(0)), std::nullopt) << kivo.recent_output();
  // The tab opened after it is left, and takes the keys.
  ASSERT_TRUE(run_in_tab("true", home / "remaining-ran")) << kivo.recent_output();

  EXPECT_EQ(exit_shell(kivo), 0) << kivo.recent_output();
  expect_nothing_left();
}

// A running program still gets Alt+B as ESC and the key: Alt stands for Meta only in the editor.
TEST_P(TerminalWindow, ARunningProgramGetsAltKeysAsEscapeAndTheKey) {
  if (GetParam() != "bash") GTEST_SKIP() << "the keys are the view's, whatever the shell";
  auto kivo = start({"KIVO_SHELL_PATH=" + shell->string(), "SHELL=" + shell->string()});
  auto window = focus_window(kivo);
  ASSERT_TRUE(window) << kivo.recent_output();
  type("head -c 2 | od -An -tx1 > \"$HOME/alt\"");
  key("Return");
  // Keys are the program's once it has run for a moment.
  ASSERT_TRUE(wait_until([&] { return process_age(kivo.pid, "head -c 2").value_or(0) > 0.5; }, deadline))
      << kivo.recent_output();
  key("alt+b");
  key("Return");
  EXPECT_EQ(first_line_of("alt", kivo), " 1b 62") << kivo.recent_output();
  EXPECT_EQ(exit_shell(kivo), 0) << kivo.recent_output();
  expect_nothing_left();
}

// A newline typed by an auto-type tool (the Linefeed key) runs the line as Return does.
TEST_P(TerminalWindow, ATypedNewlineRunsTheCommand) {
  if (GetParam() != "bash") GTEST_SKIP() << "the key is the input's, whatever the shell";
  auto kivo = start({"KIVO_SHELL_PATH=" + shell->string(), "SHELL=" + shell->string()});
  auto window = focus_window(kivo);
  ASSERT_TRUE(window) << kivo.recent_output();
  type("echo one > \"$HOME/newline\"\n");
  EXPECT_EQ(first_line_of("newline", kivo), "one") << kivo.recent_output();
  EXPECT_EQ(exit_shell(kivo), 0) << kivo.recent_output();
  expect_nothing_left();
}

// Escape closes the tab's menu as it does the other menus, and the keys go back to the pane.
TEST_P(TerminalWindow, EscapeClosesTheTabMenuAndGivesThePaneTheKeys) {
  if (GetParam() != "bash") GTEST_SKIP() << "the tab bar is the same whatever the shell";
  auto kivo = start({"KIVO_SHELL_PATH=" + shell->string(), "SHELL=" + shell->string()});
  auto window = focus_window(kivo);
  ASSERT_TRUE(window) << kivo.recent_output();
  type(": > \"$HOME/ready\"");
  key("Return");
  ASSERT_TRUE(wait_until([&] { return fs::exists(home / "ready"); }, deadline)) << kivo.recent_output();
  const std::string tab_x = std::to_string(g.x + 12), tab_y = std::to_string(g.y + 17);
  xdotool({"mousemove", tab_x, tab_y});
  const XServer::Capture before = settled_after(XServer::Capture{});
  const auto differing = [&] {
    const XServer::Capture now = frame();
    std::size_t n = 0;
    for (std::size_t i = 0; i < now.pixels.size() && i < before.pixels.size(); ++i)
      n += !near_pixel(now.pixels[i], before.pixels[i], 4);
    return n;
  };
  xdotool({"click", "3"});
  ASSERT_TRUE(wait_until([&] { return differing() > 3000; }, deadline)) << kivo.recent_output();
  key("Escape");
  EXPECT_TRUE(wait_until([&] { return differing() < 300; }, deadline)) << differing() << kivo.recent_output();
  type("echo typed > \"$HOME/after-menu\"");
  key("Return");
  EXPECT_EQ(first_line_of("after-menu", kivo), "typed") << kivo.recent_output();
  EXPECT_EQ(exit_shell(kivo), 0) << kivo.recent_output();
  expect_nothing_left();
}

// A double click on a tab renames it in place, and the window takes the name; a closed tab comes
// back with its own shell when the reopen key is pressed.
TEST_P(TerminalWindow, ATabIsRenamedInPlaceAndAClosedTabComesBack) {
  if (GetParam() != "bash") GTEST_SKIP() << "the tab bar is the same whatever the shell";
  auto kivo = start({"KIVO_SHELL_PATH=" + shell->string(), "SHELL=" + shell->string()});
  auto window = focus_window(kivo);
  ASSERT_TRUE(window) << kivo.recent_output();
  const auto rest_pointer = [&] { xdotool({"mousemove", std::to_string(g.x + g.width / 2), std::to_string(g.y + g.height / 2)}); };
  // Done once the shell is back at its prompt: a tab closed while its command still runs asks
  // first.
  const auto run_in_tab = [&](const std::string& command, const fs::path& marker) {
    const std::size_t prompts = kivo.times_logged("Received Precmd hook");
    type(command + "; : > \"" + marker.string() + "\"");
    key("Return");
    return wait_until([&] { return fs::exists(marker) && kivo.times_logged("Received Precmd hook") > prompts; }, deadline);
  };
  const auto window_title = [&] {
    std::string title;
    server->run({"xdotool", "getwindowname", std::to_string(*window)}, &title);
    while (!title.empty() && (title.back() == '\n' || title.back() == '\r')) title.pop_back();
    return title;
  };
  ASSERT_TRUE(run_in_tab("echo $$ > \"$HOME/first-shell\"", home / "first-ran")) << kivo.recent_output();
  key("ctrl+shift+t");
  ASSERT_TRUE(run_in_tab("echo $$ > \"$HOME/second-shell\"", home / "second-ran")) << kivo.recent_output();

  // The first tab's title, double-clicked, turns into an editor holding it; typing replaces it.
  const std::string first_tab_x = std::to_string(g.x + 24);
  const std::string tab_y = std::to_string(g.y + 17);
  xdotool({"mousemove", first_tab_x, tab_y, "click", "--repeat", "2", "--delay", "60", "1"});
  rest_pointer();
  type("renamed tab");
  key("Return");
  EXPECT_TRUE(wait_until([&] { return window_title() == "renamed tab"; }, deadline)) << window_title();
  // The keys are the shell's again.
  ASSERT_TRUE(run_in_tab("[ $$ = \"$(cat \"$HOME/first-shell\")\" ] && touch \"$HOME/renamed-first\"",
                         home / "rename-checked"))
      << kivo.recent_output();
  EXPECT_TRUE(fs::exists(home / "renamed-first"));

  // A middle click closes the renamed tab; its shell keeps running while the tab waits.
  xdotool({"mousemove", first_tab_x, tab_y, "click", "2"});
  rest_pointer();
  EXPECT_TRUE(wait_until([&] { return window_title() != "renamed tab"; }, deadline)) << window_title();
  EXPECT_TRUE(wait_until([&] { return kivo.logged("storing data for closed tab"); }, deadline)) << kivo.recent_output();
  ASSERT_TRUE(run_in_tab("[ $$ = \"$(cat \"$HOME/second-shell\")\" ] && touch \"$HOME/second-left\"",
                         home / "left-ran"))
      << kivo.recent_output();
  EXPECT_TRUE(fs::exists(home / "second-left"));
  std::ifstream first_pid_file(home / "first-shell");
  pid_t first_pid = 0;
  first_pid_file >> first_pid;
  ASSERT_GT(first_pid, 0);
  EXPECT_EQ(::kill(first_pid, 0), 0);

  // The reopen key brings it back in front, named as it was, with the same shell.
  key("ctrl+alt+t");
  EXPECT_TRUE(wait_until([&] { return window_title() == "renamed tab"; }, deadline)) << window_title();
  ASSERT_TRUE(run_in_tab("[ $$ = \"$(cat \"$HOME/first-shell\")\" ] && touch \"$HOME/reopened-first\"",
                         home / "reopen-checked"))
      << kivo.recent_output();
  EXPECT_TRUE(fs::exists(home / "reopened-first"));

  type("exit");
  key("Return");
  ASSERT_TRUE(wait_until([&] { return ::kill(first_pid, 0) != 0; }, deadline)) << kivo.recent_output();
  // Its tab goes once the app has seen the shell end; keys typed before that would go with it.
  ASSERT_TRUE(wait_until([&] { return window_title() != "renamed tab"; }, deadline)) << window_title();
  EXPECT_EQ(exit_shell(kivo), 0) << kivo.recent_output();
  expect_nothing_left();
}

TEST_P(TerminalWindow, AWindowClosedByItsCloseButtonComesBackAtTheNextStart) {
  if (GetParam() != "bash") GTEST_SKIP() << "restoring is the same whatever the shell";
  for (const char* dir : {"one", "two", "three"}) fs::create_directories(home / dir);
  const std::vector<std::string> environment = {"KIVO_SHELL_PATH=" + shell->string(), "SHELL=" + shell->string()};
  const auto run = [&](const std::string& command, const fs::path& marker) {
    type(command + "; : > \"" + marker.string() + "\"");
    key("Return");
    return wait_until([&] { return fs::exists(marker); }, deadline);
  };
  const fs::path saved = home / "state" / "kivo";
  const auto saved_text = [&] {
    for (const auto& entry : fs::recursive_directory_iterator(saved))
      if (entry.path().filename() == "app_state.json") {
        std::ifstream in(entry.path());
        return std::string(std::istreambuf_iterator<char>(in), {});
      }
    return std::string();
  };
  {
    auto kivo = start(environment);
    auto window = wait_for_window(kivo);
    ASSERT_TRUE(window) << kivo.recent_output();
    g = geometry(*window);
    xdotool({"windowfocus", "--sync", std::to_string(*window)});
    // The shell reports its folder with the next prompt, which also titles the window: each
    // pane is in its folder before the next one opens.
    const auto titled = [&](const char* folder) {
      return wait_until(
          [&] {
            std::string title;
            server->run({"xdotool", "getwindowname", std::to_string(*window)}, &title);
            return title.find(folder) != std::string::npos;
          },
          deadline);
    };
    ASSERT_TRUE(run("cd \"$HOME/one\"", home / "ran1")) << kivo.recent_output();
    ASSERT_TRUE(titled("one")) << kivo.recent_output();
    key("ctrl+shift+d");
    ASSERT_TRUE(run("cd \"$HOME/two\"", home / "ran2")) << kivo.recent_output();
    ASSERT_TRUE(titled("two")) << kivo.recent_output();
    key("ctrl+shift+e");
    ASSERT_TRUE(run("cd \"$HOME/three\"", home / "ran3")) << kivo.recent_output();
    ASSERT_TRUE(titled("three")) << kivo.recent_output();
    // The close glyph: the last 46 pixels of the tab bar.
    xdotool({"mousemove", std::to_string(g.x + g.width - 23), std::to_string(g.y + 17)});
    xdotool({"click", "1"});
    EXPECT_EQ(kivo.wait_exit(), 0) << kivo.recent_output();
  }
  const std::string first = saved_text();
  // Every pane has its own identity.
  EXPECT_EQ(first.find("\"uuid\":\"\""), std::string::npos) << first;
  for (const char* dir : {"one", "two", "three"})
    EXPECT_NE(first.find((home / dir).string()), std::string::npos) << first;

  auto kivo = start(environment);
  auto window = focus_window(kivo);
  ASSERT_TRUE(window) << kivo.recent_output();
  // The keys go to the pane that had the focus, in its own folder.
  ASSERT_TRUE(run("pwd > \"$HOME/focused\"", home / "ran4")) << kivo.recent_output();
  std::ifstream focused(home / "focused");
  std::string where;
  std::getline(focused, where);
  EXPECT_EQ(where, (home / "three").string());
  // The marker is written before the shell reports its next prompt, and closing while a command
  // runs asks first. The shell titles the window with its folder after that report, so a folder
  // title unlike the last one means the block has ended.
  const auto titled = [&](const std::function<bool(const std::string&)>& accept) {
    return wait_until(
        [&] {
          std::string title;
          server->run({"xdotool", "getwindowname", std::to_string(*window)}, &title);
          return title.find("cd ") == std::string::npos && accept(title);
        },
        deadline);
  };
  type("cd ..");
  key("Return");
  ASSERT_TRUE(titled([](const std::string& t) { return t.find('~') != std::string::npos && t.find("three") == std::string::npos; }))
      << kivo.recent_output();
  type("cd three");
  key("Return");
  ASSERT_TRUE(titled([](const std::string& t) { return t.find("three") != std::string::npos; })) << kivo.recent_output();
  // Closed again, this time by the desktop: the same tree, sizes and folders are kept.
  server->request_close(*window);
  EXPECT_EQ(kivo.wait_exit(), 0) << kivo.recent_output();
  const std::string second = saved_text();
  const auto shape = [](const std::string& text) {
    // The tree without the panes' identities, which every start keeps anyway.
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
      auto at = text.find("\"uuid\":\"", i);
      if (at == std::string::npos) {
        out += text.substr(i);
        break;
      }
      out += text.substr(i, at - i);
      i = text.find('"', at + 8) + 1;
    }
    return out;
  };
  EXPECT_EQ(shape(second), shape(first));
  expect_nothing_left();
}

TEST_P(TerminalWindow, TheHotKeyDropsTheDedicatedWindowDownAndHidesItAgain) {
  if (GetParam() != "bash") GTEST_SKIP() << "the hot-key window is the same whatever the shell";
  std::ofstream(home / "config" / "kivo" / "Kivo" / "user_preferences.json")
      << R"({"Theme": "\"Dracula\"", "QuakeModeEnabled": "true", "QuakeModeSettings": )"
      << R"("{\"keybinding\":{\"ctrl\":true,\"alt\":false,\"shift\":false,\"cmd\":false,\"meta\":false,)"
      << R"(\"key\":\"f12\"},\"active_pin_position\":\"Bottom\",\"pin_position_to_size_percentages\":)"
      << R"({\"Bottom\":{\"width\":50,\"height\":40}},\"pin_screen\":null,\"hide_window_when_unfocused\":true}"})";
  const std::vector<std::string> environment = {"KIVO_SHELL_PATH=" + shell->string(), "SHELL=" + shell->string()};
  auto kivo = start(environment);
  auto window = wait_for_window(kivo);
  ASSERT_TRUE(window) << kivo.recent_output();
  ASSERT_TRUE(wait_until([&] { return kivo.logged("hot key ctrl-f12"); }, deadline)) << kivo.recent_output();
  std::string screen;
  server->run({"xdotool", "getdisplaygeometry"}, &screen);
  int screen_width = 0, screen_height = 0;
  ASSERT_EQ(std::sscanf(screen.c_str(), "%d %d", &screen_width, &screen_height), 2) << screen;
  const auto visible = [&] {
    std::string found;
    server->run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(kivo.pid)}, &found);
    std::vector<unsigned long> ids;
    std::istringstream in(found);
    for (unsigned long id = 0; in >> id;) ids.push_back(id);
    return ids;
  };
  const auto dedicated = [&]() -> std::optional<unsigned long> {
    for (auto id : visible())
      if (id != *window) return id;
    return std::nullopt;
  };
  // Pressed, the key drops the window from the bottom edge: half the width, centred, and 40 % high.
  key("ctrl+F12");
  ASSERT_TRUE(wait_until([&] { return dedicated().has_value(); }, deadline)) << kivo.recent_output();
  const unsigned long hot = *dedicated();
  // Window managers tell it apart by its class.
  std::string classed;
  server->run({"xdotool", "search", "--classname", ".*-hotkey$"}, &classed);
  EXPECT_EQ(std::strtoul(classed.c_str(), nullptr, 10), hot) << classed;
  EXPECT_TRUE(wait_until(
      [&] {
        const Geometry at = geometry(hot);
        const auto near = [](int a, int b) { return std::abs(a - b) <= 1; };
        return near(at.width, screen_width / 2) && near(at.height, screen_height * 2 / 5) &&
               near(at.x, screen_width / 4) && near(at.y + at.height, screen_height);
      },
      deadline))
      << geometry(hot).x << "," << geometry(hot).y << " " << geometry(hot).width << "x" << geometry(hot).height;
  // Pressed again, it hides; the ordinary window stays.
  key("ctrl+F12");
  EXPECT_TRUE(wait_until([&] { return !dedicated().has_value() && visible().size() == 1; }, deadline));
  // Shown once more, it hides by itself when another window takes the focus. (Without a window
  // manager nothing holds the focus once a window hides, and a global key needs one.)
  xdotool({"windowfocus", "--sync", std::to_string(*window)});
  key("ctrl+F12");
  ASSERT_TRUE(wait_until([&] { return dedicated() == hot; }, deadline)) << kivo.recent_output();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  xdotool({"windowfocus", "--sync", std::to_string(*window)});
  EXPECT_TRUE(wait_until([&] { return !dedicated().has_value(); }, deadline)) << kivo.recent_output();
  // Closed last, the dedicated window is what the next start finds saved; that start opens one
  // ordinary window instead, as the dedicated one is never restored.
  EXPECT_TRUE(close_window(kivo, *window));
  server->request_close(hot);
  EXPECT_EQ(kivo.wait_exit(), 0) << kivo.recent_output();
  auto again = start(environment);
  auto reopened = wait_for_window(again);
  ASSERT_TRUE(reopened) << again.recent_output();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::string all;
  server->run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(again.pid)}, &all);
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 1) << all;
  EXPECT_GT(geometry(*reopened).height, screen_height / 2);
  server->request_close(*reopened);
  EXPECT_EQ(again.wait_exit(), 0) << again.recent_output();
  expect_nothing_left();
}

// Given its key and no size of its own, on a first start with nothing saved, the dedicated window
// drops from the top edge across the whole screen, 30 % high; the key pressed again hides it.
TEST_P(TerminalWindow, WithoutASizeOfItsOwnTheHotKeyWindowDropsFromTheTopAcrossTheScreen) {
  if (GetParam() != "bash") GTEST_SKIP() << "the hot-key window is the same whatever the shell";
  std::ofstream(home / "config" / "kivo" / "Kivo" / "user_preferences.json")
      << R"({"QuakeModeEnabled": "true", "QuakeModeSettings": )"
      << R"("{\"keybinding\":{\"ctrl\":true,\"alt\":false,\"shift\":false,\"cmd\":false,\"meta\":false,)"
      << R"(\"key\":\"f12\"},\"active_pin_position\":\"Top\",\"pin_position_to_size_percentages\":{},)"
      << R"(\"pin_screen\":null,\"hide_window_when_unfocused\":true}"})";
  auto kivo = start({"KIVO_SHELL_PATH=" + shell->string(), "SHELL=" + shell->string()});
  auto window = wait_for_window(kivo);
  ASSERT_TRUE(window) << kivo.recent_output();
  ASSERT_TRUE(wait_until([&] { return kivo.logged("hot key ctrl-f12"); }, deadline)) << kivo.recent_output();
  std::string screen;
  server->run({"xdotool", "getdisplaygeometry"}, &screen);
  int screen_width = 0, screen_height = 0;
  ASSERT_EQ(std::sscanf(screen.c_str(), "%d %d", &screen_width, &screen_height), 2) << screen;
  const auto dedicated = [&]() -> std::optional<unsigned long> {
    std::string found;
    server->run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(kivo.pid)}, &found);
    std::istringstream in(found);
    for (unsigned long id = 0; in >> id;)
      if (id != *window) return id;
    return std::nullopt;
  };
  key("ctrl+F12");
  ASSERT_TRUE(wait_until([&] { return dedicated().has_value(); }, deadline)) << kivo.recent_output();
  const unsigned long hot = *dedicated();
  EXPECT_TRUE(wait_until(
      [&] {
        const Geometry at = geometry(hot);
        const auto near = [](int a, int b) { return std::abs(a - b) <= 1; };
        return near(at.x, 0) && near(at.y, 0) && near(at.width, screen_width) && near(at.height, screen_height * 3 / 10);
      },
      deadline))
      << geometry(hot).x << "," << geometry(hot).y << " " << geometry(hot).width << "x" << geometry(hot).height;
  key("ctrl+F12");
  EXPECT_TRUE(wait_until([&] { return !dedicated().has_value(); }, deadline)) << kivo.recent_output();
  EXPECT_TRUE(close_window(kivo, *window));
  server->request_close(hot);
  EXPECT_EQ(kivo.wait_exit(), 0) << kivo.recent_output();
  expect_nothing_left();
}

// The view seen through its debug hook: its children in creation order, and its refreshes on
// output, which stay at 60 a second however fast the output comes. The pane's title follows the
// session's, and keys typed while a command runs stand once at the start of the next command.
TEST_P(TerminalWindow, TheViewFollowsItsSessionAtMostSixtyTimesASecond) {
  if (GetParam() != "bash") GTEST_SKIP() << "the view is the same whatever the shell";
  auto kivo = start({"KIVO_SHELL_PATH=" + shell->string(), "SHELL=" + shell->string(), "KIVO_DEBUG_TERMINAL_VIEW=1"});
  auto window = focus_window(kivo);
  ASSERT_TRUE(window) << kivo.recent_output();
  EXPECT_TRUE(wait_until(
      [&] {
        return kivo.logged("Terminal view children: AIWorkingDirectoryModel, GetRelevantFilesController, "
                           "BlocklistAIActionModel, BlocklistAIController, TerminalFindModel, Input, Find, "
                           "BlockFilterEditor, Menu, IncompatibleConfigurationBanner, CompletionsNotWorkingBanner, "
                           "Banner, Banner, Menu, PaneConfiguration, InlineAIController, InlineAI, "
                           "BlockAISummaryModel, BlockAISummaryBanner, SSH File Upload, AgentModeHomepage");
      },
      deadline))
      << kivo.recent_output();
  const auto run = [&](const std::string& command, const std::string& marker) {
    type(command + "; : > \"$HOME/" + marker + "\"");
    key("Return");
    return wait_until([&] { return fs::exists(home / marker); }, deadline);
  };
  ASSERT_TRUE(run("true", "ready")) << kivo.recent_output();

  // A title set by output is the window's while the command runs.
  const auto window_title = [&] {
    std::string title;
    server->run({"xdotool", "getwindowname", std::to_string(*window)}, &title);
    return title;
  };
  type("printf '\\e]0;T-from-output\\a'; sleep 3");
  key("Return");
  EXPECT_TRUE(wait_until([&] { return window_title().find("T-from-output") != std::string::npos; }, deadline))
      << window_title();
  ASSERT_TRUE(wait_until([&] { return !process_age(kivo.pid, "sleep 3").has_value(); }, deadline));

  // Keys typed while a command runs reach the shell, and come back once at the start of the
  // next command.
  type("sleep 2");
  key("Return");
  ASSERT_TRUE(wait_until([&] { return process_age(kivo.pid, "sleep 2").value_or(0) > 0.3; }, deadline))
      << kivo.recent_output();
  type("echo ab");
  ASSERT_TRUE(wait_until([&] { return !process_age(kivo.pid, "sleep 2").has_value(); }, deadline));
  // The shell hands the typed text back with its next prompt; a user goes on typing once it
  // shows in the input.
  EXPECT_TRUE(wait_until([&] { return kivo.logged("Typeahead back in the input: 7 characters"); }, deadline))
      << kivo.recent_output();
  type(" > \"$HOME/typeahead\"");
  key("Return");
  std::string line;
  EXPECT_TRUE(wait_until(
      [&] {
        std::ifstream in(home / "typeahead");
        return static_cast<bool>(std::getline(in, line));
      },
      deadline))
      << kivo.recent_output();
  EXPECT_EQ(line, "ab");

  // A flood of output: every second holds at most 61 refreshes. 200 MB keep the view busy for
  // many seconds, longer on a loaded machine.
  type("yes | head -c 200M; : > \"$HOME/flooded\"");
  key("Return");
  ASSERT_TRUE(wait_until([&] { return fs::exists(home / "flooded"); }, std::chrono::milliseconds(300s)))
      << kivo.recent_output();
  std::vector<int> counts;
  const std::string output = kivo.output();
  const std::string marker = "Terminal view refreshes in one second: ";
  for (std::size_t at = output.find(marker); at != std::string::npos; at = output.find(marker, at + 1)) {
    counts.push_back(std::atoi(output.c_str() + at + marker.size()));
  }
  ASSERT_FALSE(counts.empty()) << kivo.recent_output();
  for (int count : counts) EXPECT_LE(count, 61);
  EXPECT_GT(*std::max_element(counts.begin(), counts.end()), 10);

  EXPECT_EQ(exit_shell(kivo), 0) << kivo.recent_output();
}

// A shell that ends before it is ready leaves its pane, and so the window, open with the reason;
// closing the window then ends the program.
TEST_P(TerminalWindow, AShellThatDiesBeforeItIsReadyKeepsItsPaneOpenWithTheReason) {
  if (GetParam() != "bash") GTEST_SKIP() << "the banner is the same whatever the shell";
  // Named as the shell it stands in for, so the pane takes it for one.
  const fs::path dying = home / "dying" / "bash";
  fs::create_directories(dying.parent_path());
  {
    std::ofstream script(dying);
    script << "#!/bin/sh\nexit 3\n";
  }
  fs::permissions(dying, fs::perms::owner_all);
  auto kivo = start({"KIVO_SHELL_PATH=" + dying.string(), "SHELL=" + dying.string()});
  auto window = focus_window(kivo);
  ASSERT_TRUE(window) << kivo.recent_output();
  EXPECT_TRUE(wait_until([&] { return kivo.logged("Shell process exited prematurely! Something went wrong while starting"); },
                         deadline))
      << kivo.recent_output();
  // The banner is drawn: its surface is the theme's red over its foreground, a light red no other
  // part of the window uses.
  const auto banner_pixels = [&] {
    const XServer::Capture shown = frame();
    return std::count_if(shown.pixels.begin(), shown.pixels.end(), [](std::uint32_t p) {
      const int r = static_cast<int>(p >> 16), g = static_cast<int>((p >> 8) & 0xff), b = static_cast<int>(p & 0xff);
      return r > 0xe8 && g > 0x90 && g < 0xc0 && b > 0x90 && b < 0xc0;
    });
  };
  // On failure: the frame's commonest colours, as 0xRRGGBB and their counts.
  const auto commonest = [&] {
    std::map<std::uint32_t, int> counts;
    for (std::uint32_t p : frame().pixels) ++counts[p];
    std::vector<std::pair<int, std::uint32_t>> by_count;
    for (auto [p, n] : counts) by_count.emplace_back(n, p);
    std::sort(by_count.rbegin(), by_count.rend());
    std::ostringstream out;
    for (std::size_t i = 0; i < std::min<std::size_t>(8, by_count.size()); ++i)
      out << std::hex << by_count[i].second << std::dec << " x" << by_count[i].first << " ";
    return out.str();
  };
  EXPECT_TRUE(wait_until([&] { return banner_pixels() > 2000; }, deadline)) << banner_pixels() << ": " << commonest();
  // Long after the shell ended, the window is still there for the user to read why.
  std::this_thread::sleep_for(2s);
  EXPECT_FALSE(kivo.ended()) << kivo.recent_output();
  std::string windows;
  server->run({"xdotool", "search", "--pid", std::to_string(kivo.pid)}, &windows);
  EXPECT_NE(windows, "") << kivo.recent_output();
  server->request_close(*window);
  EXPECT_EQ(kivo.wait_exit(), 0) << kivo.recent_output();
}

// A full-screen program that a start-up file runs before the shell reports in (a menu at login, or
// `exec tmux`) reads what the user types and pastes, not the input box it covers.
TEST_P(TerminalWindow, AFullScreenProgramOfTheStartupFilesReadsTheTypedText) {
  if (GetParam() != "bash") GTEST_SKIP() << "the keys take the same way whatever the shell";
  std::ofstream(home / ".bashrc") << "printf '\\033[?1049h'; : > \"$HOME/asking\"; IFS= read -r answer\n"
                                     "printf '%s\\n' \"$answer\" > \"$HOME/answer\"; printf '\\033[?1049l'\n";
  auto kivo = start({"KIVO_SHELL_PATH=" + shell->string(), "SHELL=" + shell->string()});
  ASSERT_TRUE(focus_window(kivo)) << kivo.recent_output();
  ASSERT_TRUE(wait_until([&] { return fs::exists(home / "asking"); }, deadline)) << kivo.recent_output();
  type("yes please");
  key("Return");
  EXPECT_EQ(first_line_of("answer", kivo), "yes please");
  // The shell goes on to its prompt, where the input box takes the keys again.
  type("echo done > ~/after");
  key("Return");
  EXPECT_EQ(first_line_of("after", kivo), "done");
  EXPECT_EQ(exit_shell(kivo), 0) << kivo.recent_output();
}

// A full-screen program that asks for focus events hears once that its window lost the focus and
// once that it got it back.
TEST_P(TerminalWindow, AProgramHearsItsWindowLoseAndRegainTheFocusOnce) {
  if (GetParam() != "bash") GTEST_SKIP() << "focus reports are the same whatever the shell";
  auto kivo = start({"KIVO_SHELL_PATH=" + shell->string(), "SHELL=" + shell->string()});
  auto window = focus_window(kivo);
  ASSERT_TRUE(window) << kivo.recent_output();
  type("true; : > \"$HOME/ready\"");
  key("Return");
  ASSERT_TRUE(wait_until([&] { return fs::exists(home / "ready"); }, deadline)) << kivo.recent_output();

  // The brackets as escapes: a typed "[" would get its closer from the input.
  type("printf '\\e\\x5b?1049h\\e\\x5b?1004h'; cat -v > \"$HOME/focus\"");
  key("Return");
  ASSERT_TRUE(wait_until([&] { return process_age(kivo.pid, "cat -v").value_or(0) > 0.3; }, deadline))
      << kivo.recent_output();
  // A second window takes the focus; then the first gets it back.
  key("ctrl+shift+n");
  const auto other = wait_for_other_window(kivo, *window);
  ASSERT_TRUE(other) << kivo.recent_output();
  xdotool({"windowfocus", "--sync", std::to_string(*other)});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  xdotool({"windowfocus", "--sync", std::to_string(*window)});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // The line goes to cat; Ctrl+D ends it.
  key("Return");
  key("ctrl+d");
  std::string line;
  EXPECT_TRUE(wait_until(
      [&] {
        std::ifstream in(home / "focus");
        return static_cast<bool>(std::getline(in, line)) && !process_age(kivo.pid, "cat -v").has_value();
      },
      deadline))
      << kivo.recent_output();
  EXPECT_EQ(line, "^[[O^[[I");
}

// A user's keybinding file, read at start, moves a command-editor action to another key: the
// old key no longer runs it, the new one does.
TEST_P(TerminalWindow, TheKeybindingFileRebindsACommandEditorActionAtStart) {
  if (GetParam() != "bash") GTEST_SKIP() << "the editor's keys are the same whatever the shell";
  std::ofstream(home / "config" / "kivo" / "Kivo" / "keybindings.yaml") << "editor_view:delete_all_left: ctrl-e\n";
  auto kivo = start({"KIVO_SHELL_PATH=" + shell->string(), "SHELL=" + shell->string()});
  auto window = focus_window(kivo);
  ASSERT_TRUE(window) << kivo.recent_output();
  type(": > \"$HOME/ready\"");
  key("Return");
  ASSERT_TRUE(wait_until([&] { return fs::exists(home / "ready"); }, deadline)) << kivo.recent_output();
  // Ctrl+Y is left to its fixed binding (yank, with nothing cut yet): the text before it stays.
  type("echo kept");
  key("ctrl+y");
  type(" > \"$HOME/kept\"");
  key("Return");
  EXPECT_EQ(first_line_of("kept", kivo), "kept");
  type("garbage");
  key("ctrl+e");
  type("echo rebound > \"$HOME/rebound\"");
  key("Return");
  EXPECT_EQ(first_line_of("rebound", kivo), "rebound");
  EXPECT_EQ(exit_shell(kivo), 0) << kivo.recent_output();
}

// Every overlay the workspace shows gives the keys back to the active tab's terminal when it
// closes: the tab menu, the rename field and the close warning. A double click on the warning's
// confirm button closes the one tab it asked about.
TEST_P(TerminalWindow, KeysReachTheTerminalAfterEveryOverlayAndAConfirmationClosesOnce) {
  if (GetParam() != "bash") GTEST_SKIP() << "the overlays are the same whatever the shell";
  auto kivo = start({"KIVO_SHELL_PATH=" + shell->string(), "SHELL=" + shell->string()});
  auto window = focus_window(kivo);
  ASSERT_TRUE(window) << kivo.recent_output();
  const auto rest_pointer = [&] { xdotool({"mousemove", std::to_string(g.x + g.width / 2), std::to_string(g.y + g.height / 2)}); };
  rest_pointer();
  int markers = 0;
  // The active tab's own shell runs the command: its pid names it.
  const auto shell_takes_keys = [&](const std::string& pid_file) {
    const fs::path marker = home / ("ran-" + std::to_string(++markers));
    type("[ $$ = \"$(cat \"$HOME/" + pid_file + "\")\" ] && : > \"" + marker.string() + "\"");
    key("Return");
    return wait_until([&] { return fs::exists(marker); }, deadline);
  };
  // Done once the shell is back at its prompt: a tab closed while its command still runs asks
  // first.
  const auto run_in_tab = [&](const std::string& command, const fs::path& marker) {
    const std::size_t prompts = kivo.times_logged("Received Precmd hook");
    type(command + "; : > \"" + marker.string() + "\"");
    key("Return");
    return wait_until([&] { return fs::exists(marker) && kivo.times_logged("Received Precmd hook") > prompts; }, deadline);
  };
  // The filled run of the bar's top rows: the active tab.
  const auto active_tab = [&](const XServer::Capture& shot) -> std::optional<std::pair<int, int>> {
    constexpr int row = 5;
    std::optional<std::pair<int, int>> longest;
    std::optional<int> start;
    for (int x = 0; x <= shot.width; ++x) {
      const bool filled = x < shot.width && !near_pixel(shot.at(x, row), dracula_background, 4);
      if (filled && !start) start = x;
      if (!filled && start) {
        if (!longest || x - 1 - *start > longest->second - longest->first) longest = std::pair{*start, x - 1};
        start.reset();
      }
    }
    return longest;
  };
  const auto busy = [&] {
    type("sleep 100");
    key("Return");
    return wait_until([&] { return process_age(kivo.pid, "sleep 100").value_or(0) > 0.5; }, deadline);
  };
  ASSERT_TRUE(run_in_tab("echo $$ > \"$HOME/first-shell\"", home / "first-ran")) << kivo.recent_output();
  const std::string tab_y = std::to_string(g.y + 17);
  const std::string first_tab_x = std::to_string(g.x + 24);

  // The tab menu: a right click opens it, a click beside it closes it.
  const XServer::Capture plain = settled_after(XServer::Capture{});
  xdotool({"mousemove", first_tab_x, tab_y, "click", "3"});
  const XServer::Capture with_menu = settled_after(plain);
  xdotool({"mousemove", std::to_string(g.x + g.width - 30), std::to_string(g.y + g.height - 30), "click", "1"});
  settled_after(with_menu);
  rest_pointer();
  EXPECT_TRUE(shell_takes_keys("first-shell")) << kivo.recent_output();

  // The rename field, left with Escape.
  xdotool({"mousemove", first_tab_x, tab_y, "click", "--repeat", "2", "--delay", "60", "1"});
  rest_pointer();
  type("not kept");
  key("Escape");
  EXPECT_TRUE(shell_takes_keys("first-shell")) << kivo.recent_output();

  // A second tab runs a command; closing it asks, and after Escape its keys reach it again.
  key("ctrl+shift+t");
  ASSERT_TRUE(run_in_tab("echo $$ > \"$HOME/second-shell\"", home / "second-ran")) << kivo.recent_output();
  ASSERT_TRUE(busy()) << kivo.recent_output();
  auto second = active_tab(frame());
  ASSERT_TRUE(second);
  const std::string second_tab_x = std::to_string(g.x + (second->first + second->second) / 2);
  xdotool({"mousemove", second_tab_x, tab_y, "click", "2"});
  rest_pointer();
  ASSERT_TRUE(wait_until([&] { return kivo.times_logged("Displaying unsaved changes warning for tabs") == 1; }, deadline))
      << kivo.recent_output();
  key("Escape");
  key("ctrl+c");
  EXPECT_TRUE(wait_until([&] { return !process_age(kivo.pid, "sleep 100"); }, deadline)) << kivo.recent_output();
  EXPECT_TRUE(shell_takes_keys("second-shell")) << kivo.recent_output();

  // Asked again, a double click on "Yes, close" closes that tab alone: the window stays with the
  // first tab, whose shell takes the keys.
  ASSERT_TRUE(busy()) << kivo.recent_output();
  const XServer::Capture before = frame();
  xdotool({"mousemove", second_tab_x, tab_y, "click", "2"});
  rest_pointer();
  ASSERT_TRUE(wait_until([&] { return kivo.times_logged("Displaying unsaved changes warning for tabs") == 2; }, deadline))
      << kivo.recent_output();
  const XServer::Capture asking = settled_after(before);
  int x0 = asking.width, y0 = asking.height, x1 = -1, y1 = -1;
  for (int y = 0; y < asking.height; ++y)
    for (int x = 0; x < asking.width; ++x)
      if (near_pixel(asking.at(x, y), 0xb03030, 6)) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  ASSERT_GT(x1, x0) << "no confirm button on screen";
  // The question stands in the middle of the window, where the eye is.
  int bx0 = asking.width, by0 = asking.height, bx1 = -1, by1 = -1;
  for (int y = 0; y < asking.height; ++y)
    for (int x = 0; x < asking.width; ++x)
      if (near_pixel(asking.at(x, y), 0x5a5a68, 4)) bx0 = std::min(bx0, x), by0 = std::min(by0, y), bx1 = std::max(bx1, x), by1 = std::max(by1, y);
  ASSERT_GT(bx1, bx0) << "no dialog border on screen";
  EXPECT_NEAR((bx0 + bx1) / 2.0, asking.width / 2.0, 3);
  EXPECT_NEAR((by0 + by1) / 2.0, asking.height / 2.0, 3);
  xdotool({"mousemove", std::to_string(g.x + (x0 + x1) / 2), std::to_string(g.y + (y0 + y1) / 2), "click", "--repeat",
           "2", "--delay", "80", "1"});
  rest_pointer();
  EXPECT_TRUE(wait_until([&] { return kivo.times_logged("storing data for closed tab") == 1; }, deadline)) << kivo.recent_output();
  EXPECT_TRUE(shell_takes_keys("first-shell")) << kivo.recent_output();
  EXPECT_EQ(kivo.times_logged("storing data for closed tab"), 1u);
  EXPECT_EQ(kivo.wait_exit_for(std::chrono::milliseconds(0)), std::nullopt) << kivo.recent_output();

  EXPECT_EQ(exit_shell(kivo), 0) << kivo.recent_output();
  expect_nothing_left();
}

// Switching tabs as fast as keys repeat writes the saved windows at most twice a second, and the
// last switch is in the file once the burst is over.
TEST_P(TerminalWindow, ABurstOfTabSwitchesSavesAtMostTwiceASecond) {
  if (GetParam() != "bash") GTEST_SKIP() << "saving is the same whatever the shell";
  auto kivo = start({"KIVO_SHELL_PATH=" + shell->string(), "SHELL=" + shell->string()});
  auto window = focus_window(kivo);
  ASSERT_TRUE(window) << kivo.recent_output();
  key("ctrl+shift+t");
  const fs::path folder = home / "state" / "kivo";
  fs::path saved;
  ASSERT_TRUE(wait_until(
      [&] {
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
             it.increment(error))
          if (it->path().filename() == "app_state.json") saved = it->path();
        return !saved.empty();
      },
      deadline))
      << kivo.recent_output();
  const auto text = [&] {
    std::ifstream in(saved);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  ASSERT_TRUE(wait_until([&] { return text().find("\"active_tab_index\":1") != std::string::npos; }, deadline)) << text();
  std::this_thread::sleep_for(1s);
  // Each write replaces the file: a new inode per write.
  std::vector<ino_t> inodes;
  std::mutex mutex;
  std::atomic<bool> watching = true;
  std::thread watcher([&] {
    while (watching) {
      struct stat st {};
      if (::stat(saved.c_str(), &st) == 0) {
        std::lock_guard lock(mutex);
        if (inodes.empty() || inodes.back() != st.st_ino) inodes.push_back(st.st_ino);
      }
      std::this_thread::sleep_for(2ms);
    }
  });
  const auto started = std::chrono::steady_clock::now();
  // 41 switches between the two tabs: the burst ends on the first tab.
  xdotool({"key", "--delay", "25", "--repeat", "41", "ctrl+Page_Down"});
  const double burst = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_TRUE(wait_until([&] { return text().find("\"active_tab_index\":0") != std::string::npos; }, deadline)) << text();
  std::this_thread::sleep_for(1500ms);
  watching = false;
  watcher.join();
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // The inode seen before the burst, then at most two writes a second (and the one at its start).
  const std::size_t writes = inodes.size() - 1;
  EXPECT_GE(burst, 0.8);
  EXPECT_GE(writes, 1u);
  EXPECT_LE(static_cast<double>(writes), elapsed * 2 + 1) << writes << " writes in " << elapsed << " s";
  EXPECT_NE(text().find("\"active_tab_index\":0"), std::string::npos) << text();

  // One shell ends, and its tab with it, before the other is told to.
  const auto panes_saved = [&] {
    const std::string now = text();
    std::size_t n = 0;
    for (auto at = now.find("\"read_only\""); at != std::string::npos; at = now.find("\"read_only\"", at + 1)) ++n;
    return n;
  };
  type("exit");
  key("Return");
  ASSERT_TRUE(wait_until([&] { return panes_saved() == 1; }, deadline)) << text();
  EXPECT_EQ(exit_shell(kivo), 0) << kivo.recent_output();
  expect_nothing_left();
}

// Ctrl with the wheel over the panes makes the terminal font larger at once: the open shell is
// told of fewer columns.
TEST_P(TerminalWindow, CtrlWithTheWheelMakesTheFontLargerAndTheShellNarrower) {
  if (GetParam() != "bash") GTEST_SKIP() << "the font is the same whatever the shell";
  auto kivo = start({"KIVO_SHELL_PATH=" + shell->string(), "SHELL=" + shell->string()});
  auto window = focus_window(kivo);
  ASSERT_TRUE(window) << kivo.recent_output();
  ASSERT_TRUE(wait_until([&] { return drawn_rows(frame()).size() > 10; }, deadline)) << kivo.recent_output();
  const auto columns = [&](const std::string& name) {
    type("stty size > \"$HOME/" + name + "\"");
    key("Return");
    unsigned rows = 0, cols = 0;
    EXPECT_TRUE(wait_until(
        [&] {
          std::ifstream in(home / name);
          return static_cast<bool>(in >> rows >> cols);
        },
        deadline))
        << kivo.recent_output();
    return cols;
  };
  const unsigned before = columns("before");
  ASSERT_GT(before, 0u);
  xdotool({"mousemove", std::to_string(g.x + g.width / 2), std::to_string(g.y + g.height / 2)});
  xdotool({"keydown", "ctrl"});
  for (int i = 0; i < 4; ++i) xdotool({"click", "4"});
  xdotool({"keyup", "ctrl"});
  std::this_thread::sleep_for(300ms);
  const unsigned after = columns("after");
  EXPECT_GT(after, 0u);
  EXPECT_LT(after, before) << kivo.recent_output();
}

// `clear` and Ctrl+L empty the view as in any terminal: what was shown scrolls up out of sight and
// the wheel brings it back.
TEST_P(TerminalWindow, ClearAndCtrlLScrollTheBlocksOutOfSight) {
  auto kivo = start({"KIVO_SHELL_PATH=" + shell->string(), "SHELL=" + shell->string()});
  auto window = focus_window(kivo);
  ASSERT_TRUE(window) << kivo.recent_output();
  ASSERT_TRUE(wait_until([&] { return drawn_rows(frame()).size() > 10; }, deadline)) << kivo.recent_output();
  // Rows drawn in the upper three quarters of the window, below the tab bar: the list's, not the
  // input's, and left of the scroll bar, which stays while the cleared blocks lie above.
  const auto list_rows = [&](const XServer::Capture& f) {
    const std::vector<int> rows = drawn_rows(f, f.width - 12);
    return std::count_if(rows.begin(), rows.end(), [&](int y) { return y > 50 && y < f.height * 3 / 4; });
  };
  const auto fill_and_clear = [&](const std::function<void()>& clear) {
    type("seq 1 60");
    key("Return");
    EXPECT_TRUE(wait_until([&] { return list_rows(frame()) > 100; }, deadline)) << kivo.recent_output();
    clear();
    EXPECT_TRUE(wait_until([&] { return list_rows(frame()) == 0; }, deadline)) << kivo.recent_output();
  };
  fill_and_clear([&] {
    type("clear");
    key("Return");
  });
  xdotool({"mousemove", std::to_string(g.x + g.width / 2), std::to_string(g.y + g.height / 2)});
  EXPECT_TRUE(wait_until(
      [&] {
        xdotool({"click", "4"});
        return list_rows(frame()) > 100;
      },
      deadline))
      << kivo.recent_output();
  if (GetParam() != "bash") return;  // the key is the input's, whatever the shell
  fill_and_clear([&] { key("ctrl+l"); });
}

TEST_P(TerminalWindow, ASplitPanesHeaderFollowsItsShellsTitle) {
  if (GetParam() != "bash") GTEST_SKIP() << "the header is the same whatever the shell";
  auto kivo = start({"KIVO_SHELL_PATH=" + shell->string(), "SHELL=" + shell->string()});
  auto window = focus_window(kivo);
  ASSERT_TRUE(window) << kivo.recent_output();
  const XServer::Capture one = settled_after(XServer::Capture{});
  key("ctrl+shift+d");
  settled_after(one);
  // The new pane's header: the right half of the rows below the tab bar, short of its close button.
  const auto header = [&](const XServer::Capture& f) {
    std::vector<std::uint32_t> pixels;
    for (int y = 34; y < 56; ++y)
      for (int x = f.width / 2 + 1; x < f.width - 32; ++x) pixels.push_back(f.at(x, y));
    return pixels;
  };
  const auto run = [&](const std::string& command) {
    const std::size_t prompts = kivo.times_logged("Received Precmd hook");
    type(command);
    key("Return");
    return wait_until([&] { return kivo.times_logged("Received Precmd hook") > prompts; }, deadline);
  };
  ASSERT_TRUE(run("cd /")) << kivo.recent_output();
  const auto at_root = header(settled_after(one));
  ASSERT_TRUE(run("cd /usr")) << kivo.recent_output();
  EXPECT_TRUE(wait_until([&] { return header(frame()) != at_root; }, deadline)) << kivo.recent_output();
}

// Split panes are parted by a line lighter than their background, upright between side-by-side
// panes and level between stacked ones.
TEST_P(TerminalWindow, SplitPanesArePartedByAVisibleDivider) {
  if (GetParam() != "bash") GTEST_SKIP() << "the dividers are the same whatever the shell";
  auto kivo = start({"KIVO_SHELL_PATH=" + shell->string(), "SHELL=" + shell->string()});
  auto window = focus_window(kivo);
  ASSERT_TRUE(window) << kivo.recent_output();
  const XServer::Capture one = settled_after(XServer::Capture{});
  key("ctrl+shift+d");
  const XServer::Capture two = settled_after(one);
  const auto brightness = [](std::uint32_t p) { return (p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF); };
  // Below the panes' headers, down to the bottom edge.
  const int top = 64, bottom = two.height - 8;
  // The columns about the middle that hold one colour all the way down, lighter than the panes'
  // background on both sides of them.
  const std::uint32_t left = two.at(two.width / 2 - 12, top), right = two.at(two.width / 2 + 12, top);
  std::optional<std::uint32_t> line;
  int columns = 0;
  for (int x = two.width / 2 - 6; x <= two.width / 2 + 6; ++x) {
    const std::uint32_t colour = two.at(x, top);
    bool divider = brightness(colour) > brightness(left) && brightness(colour) > brightness(right);
    for (int y = top; y < bottom && divider; ++y) divider = two.at(x, y) == colour;
    if (!divider) continue;
    ++columns;
    line = colour;
  }
  ASSERT_TRUE(line) << "no divider between the side-by-side panes";
  EXPECT_LE(columns, 2);

  // Split the right pane down: a row of the same colour runs across the right half.
  key("ctrl+shift+e");
  const XServer::Capture three = settled_after(two);
  int rows = 0;
  for (int y = 40; y < three.height - 8; ++y) {
    bool divider = true;
    for (int x = three.width / 2 + 12; x < three.width - 12 && divider; ++x) divider = three.at(x, y) == *line;
    if (divider) ++rows;
  }
  EXPECT_GE(rows, 1) << "no divider between the stacked panes";
  EXPECT_LE(rows, 2);
}

// A shell started inside the session is offered integration a second after it starts; taken
// (by the banner's button, or Ctrl+I), the subshell bootstraps: it has the integration's
// variables and its commands are blocks. After it exits the session's own shell goes on.
TEST_P(TerminalWindow, ASubshellIsOfferedIntegrationAndTakesIt) {
  if (GetParam() != "bash") GTEST_SKIP() << "the session's shell is bash; the subshells vary";
  std::ofstream(home / ".zshrc") << "PROMPT='zsh> '\n";
  auto kivo = start({"KIVO_SHELL_PATH=" + shell->string(), "SHELL=" + shell->string(), "CI=1"}, false);
  ASSERT_TRUE(focus_window(kivo)) << kivo.recent_output();
  const auto run = [&](const std::string& command) {
    const std::size_t prompts = kivo.times_logged("Received Precmd hook");
    type(command);
    key("Return");
    return wait_until([&] { return kivo.times_logged("Received Precmd hook") > prompts; }, deadline);
  };
  bool clicked = false;
  for (const char* name : {"bash", "zsh", "fish"}) {
    const auto subshell = ::kivo::util::find_executable(name);
    if (!subshell) continue;
    SCOPED_TRACE(name);
    const std::size_t offers = kivo.times_logged("Subshell recognized.");
    const std::size_t bootstraps = kivo.times_logged("Received Bootstrapped hook");
    type(subshell->string());
    key("Return");
    ASSERT_TRUE(wait_until([&] { return kivo.times_logged("Subshell recognized.") > offers; }, deadline))
        << kivo.recent_output();
    if (!clicked) {
      // The banner is the band of rows that are neither the background nor text, across the
      // pane; its first button starts near its left edge. It is drawn a frame or more after the
      // subshell is recognized.
      int first = -1, last = -1;
      wait_until(
          [&] {
            const XServer::Capture f = frame();
            const std::uint32_t background = f.at(5, f.height - 5);
            first = last = -1;
            for (int y = 0; y < f.height; ++y) {
              const std::uint32_t c = f.at(5, y);
              if (c != background && c == f.at(f.width / 2, y) && c == f.at(f.width - 60, y)) {
                if (first < 0) first = y;
                last = y;
              }
            }
            return first >= 0;
          },
          deadline);
      ASSERT_GE(first, 0) << "no banner";
      xdotool({"mousemove", std::to_string(g.x + 40), std::to_string(g.y + (first + last) / 2), "click", "1"});
      clicked = true;
    } else {
      key("ctrl+i");
    }
    ASSERT_TRUE(wait_until([&] { return kivo.times_logged("Received Bootstrapped hook") > bootstraps; }, deadline))
        << kivo.recent_output();
    const fs::path mark = home / (std::string("sub-") + name);
    // Typed while the subshell still starts, the command waits for its first prompt.
    type("echo \"$KIVO_BOOTSTRAPPED\" > \"$HOME/sub-" + std::string(name) + "\"");
    key("Return");
    std::string value;
    EXPECT_TRUE(wait_until(
        [&] {
          std::ifstream in(mark);
          return std::getline(in, value) && value == "1";
        },
        deadline))
        << value << kivo.recent_output();
    ASSERT_TRUE(run("exit")) << kivo.recent_output();
  }
  // The session's own shell takes commands again.
  type("echo parent > \"$HOME/parent\"");
  key("Return");
  EXPECT_TRUE(wait_until([&] { return fs::exists(home / "parent"); }, deadline)) << kivo.recent_output();
  EXPECT_EQ(exit_shell(kivo), 0) << kivo.recent_output();
  expect_nothing_left();
}

// A new tab and a new window start in the directory of the session the user was in (the
// working-directory setting's default), a folder with a blank in its name too.
TEST_P(TerminalWindow, ANewTabAndANewWindowStartWhereTheActiveSessionIs) {
  if (GetParam() != "bash") GTEST_SKIP() << "the directory is the pane's, whatever the shell";
  const fs::path work = home / "work dir";
  fs::create_directories(work);
  auto kivo = start({"KIVO_SHELL_PATH=" + shell->string(), "SHELL=" + shell->string(), "CI=1"}, false);
  const auto first = focus_window(kivo);
  ASSERT_TRUE(first) << kivo.recent_output();
  type("cd \"$HOME/work dir\"");
  key("Return");
  // The window's title is the active session's directory once the view has taken it.
  ASSERT_TRUE(wait_until(
      [&] {
        std::string title;
        server->run({"xdotool", "getwindowname", std::to_string(*first)}, &title);
        return title.find("work dir") != std::string::npos;
      },
      deadline))
      << kivo.recent_output();
  const auto first_active = kivo.logged_after("active window changed: ");
  ASSERT_TRUE(first_active && first_active->starts_with("Some(")) << kivo.recent_output();
  for (const auto& [keys, name] : {std::pair{"ctrl+shift+t", "tab"}, std::pair{"ctrl+shift+n", "window"}}) {
    SCOPED_TRACE(name);
    // What is asked here is where the session starts, not how keys typed while it starts are
    // kept: the command is typed at its first prompt.
    const char* const ready = "Incrementing stage from Bootstrapped to PostBootstrapPrecmd";
    const std::size_t prompts = kivo.times_logged(ready);
    key(keys);
    ASSERT_TRUE(wait_until([&] { return kivo.times_logged(ready) > prompts; }, deadline)) << kivo.recent_output();
    if (std::string_view(name) == "window") {
      // With no window manager the focus is given by hand, and the two windows' focus events may
      // come late and out of order: keys sent before Kivo saw the new window active go to the
      // old one, so the focus is given until Kivo's last word is that the new window has it.
      const auto other = wait_for_other_window(kivo, *first);
      ASSERT_TRUE(other) << kivo.recent_output();
      ASSERT_TRUE(wait_until(
          [&] {
            xdotool({"windowfocus", "--sync", std::to_string(*other)});
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const auto active = kivo.logged_after("active window changed: ");
            return active && *active != first_active && active->starts_with("Some(");
          },
          deadline))
          << kivo.recent_output();
    }
    type(std::string("pwd > \"$HOME/") + name + "\"");
    key("Return");
    EXPECT_EQ(first_line_of(name, kivo), work.string());
    type("exit");
    key("Return");
  }
  // Nor does it come back once the second window is gone.
  EXPECT_TRUE(wait_until(
      [&] {
        std::string found;
        server->run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(kivo.pid)}, &found);
        return found == std::to_string(*first) + "\n";
      },
      deadline));
  xdotool({"windowfocus", "--sync", std::to_string(*first)});
  EXPECT_EQ(exit_shell(kivo), 0) << kivo.recent_output();
  expect_nothing_left();
}

// An SSH server of the test's own on 127.0.0.1: a free port, a host key and the client's key in
// the test's folder; stopped when it goes.
class LocalSshServer {
 public:
  LocalSshServer(const XServer& x, const fs::path& dir) : x_(x), dir_(dir) {
    fs::create_directories(dir_);
    for (const char* key : {"host_key", "client_key"}) {
      if (x_.run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (dir_ / key).string()}) != 0) return;
    }
    fs::copy_file(dir_ / "client_key.pub", dir_ / "authorized_keys", fs::copy_options::overwrite_existing);
    port_ = free_port();
    std::ofstream(dir_ / "sshd_config") << "Port " << port_ << "\nListenAddress 127.0.0.1\nHostKey " << (dir_ / "host_key").string()
                                        << "\nAuthorizedKeysFile " << (dir_ / "authorized_keys").string()
                                        << "\nPidFile " << (dir_ / "sshd.pid").string()
                                        << "\nPermitRootLogin yes\nPasswordAuthentication no\nKbdInteractiveAuthentication no"
                                           "\nUsePAM no\nStrictModes no\n";
    std::error_code ignored;
    fs::create_directories("/run/sshd", ignored);  // the privilege separation folder
    started_ = port_ != 0 && x_.run({"/usr/sbin/sshd", "-f", (dir_ / "sshd_config").string(), "-E", (dir_ / "sshd.log").string()}) == 0;
  }
  ~LocalSshServer() { stop(); }
  // Ends the server and waits until it is gone.
  void stop() {
    std::ifstream pid_file(dir_ / "sshd.pid");
    pid_t pid = 0;
    if (!(pid_file >> pid) || pid <= 0 || ::kill(pid, SIGTERM) != 0) return;
    for (int i = 0; i < 500 && fs::exists("/proc/" + std::to_string(pid)); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  bool started() const { return started_; }
  // The command line that logs this machine's user in, unasked.
  std::string login_command() const {
    const passwd* user = ::getpwuid(::getuid());
    return "ssh -i " + (dir_ / "client_key").string() +
           " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -p " + std::to_string(port_) + " " +
           (user ? user->pw_name : "root") + "@127.0.0.1";
  }
  int port() const { return port_; }

 private:
  static int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int port = ::kivo::test::bind_loopback(fd);
    ::close(fd);
    return port;
  }
  const XServer& x_;
  fs::path dir_;
  int port_ = 0;
  bool started_ = false;
};

// An interactive ssh login is integrated: the remote shell bootstraps over the connection, so
// its commands are blocks; the control socket's folder is made when the user has no ~/.ssh; after
// the login ends the local shell goes on.
TEST_P(TerminalWindow, AnSshLoginBringsTheIntegrationToTheRemoteShell) {
  if (GetParam() != "bash") GTEST_SKIP() << "the local shell's wrapper is the same script for bash and zsh";
  if (!fs::exists("/usr/sbin/sshd") || !::kivo::util::find_executable("ssh")) GTEST_SKIP() << "OpenSSH is not installed";
  LocalSshServer sshd(*server, home.parent_path() / (home.filename().string() + "-sshd"));
  if (!sshd.started()) GTEST_SKIP() << "sshd did not start";
  ASSERT_FALSE(fs::exists(home / ".ssh"));
  auto kivo = start({"KIVO_SHELL_PATH=" + shell->string(), "SHELL=" + shell->string(), "CI=1"}, false);
  ASSERT_TRUE(focus_window(kivo)) << kivo.recent_output();
  const std::size_t bootstraps = kivo.times_logged("Received Bootstrapped hook");
  type(sshd.login_command());
  key("Return");
  ASSERT_TRUE(wait_until([&] { return kivo.times_logged("Received Bootstrapped hook") > bootstraps; }, deadline))
      << kivo.recent_output();
  // The remote shell's home is the account's: the mark goes where the test looks.
  const fs::path mark = home / "remote";
  type("echo \"$SSH_CONNECTION\" > " + mark.string());
  key("Return");
  std::string connection;
  EXPECT_TRUE(wait_until(
      [&] {
        std::ifstream in(mark);
        return std::getline(in, connection) && connection.ends_with(" 127.0.0.1 " + std::to_string(sshd.port()));
      },
      deadline))
      << connection << kivo.recent_output();
  EXPECT_TRUE(fs::is_directory(home / ".ssh"));
  EXPECT_EQ(fs::status(home / ".ssh").permissions() & fs::perms::all, fs::perms::owner_all);
  const std::size_t prompts = kivo.times_logged("Received Precmd hook");
  type("exit");
  key("Return");
  ASSERT_TRUE(wait_until([&] { return kivo.times_logged("Received Precmd hook") > prompts; }, deadline));
  type("echo \"local:$SSH_CONNECTION\" > \"$HOME/local\"");
  key("Return");
  std::string local;
  EXPECT_TRUE(wait_until(
      [&] {
        std::ifstream in(home / "local");
        return std::getline(in, local) && local == "local:";
      },
      deadline))
      << local << kivo.recent_output();
  EXPECT_EQ(exit_shell(kivo), 0) << kivo.recent_output();
  sshd.stop();
  expect_nothing_left();
}

INSTANTIATE_TEST_SUITE_P(Shells, TerminalWindow, testing::Values("bash", "zsh", "fish"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace kivo
