// The command input's menus in the real executable under a private Xvfb with Mesa's software
// OpenGL: Tab's completion menu is drawn over the blocks above the input and goes away again, an
// item taken from it runs, and Ctrl+R finds an earlier command and runs it.
#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/kivo_process.h"
#include "util/windows_util.h"
#include "windowing/x_server.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kivoui::windowing::testing::wait_until;
using kivoui::windowing::testing::XServer;

constexpr auto deadline = test_support::window_deadline;
// The input's rows at the bottom of the window (prompt line, typed line, paddings), with room to
// spare: the caret blinks there, so frames are compared only above it.
constexpr int input_band = 70;

class InputMenusWindow : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    if (!::kivo::util::find_executable("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    shell = ::kivo::util::find_executable("bash");
    if (!shell) GTEST_SKIP() << "bash is not installed";
    server = XServer::start();
    if (!server) GTEST_SKIP() << "Xvfb could not start";
    home = fs::temp_directory_path() / ("kwm-" + std::to_string(::getpid()));
    test_support::prepare_window_test_home(home);
  }
  void TearDown() override {
    if (!home.empty()) fs::remove_all(home);
  }

  test_support::KivoProcess start() {
    const char* executable = std::getenv("KIVO_EXECUTABLE");
    EXPECT_NE(executable, nullptr);
    std::vector<std::string> environment = test_support::window_test_environment(home, server->display(), "debug");
    environment.push_back("DRI_PRIME=1");
    environment.push_back("KIVO_INTEGRATION=1");
    environment.push_back("KIVO_SHELL_PATH=" + shell->string());
    environment.push_back("SHELL=" + shell->string());
    return test_support::KivoProcess(executable, std::move(environment));
  }
  bool focus_window(test_support::KivoProcess& kivo) {
    std::string found;
    wait_until(
        [&] {
          found.clear();
          server->run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(kivo.pid)}, &found);
          return !found.empty() || kivo.ended();
        },
        deadline);
    if (found.empty()) return false;
    const std::string window = std::to_string(std::stoul(found));
    std::string out;
    server->run({"xdotool", "getwindowgeometry", "--shell", window}, &out);
    std::sscanf(out.c_str(), "WINDOW=%*d\nX=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &x, &y, &width, &height);
    return server->run({"xdotool", "windowfocus", "--sync", window}) == 0;
  }
  void type(const std::string& text) const { server->run({"xdotool", "type", "--delay", "5", text}); }
  void key(const std::string& key) const { server->run({"xdotool", "key", key}); }
  // The window above the input.
  XServer::Capture above_input() const { return server->capture(x, y, width, height - input_band); }
  // Waits until two reads a quarter of a second apart agree: on a loaded machine two reads in a
  // row can both come before a frame that is still on its way (a finished block's header).
  XServer::Capture settled() const {
    XServer::Capture last = above_input();
    XServer::Capture now;
    EXPECT_TRUE(wait_until(
        [&] {
          std::this_thread::sleep_for(250ms);
          now = above_input();
          const bool same = now.pixels == last.pixels;
          last = now;
          return same;
        },
        deadline));
    return now;
  }
  static std::size_t differing(const XServer::Capture& a, const XServer::Capture& b) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < std::min(a.pixels.size(), b.pixels.size()); ++i) count += a.pixels[i] != b.pixels[i];
    return count;
  }
  std::string read_file(const std::string& name) const {
    std::string text;
    wait_until(
        [&] {
          std::ifstream in(home / name);
          return static_cast<bool>(std::getline(in, text));
        },
        deadline);
    return text;
  }

  std::unique_ptr<XServer> server;
  fs::path home;
  std::optional<fs::path> shell;
  int x = 0, y = 0, width = 0, height = 0;
};

TEST_F(InputMenusWindow, TabDrawsTheCompletionMenuAndCtrlRRunsAnEarlierCommand) {
  std::ofstream(home / "pick-apple") << "apple\n";
  std::ofstream(home / "pick-avocado") << "avocado\n";
  auto kivo = start();
  ASSERT_TRUE(focus_window(kivo)) << kivo.recent_output();
  type("cd \"$HOME\" && echo ok > \"$HOME/ready\"");
  key("Return");
  ASSERT_EQ(read_file("ready"), "ok") << kivo.recent_output();

  // Both files start with "pick-a": Tab opens the menu over the blocks above the input.
  const XServer::Capture before = settled();
  type("cat pick-a");
  key("Tab");
  // Two rows of a panel at least 320 pixels wide.
  EXPECT_TRUE(wait_until([&] { return differing(above_input(), before) > 2000; }, deadline)) << kivo.recent_output();
  // Escape closes it: the blocks show again as they were.
  key("Escape");
  EXPECT_TRUE(wait_until([&] { return differing(above_input(), before) == 0; }, deadline));
  // Opened again, Enter takes the selected first item with a space after it, and it runs.
  key("Tab");
  EXPECT_TRUE(wait_until([&] { return differing(above_input(), before) > 2000; }, deadline));
  key("Return");
  type("> \"$HOME/accepted\"");
  key("Return");
  EXPECT_EQ(read_file("accepted"), "apple") << kivo.recent_output();

  // Ctrl+R finds the first command by a part of it, and Enter runs it again.
  fs::remove(home / "ready");
  key("ctrl+r");
  type("ready");
  key("Return");
  EXPECT_EQ(read_file("ready"), "ok") << kivo.recent_output();

  type("exit");
  key("Return");
  EXPECT_EQ(kivo.wait_exit(), 0) << kivo.recent_output();
}

