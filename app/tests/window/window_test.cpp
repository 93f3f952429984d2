// The real executable under a private Xvfb with Mesa's software OpenGL, seen and ended as a user
// would: its window appears, its frame is read back from the screen, and closing the window or a
// stop signal ends the process cleanly with nothing of it left running.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "windowing/x_server.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kivoui::windowing::testing::near_pixel;
using kivoui::windowing::testing::wait_until;
using kivoui::windowing::testing::XServer;

// Software rendering on a loaded machine: generous, but never a fixed wait.
constexpr auto deadline = std::chrono::milliseconds(60s);

// The Dracula theme's background, chosen in the user's settings so that a drawn window cannot be
// mistaken for an undrawn, black one.
constexpr std::uint32_t dracula_background = 0x282a36;

// The running executable; its standard output and error are collected beside it.
class Kivo {
 public:
  Kivo(const char* executable, std::vector<std::string> environment) {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    std::vector<char*> argv{const_cast<char*>(executable), nullptr};
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    EXPECT_EQ(::posix_spawn(&pid, executable, &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    reader_ = std::thread([this, fd = fds[0]] {
      char buffer[4096];
      for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        std::lock_guard lock(mutex_);
        output_.append(buffer, static_cast<std::size_t>(n));
      }
      ::close(fd);
    });
  }
  ~Kivo() {
    if (!exit_status_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    reader_.join();
  }

  std::string output() const {
    std::lock_guard lock(mutex_);
    return output_;
  }
  bool logged(const std::string& text) const { return output().find(text) != std::string::npos; }

  // The exit status once the process has ended within the deadline; -1 when a signal ended it.
  std::optional<int> wait_exit() {
    wait_until(
        [&] {
          int status = 0;
          if (::waitpid(pid, &status, WNOHANG) != pid) return false;
          exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
          return true;
        },
        deadline);
    return exit_status_;
  }

  pid_t pid = -1;

 private:
  mutable std::mutex mutex_;
  std::string output_;
  std::thread reader_;
  std::optional<int> exit_status_;
};

struct WindowTest : testing::Test {
  std::unique_ptr<XServer> server;
  fs::path home;

  void SetUp() override {
    // Whatever the executable starts and leaves behind comes back to this process.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    server = XServer::start();
    if (!server) GTEST_SKIP() << "Xvfb could not start";
    home = fs::temp_directory_path() / ("kw-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "run");
    ::chmod((home / "run").c_str(), 0700);
    fs::create_directories(home / "config" / "kivo" / "Kivo");
    std::ofstream(home / "config" / "kivo" / "Kivo" / "user_preferences.json") << R"({"Theme": "\"Dracula\""})";
  }
  void TearDown() override {
    if (!home.empty()) fs::remove_all(home);
  }

  Kivo start() {
    const char* executable = std::getenv("KIVO_EXECUTABLE");
    EXPECT_NE(executable, nullptr);
    std::vector<std::string> environment = {
        "HOME=" + home.string(),
        "PATH=" + std::string(std::getenv("PATH")),
        "DISPLAY=" + server->display(),
        "XDG_CONFIG_HOME=" + (home / "config").string(),
        "XDG_DATA_HOME=" + (home / "data").string(),
        "XDG_STATE_HOME=" + (home / "state").string(),
        "XDG_CACHE_HOME=" + (home / "cache").string(),
        "XDG_RUNTIME_DIR=" + (home / "run").string(),
        // Test-driver mode: no fixed-port server beside it, nothing opened on the desktop.
        "KIVO_INTEGRATION=1",
        "SPDLOG_LEVEL=debug",
        "NO_COLOR=1",
        // Mesa's software OpenGL, with every graphics fallback already applied.
        "SDL_VIDEODRIVER=x11",
        "DRI_PRIME=1",
        "LIBGL_ALWAYS_SOFTWARE=1",
    };
    if (const char* fonts = std::getenv("FONTCONFIG_FILE")) environment.push_back("FONTCONFIG_FILE=" + std::string(fonts));
    return Kivo(executable, std::move(environment));
  }

  // The visible window named "Kivo", once it is on screen.
  std::optional<unsigned long> wait_for_window(const Kivo& kivo) {
    std::optional<unsigned long> window;
    wait_until(
        [&] {
          std::string found;
          server->run({"xdotool", "search", "--onlyvisible", "--name", "^Kivo$"}, &found);
          if (found.empty()) return kivo.logged("Error: ");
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
  ASSERT_TRUE(window) << kivo.output();

  // The window is shown only after its first frame: what appears is a drawn frame.
  Geometry g = geometry(*window);
  ASSERT_GT(g.width, 100) << kivo.output();
  ASSERT_GT(g.height, 100) << kivo.output();
  EXPECT_TRUE(wait_until([&] { return near_pixel(server->pixel(g.x + g.width / 2, g.y + g.height / 2), dracula_background); },
                         deadline))
      << std::hex << server->pixel(g.x + g.width / 2, g.y + g.height / 2) << "\n" << kivo.output();
  const std::pair<int, int> corners[] = {{4, 4}, {g.width - 5, 4}, {4, g.height - 5}, {g.width - 5, g.height - 5}};
  for (auto [x, y] : corners) {
    EXPECT_TRUE(near_pixel(server->pixel(g.x + x, g.y + y), dracula_background))
        << x << "," << y << ": " << std::hex << server->pixel(g.x + x, g.y + y);
  }
  EXPECT_TRUE(wait_until([&] { return kivo.logged("FIRST_FRAME_DRAWN="); }, deadline)) << kivo.output();

  // Closing the window as a window manager's close button does.
  server->request_close(*window);
  EXPECT_EQ(kivo.wait_exit(), 0) << kivo.output();
  EXPECT_TRUE(kivo.logged("No windows left, terminating app")) << kivo.output();
  EXPECT_TRUE(kivo.logged("Tearing down app services...")) << kivo.output();
  expect_nothing_left();
  std::string remaining;
  server->run({"xdotool", "search", "--name", "^Kivo$"}, &remaining);
  EXPECT_EQ(remaining, "");
}

TEST_F(WindowTest, AStopSignalEndsTheProcessThroughItsTeardown) {
  for (int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number == SIGTERM ? "SIGTERM" : "SIGINT");
    auto kivo = start();
    ASSERT_TRUE(wait_for_window(kivo)) << kivo.output();
    ::kill(kivo.pid, signal_number);
    EXPECT_EQ(kivo.wait_exit(), 0) << kivo.output();
    EXPECT_TRUE(kivo.logged(signal_number == SIGTERM ? "Received SIGTERM; terminating" : "Received SIGINT; terminating"))
        << kivo.output();
    EXPECT_TRUE(kivo.logged("Tearing down app services...")) << kivo.output();
    expect_nothing_left();
  }
}

}  // namespace
}  // namespace kivo
