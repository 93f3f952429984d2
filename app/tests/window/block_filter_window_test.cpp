// A block's output filtered in the real window under a private Xvfb, as a user does it:
// shift+alt+f opens the filter editor over the last block, a typed query leaves only the
// matching lines drawn, and the same keys switch the filter off again.
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>

#include "support/kivo_process.h"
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

// Pixel rows of the window that hold anything besides the theme's background.
std::size_t drawn_rows(const XServer::Capture& frame) {
  std::size_t rows = 0;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      if (!near_pixel(frame.at(x, y), dracula_background)) {
        ++rows;
        break;
      }
    }
  }
  return rows;
}

TEST(BlockFilterWindow, AQueryLeavesOnlyTheMatchingLinesOfTheLastBlock) {
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  auto server = XServer::start();
  if (!server) GTEST_SKIP() << "Xvfb could not start";
  const auto bash = util::find_executable("bash");
  if (!bash || !util::find_executable("xdotool")) GTEST_SKIP() << "bash or xdotool is not installed";
  const fs::path home = fs::temp_directory_path() / ("kbf-" + std::to_string(::getpid()));
  test_support::prepare_window_test_home(home);
  std::vector<std::string> environment = test_support::window_test_environment(home, server->display(), "debug");
  for (const std::string& entry : std::initializer_list<std::string>{
           "DRI_PRIME=1", "KIVO_INTEGRATION=1", "KIVO_SHELL_PATH=" + bash->string(), "SHELL=" + bash->string()}) {
    environment.push_back(entry);
  }
  const char* executable = std::getenv("KIVO_EXECUTABLE");
  ASSERT_NE(executable, nullptr);
  test_support::KivoProcess kivo(executable, std::move(environment));

  std::optional<unsigned long> window;
  ASSERT_TRUE(wait_until(
      [&] {
        std::string found;
        server->run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(kivo.pid)}, &found);
        if (found.empty()) return kivo.ended();
        window = std::stoul(found);
        return true;
      },
      deadline));
  ASSERT_TRUE(window) << kivo.recent_output();
  std::string geometry;
  server->run({"xdotool", "getwindowgeometry", "--shell", std::to_string(*window)}, &geometry);
  int x = 0, y = 0, width = 0, height = 0;
  std::sscanf(geometry.c_str(), "WINDOW=%*d\nX=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &x, &y, &width, &height);
  server->run({"xdotool", "windowfocus", "--sync", std::to_string(*window)});
  const auto frame = [&] { return server->capture(x, y, width, height); };
  const auto type = [&](const std::string& text) { server->run({"xdotool", "type", "--delay", "5", text}); };
  const auto key = [&](const std::string& name) { server->run({"xdotool", "key", name}); };
  const auto run = [&](const std::string& command, const std::string& marker) {
    type(command + "; : > \"$HOME/" + marker + "\"");
    key("Return");
    return wait_until([&] { return fs::exists(home / marker); }, deadline);
  };
  // Two reads alike after a change: the frame has settled.
  const auto settled = [&] {
    XServer::Capture last = frame();
    wait_until(
        [&] {
          XServer::Capture next = frame();
          const bool same = next.pixels == last.pixels;
          last = std::move(next);
          return same;
        },
        deadline);
    return last;
  };

  ASSERT_TRUE(run("true", "ready")) << kivo.recent_output();
  const std::size_t before_listing = drawn_rows(settled());
  // More lines than the window holds; four of them hold a 7. The shell may be done before the
  // frame shows them all.
  ASSERT_TRUE(run("seq 1 40", "listed")) << kivo.recent_output();
  std::size_t unfiltered = 0;
  ASSERT_TRUE(wait_until(
      [&] {
        unfiltered = drawn_rows(settled());
        return unfiltered > before_listing * 2;
      },
      deadline))
      << "drawn rows: " << before_listing << " before the listing, " << unfiltered << " after it";

  key("shift+alt+f");
  type("7");
  std::size_t filtered = unfiltered;
  EXPECT_TRUE(wait_until(
      [&] {
        filtered = drawn_rows(frame());
        // Not half: the editor's own rows lie over the list.
        return filtered * 4 < unfiltered * 3;
      },
      deadline))
      << "drawn rows: " << unfiltered << " before, " << filtered << " with the filter\n"
      << kivo.recent_output();

  // Escape closes the editor; the block stays filtered until the keys switch its filter off.
  key("Escape");
  EXPECT_LT(drawn_rows(settled()) * 4, unfiltered * 3);
  key("shift+alt+f");
  std::size_t restored = 0;
  EXPECT_TRUE(wait_until(
      [&] {
        restored = drawn_rows(frame());
        return restored * 10 >= unfiltered * 9;
      },
      deadline))
      << "drawn rows: " << unfiltered << " before, " << restored << " with the filter off";

  type("exit");
  key("Return");
  EXPECT_EQ(kivo.wait_exit(), 0) << kivo.recent_output();
  fs::remove_all(home);
}

}  // namespace
}  // namespace kivo