TEST_F(InputMenusWindow, ALongHistoryEntryIsCutAtThePanesEdge) {
  std::ofstream(home / ".bash_history") << "echo " << std::string(400, 'x') << "\nls\n";
  auto kivo = start();
  ASSERT_TRUE(focus_window(kivo)) << kivo.recent_output();
  type("echo ok > \"$HOME/ready\"");
  key("Return");
  ASSERT_EQ(read_file("ready"), "ok") << kivo.recent_output();
  const XServer::Capture before = settled();
  // The strip along the window's right edge, above the input.
  const auto right_edge = [&] { return server->capture(x + width - 8, y, 8, height - input_band); };
  const XServer::Capture edge_before = right_edge();
  key("ctrl+r");
  ASSERT_TRUE(wait_until([&] { return differing(above_input(), before) > 2000; }, deadline)) << kivo.recent_output();
  std::this_thread::sleep_for(250ms);
  EXPECT_EQ(differing(right_edge(), edge_before), 0u);
  key("Escape");
  type("exit");
  key("Return");
  EXPECT_EQ(kivo.wait_exit(), 0) << kivo.recent_output();
}

// The first shell starts while its window is still being made: it must still start at the
// window's size, or its first prompt is laid out for another width.
TEST_F(InputMenusWindow, TheFirstPromptIsBuiltForTheWindowsWidth) {
  std::ofstream(home / ".bashrc", std::ios::app)
      << "PS1='$( [ -e \"$HOME/first-columns\" ] || echo \"$COLUMNS\" > \"$HOME/first-columns\" )$ '\n";
  auto kivo = start();
  ASSERT_TRUE(focus_window(kivo)) << kivo.recent_output();
  const std::string first = read_file("first-columns");
  type("tput cols > \"$HOME/columns\"");
  key("Return");
  const std::string now = read_file("columns");
  ASSERT_FALSE(now.empty()) << kivo.recent_output();
  EXPECT_EQ(first, now);
  type("exit");
  key("Return");
  EXPECT_EQ(kivo.wait_exit(), 0) << kivo.recent_output();
}

// zsh's right prompt stands at the end of the line the command is typed on and gives way once the
// typed text reaches it: the text keeps the whole line instead of wrapping short of the prompt.
TEST_F(InputMenusWindow, ARightPromptGivesWayToTheTypedText) {
  shell = ::kivo::util::find_executable("zsh");
  if (!shell) GTEST_SKIP() << "zsh is not installed";
  std::ofstream(home / "config" / "kivo" / "Kivo" / "user_preferences.json")
      << R"({"Theme": "\"Dracula\"", "HonorPS1": "true"})";
  std::ofstream(home / ".zshrc") << "PROMPT='p%% '\nRPROMPT='%F{#ff8000}RIGHT%f'\n";
  auto kivo = start();
  ASSERT_TRUE(focus_window(kivo)) << kivo.recent_output();
  type("tput cols > \"$HOME/columns\"");
  key("Return");
  const std::string columns = read_file("columns");
  ASSERT_FALSE(columns.empty()) << kivo.recent_output();
  const auto right_prompt_shown = [&] {
    const XServer::Capture input = server->capture(x, y + height - input_band, width, input_band);
    return std::any_of(input.pixels.begin(), input.pixels.end(),
                       [](std::uint32_t p) { return kivoui::windowing::testing::near_pixel(p, 0xff8000, 8); });
  };
  ASSERT_TRUE(wait_until(right_prompt_shown, deadline)) << kivo.recent_output();
  const XServer::Capture before = settled();
  // Past the right prompt's first column, three columns short of the line's end.
  type(": " + std::string(std::stoul(columns) - 3 - 2 - 3, 'x'));
  EXPECT_TRUE(wait_until([&] { return !right_prompt_shown(); }, deadline));
  // Still one typed line: the input has not grown over the blocks.
  std::this_thread::sleep_for(250ms);
  EXPECT_EQ(differing(above_input(), before), 0u);
  key("ctrl+u");
  EXPECT_TRUE(wait_until(right_prompt_shown, deadline));
  type("exit");
  key("Return");
  EXPECT_EQ(kivo.wait_exit(), 0) << kivo.recent_output();
}

}  // namespace
}  // namespace kivo
