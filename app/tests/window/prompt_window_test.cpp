// The chip prompt of the real executable as a user meets it, under a private Xvfb with bash in
// a temporary git repository: the branch chip's menu and the prompt editor, found on the screen
// by their colours and driven with xdotool.
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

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

// Dracula's colours as the prompt and the editor draw them.
constexpr std::uint32_t branch_yellow = 0xf1fa8c;  // the branch chip's name
constexpr std::uint32_t pwd_magenta = 0xff79c6;    // the working-directory chip
constexpr std::uint32_t dirty_green = 0x50fa7b;    // the dirty count
constexpr std::uint32_t time_red = 0xff5555;       // the time chip
constexpr std::uint32_t kubernetes_cyan = 0x8be9fd;
constexpr std::uint32_t unused_chip_fill = 0x383842;
constexpr std::uint32_t accent = 0x3a7bd5;  // the used chips' outline and "Save changes"
constexpr std::uint32_t dialog_background = 0x282830;
constexpr std::uint32_t used_chip_fill = 0x2a3141;  // the accent at a tenth over the dialog

struct Box {
  int min_x = 0, min_y = 0, max_x = -1, max_y = -1;
  bool empty() const { return max_x < min_x; }
  void add(int x, int y) {
    if (empty()) {
      *this = {x, y, x, y};
      return;
    }
    min_x = std::min(min_x, x), min_y = std::min(min_y, y), max_x = std::max(max_x, x), max_y = std::max(max_y, y);
  }
  int centre_x() const { return (min_x + max_x) / 2; }
  int centre_y() const { return (min_y + max_y) / 2; }
};

class PromptWindow : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (const char* tool : {"xdotool", "git", "bash"}) {
      if (!::kivo::util::find_executable(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    server = XServer::start();
    if (!server) GTEST_SKIP() << "Xvfb could not start";
    home = fs::temp_directory_path() / ("kpw-" + std::to_string(::getpid()));
    config = test_support::prepare_window_test_home(home);
    bash = ::kivo::util::find_executable("bash");
    repo = home / "repo";
    fs::create_directories(repo);
    ASSERT_EQ(std::system(("cd '" + repo.string() + "' && HOME='" + home.string() +
                           "' GIT_CONFIG_NOSYSTEM=1 git init -q -b main && HOME='" + home.string() +
                           "' GIT_CONFIG_NOSYSTEM=1 git -c user.email=t@e -c user.name=T commit -q --allow-empty -m one")
                              .c_str()),
              0);
  }
  void TearDown() override {
    kivo.reset();
    if (!home.empty()) fs::remove_all(home);
  }

  // The preference file with the Dracula theme and a chip prompt of these chips.
  void save_prompt(const std::vector<std::string>& chips) {
    std::string list;
    for (const auto& c : chips) list += std::string(list.empty() ? "" : ",") + R"({\"chip\":\")" + c + R"(\",\"config\":{}})";
    std::ofstream(config / "user_preferences.json")
        << R"({"Theme": "\"Dracula\"", "SavedPrompt": "{\"CustomChipSelection\":{\"chips\":[)" << list
        << R"(],\"same_line_prompt_enabled\":false,\"separator\":\"None\"}}"})";
  }
  std::string preferences() const {
    std::ifstream in(config / "user_preferences.json");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // A program of the session's PATH, found before the machine's own: a shell script.
  void fake_tool(const std::string& name, const std::string& body) {
    fs::create_directories(home / "bin");
    std::ofstream(home / "bin" / name) << "#!/bin/sh\n" << body;
    fs::permissions(home / "bin" / name, fs::perms::owner_all);
  }

  // `shell`: the session's shell program, bash when absent.
  void start(std::optional<fs::path> shell = std::nullopt) {
    const char* executable = std::getenv("KIVO_EXECUTABLE");
    ASSERT_NE(executable, nullptr);
    auto environment = test_support::window_test_environment(home, server->display(), "debug");
    for (std::string entry : {"DRI_PRIME=1", "KIVO_INTEGRATION=1", "GIT_CONFIG_NOSYSTEM=1"}) environment.push_back(entry);
    if (fs::exists(home / "bin")) {
      for (auto& entry : environment) {
        if (entry.starts_with("PATH=")) entry.insert(5, (home / "bin").string() + ":");
      }
    }
    const fs::path program = shell.value_or(*bash);
    environment.push_back("KIVO_SHELL_PATH=" + program.string());
    environment.push_back("SHELL=" + program.string());
    kivo.emplace(executable, std::move(environment));
    std::string found;
    ASSERT_TRUE(wait_until(
        [&] {
          found.clear();
          server->run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(kivo->pid)}, &found);
          return !found.empty() || kivo->ended();
        },
        deadline));
    ASSERT_FALSE(found.empty()) << kivo->recent_output();
    window = std::stoul(found);
    std::string out;
    server->run({"xdotool", "getwindowgeometry", "--shell", std::to_string(window)}, &out);
    std::sscanf(out.c_str(), "WINDOW=%*d\nX=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &x, &y, &width, &height);
    xdotool({"windowfocus", "--sync", std::to_string(window)});
    ASSERT_TRUE(wait_until([&] { return kivo->logged("Prompt line: "); }, deadline)) << kivo->recent_output();
  }

  void xdotool(std::vector<std::string> args) const {
    args.insert(args.begin(), "xdotool");
    EXPECT_EQ(server->run(args), 0);
  }
  void type(const std::string& text) const { xdotool({"type", "--delay", "5", text}); }
  void key(const std::string& k) const { xdotool({"key", k}); }
  void move_to(int px, int py) const { xdotool({"mousemove", std::to_string(px), std::to_string(py)}); }

  XServer::Capture frame() const { return server->capture(x, y, width, height); }
  // The pixels of one colour; `band` keeps only those in the lowest band of that many rows
  // (the input's prompt, below the blocks' headers that show the same colours).
  Box find(std::uint32_t colour, int tolerance = 3, std::optional<int> band = std::nullopt) const {
    const auto shot = frame();
    Box all;
    for (int row = 0; row < shot.height; ++row)
      for (int col = 0; col < shot.width; ++col)
        if (near_pixel(shot.at(col, row), colour, tolerance)) all.add(col, row);
    if (!band || all.empty()) return all;
    Box low;
    for (int row = std::max(0, all.max_y - *band); row <= all.max_y; ++row)
      for (int col = 0; col < shot.width; ++col)
        if (near_pixel(shot.at(col, row), colour, tolerance)) low.add(col, row);
    return low;
  }
  // The first non-empty box `look` finds before the deadline.
  template <class Look>
  static Box wait_for_box(Look&& look) {
    Box found;
    EXPECT_TRUE(wait_until(
        [&] {
          found = look();
          return !found.empty();
        },
        deadline));
    return found;
  }
  Box wait_for(std::uint32_t colour, int tolerance = 3, std::optional<int> band = std::nullopt) const {
    return wait_for_box([&] { return find(colour, tolerance, band); });
  }
  // Pixels of a filled area, not of anti-aliased text edges: runs of `min_run` in a row.
  static constexpr int min_run = 6;
  // `band`: only the lowest rows of that many.
  Box find_area(std::uint32_t colour, int tolerance, std::optional<int> band = std::nullopt) const {
    const auto shot = frame();
    Box found;
    int lowest = shot.height - 1;
    if (band) {
      const Box all = find_area(colour, tolerance);
      if (all.empty()) return all;
      lowest = all.max_y;
    }
    for (int row = band ? std::max(0, lowest - *band) : 0; row <= lowest; ++row) {
      int run = 0;
      for (int col = 0; col < shot.width; ++col) {
        run = near_pixel(shot.at(col, row), colour, tolerance) ? run + 1 : 0;
        if (run >= min_run) found.add(col, row);
      }
    }
    return found;
  }
  Box wait_for_area(std::uint32_t colour, int tolerance, std::optional<int> band = std::nullopt) const {
    return wait_for_box([&] { return find_area(colour, tolerance, band); });
  }
  void run(const std::string& command) {
    const std::size_t prompts = kivo->times_logged("Received Precmd hook");
    type(command);
    key("Return");
    ASSERT_TRUE(wait_until([&] { return kivo->times_logged("Received Precmd hook") > prompts; }, deadline))
        << kivo->recent_output();
  }
  std::string head() const {
    std::ifstream in(repo / ".git" / "HEAD");
    std::string line;
    std::getline(in, line);
    return line;
  }

  std::unique_ptr<XServer> server;
  fs::path home, config, repo;
  std::optional<fs::path> bash;
  std::optional<test_support::KivoProcess> kivo;
  unsigned long window = 0;
  int x = 0, y = 0, width = 0, height = 0;
};

TEST_F(PromptWindow, TheBranchMenuListsABranchMadeWithoutSwitchingAndChecksItOut) {
  save_prompt({"WorkingDirectory", "ShellGitBranch"});
  start();
  run("cd ~/repo");
  ASSERT_TRUE(wait_until([&] { return kivo->logged(" ~/repo git:(main)\n"); }, deadline)) << kivo->recent_output();
  run("git branch feat");
  ASSERT_EQ(head(), "ref: refs/heads/main");
  ASSERT_TRUE(wait_until([&] { return kivo->logged("Updating prompt on_click value of ShellGitBranch to Some([\"  feat\", \"* main\""); },
                         deadline))
      << kivo->recent_output();

  // The input's branch chip: the lowest yellow text on the screen. A click may come before the
  // new values reach the prompt (they settle after a quiet period): then the menu is closed and
  // opened again, as a user would.
  const Box chip = wait_for(branch_yellow, 3, 20);
  const auto closed = frame();
  const std::string opened = "Opened the menu of ShellGitBranch: ";
  ASSERT_TRUE(wait_until(
      [&] {
        const std::size_t before = kivo->times_logged(opened);
        xdotool({"mousemove", std::to_string(x + chip.centre_x()), std::to_string(y + chip.centre_y()), "click", "1"});
        if (!wait_until([&] { return kivo->times_logged(opened) > before; }, 10s)) return false;
        if (kivo->logged_after(opened) == "main, feat") return true;
        key("Escape");
        return false;
      },
      deadline))
      << kivo->recent_output();
  // The input stands at the window's bottom: the menu opens above the chip, whole.
  Box menu;
  ASSERT_TRUE(wait_until(
      [&] {
        const auto now = frame();
        menu = {};
        // Above the chip only: the chip's hover shade and the caret below it change too.
        for (int row = 0; row < chip.min_y - 4; ++row)
          for (int col = 0; col < now.width; ++col)
            if (now.at(col, row) != closed.at(col, row)) menu.add(col, row);
        return !menu.empty() && menu.max_x - menu.min_x > 100 && menu.max_y - menu.min_y > 30;
      },
      deadline))
      << kivo->recent_output();

  // The keys are the menu's: Down to the new branch, Enter checks it out in the session.
  key("Down");
  key("Return");
  EXPECT_TRUE(wait_until([&] { return head() == "ref: refs/heads/feat"; }, deadline)) << kivo->recent_output();
  EXPECT_TRUE(wait_until([&] { return kivo->logged(" ~/repo git:(feat)\n"); }, deadline)) << kivo->recent_output();
}

TEST_F(PromptWindow, AChipDraggedIntoThePromptIsSavedToThePreferenceFile) {
  save_prompt({"WorkingDirectory"});
  start();
  // A right click on the typed line, the input's last, at the window's bottom, opens the input's
  // menu (above the pointer: there is no room below).
  const Box prompt = wait_for(pwd_magenta, 3, 20);
  const int click_x = x + prompt.min_x + 10, click_y = y + height - 16;
  const auto before = frame();
  xdotool({"mousemove", std::to_string(click_x), std::to_string(click_y), "click", "3"});
  // The menu is what changed: "Edit Prompt" is its second item, below "Paste".
  Box menu;
  ASSERT_TRUE(wait_until(
      [&] {
        const auto now = frame();
        menu = {};
        for (int row = 0; row < now.height; ++row)
          for (int col = 0; col < now.width; ++col)
            if (now.at(col, row) != before.at(col, row) && std::abs(row - (click_y - y)) > 10) menu.add(col, row);
        return !menu.empty() && menu.max_x - menu.min_x > 100;
      },
      deadline))
      << kivo->recent_output();
  xdotool({"mousemove", std::to_string(x + menu.min_x + 60), std::to_string(y + menu.min_y + 4 + 24 + 12), "click", "1"});
  EXPECT_TRUE(wait_until([&] { return kivo->logged("dispatching typed action: OpenPromptEditor"); }, deadline))
      << kivo->recent_output();

  // The first unused chip ("Username") is pressed, moved past the end of the used row and let
  // go there.
  // The dialog's own colours are looked for inside it only (the tab bar has a like grey).
  const Box dialog = wait_for_area(dialog_background, 1);
  const auto inside_dialog = [&](std::uint32_t colour, int tolerance, int from_row, int to_row) {
    const auto shot = frame();
    Box found;
    for (int row = std::max(from_row, dialog.min_y); row <= std::min(to_row, dialog.max_y); ++row) {
      int run = 0;
      for (int col = dialog.min_x; col <= dialog.max_x; ++col) {
        run = near_pixel(shot.at(col, row), colour, tolerance) ? run + 1 : 0;
        if (run >= min_run) found.add(col, row);
      }
    }
    return found;
  };
  // The first unused chip: the first row of its fill, a little in from its left end.
  Box unused;
  {
    const Box area = inside_dialog(unused_chip_fill, 1, 0, height);
    ASSERT_FALSE(area.empty());
    unused = inside_dialog(unused_chip_fill, 1, area.min_y, area.min_y);
  }
  const int from_x = x + unused.min_x + 6, from_y = y + unused.min_y + 8;
  // The used row's one chip, and "Save changes", the lowest accent-filled area.
  const Box used = inside_dialog(used_chip_fill, 2, 0, height);
  const Box save = wait_for_area(accent, 2, 30);
  ASSERT_FALSE(used.empty());
  const int to_x = x + used.max_x + 40, to_y = y + used.centre_y();
  move_to(from_x, from_y);
  xdotool({"mousedown", "1"});
  for (int step = 1; step <= 10; ++step) {
    move_to(from_x + (to_x - from_x) * step / 10, from_y + (to_y - from_y) * step / 10);
  }
  xdotool({"mouseup", "1"});
  // It joins the used row: two chips there now.
  EXPECT_TRUE(wait_until([&] { return inside_dialog(used_chip_fill, 2, 0, height).max_x > used.max_x + 20; }, deadline));

  // "Save changes", enabled by the edit.
  xdotool({"mousemove", std::to_string(x + save.centre_x()), std::to_string(y + save.centre_y()), "click", "1"});
  EXPECT_TRUE(wait_until([&] { return preferences().find("Username") != std::string::npos; }, deadline))
      << preferences() << kivo->recent_output();
  EXPECT_NE(preferences().find(R"("SavedPrompt": "{\"CustomChipSelection\":{\"chips\":[{\"chip\":\"WorkingDirectory\",)"
                               R"(\"config\":{}},{\"chip\":\"Username\",\"config\":{}}],\"same_line_prompt_enabled\":false,)"
                               R"(\"separator\":\"None\"}}")"),
            std::string::npos)
      << preferences();
  // The prompt follows the saved arrangement.
  EXPECT_TRUE(wait_until([&] { return kivo->logged_after("Prompt line: ").value_or("").find(' ') != std::string::npos; },
                         deadline))
      << kivo->recent_output();
}


// The prompt line the input shows last, as the log tells it.
std::string last_line(const test_support::KivoProcess& kivo) { return kivo.logged_after("Prompt line: ").value_or(""); }

TEST_F(PromptWindow, ThePromptShowsTheDirectoryAndBranchAndTheNextOneTheDirtyCount) {
  save_prompt({"WorkingDirectory", "ShellGitBranch", "GitDirtyFiles"});
  start();
  run("cd ~/repo");
  ASSERT_TRUE(wait_until([&] { return last_line(*kivo) == "~/repo git:(main)"; }, deadline)) << kivo->recent_output();
  // The directory in magenta and the branch in yellow, on the input's prompt row.
  const Box directory = wait_for(pwd_magenta, 3, 20);
  const Box branch = wait_for(branch_yellow, 3, 20);
  EXPECT_LT(directory.max_x, branch.min_x);
  // The branch's "git:(" and ")" are green, as the count will be.
  const Box clean = wait_for(dirty_green, 3, 20);

  run("touch a b c");
  ASSERT_TRUE(wait_until([&] { return last_line(*kivo) == "~/repo git:(main)\u00B13"; }, deadline))
      << kivo->recent_output();
  // The count: more green right of the branch's closing bracket.
  EXPECT_TRUE(wait_until([&] { return find(dirty_green, 3, 20).max_x > clean.max_x + 4; }, deadline));
}

TEST_F(PromptWindow, TheTimeChipIsComputedAgainEverySecond) {
  save_prompt({"Time24"});
  start();
  const std::string computed = "Updating prompt value of Time24 to Some(";
  ASSERT_TRUE(wait_until([&] { return kivo->logged(computed); }, deadline)) << kivo->recent_output();
  const std::string line = last_line(*kivo);
  ASSERT_EQ(line.size(), 5u) << line;
  EXPECT_EQ(line[2], ':') << line;
  EXPECT_FALSE(wait_for(time_red, 3, 20).empty()) << "the time is drawn in the theme's red";
  // Three more computations: about three seconds, neither a busy loop nor a stopped timer.
  const auto from = std::chrono::steady_clock::now();
  const std::size_t before = kivo->times_logged(computed);
  ASSERT_TRUE(wait_until([&] { return kivo->times_logged(computed) >= before + 3; }, deadline)) << kivo->recent_output();
  EXPECT_GT(std::chrono::steady_clock::now() - from, 1500ms);
}

TEST_F(PromptWindow, TheKubernetesChipShowsOnlyWhileAKubernetesToolIsTyped) {
  fake_tool("kubectl", "[ \"$*\" = 'config current-context' ] && echo prod-ctx\n");
  save_prompt({"WorkingDirectory", "KubernetesContext"});
  start();
  run("cd ~/repo");
  ASSERT_TRUE(wait_until([&] { return last_line(*kivo) == "~/repo"; }, deadline)) << kivo->recent_output();
  type("kubectl get pods");
  ASSERT_TRUE(wait_until([&] { return last_line(*kivo) == "~/repo \u2388 prod-ctx"; }, deadline)) << kivo->recent_output();
  EXPECT_FALSE(wait_for(kubernetes_cyan, 3, 40).empty()) << "the context is drawn in the theme's cyan";
  key("ctrl+u");
  EXPECT_TRUE(wait_until([&] { return last_line(*kivo) == "~/repo"; }, deadline)) << kivo->recent_output();
}

TEST_F(PromptWindow, ASubversionRootWhoseNameHoldsASpaceGivesTheWholeName) {
  fake_tool("svn", "case \"$*\" in 'info --show-item wc-root') echo \"$HOME/my trunk\";; status) ;; *) exit 1;; esac\n");
  save_prompt({"SvnBranch", "SvnDirtyItems"});
  start();
  EXPECT_TRUE(wait_until([&] { return last_line(*kivo) == "svn:(my trunk)"; }, deadline)) << kivo->recent_output();
}

TEST_F(PromptWindow, ARepositorysFileSystemMonitorNeverRunsForThePrompt) {
  // A repository whose configuration names a monitor program, which leaves a marker.
  const fs::path watched = home / "watched", marker = home / "monitor-ran";
  fs::create_directories(watched);
  std::ofstream(home / "monitor.sh") << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
  fs::permissions(home / "monitor.sh", fs::perms::owner_all);
  const std::string git = "cd '" + watched.string() + "' && HOME='" + home.string() + "' GIT_CONFIG_NOSYSTEM=1 git ";
  ASSERT_EQ(std::system((git + "init -q -b main && " + git + "-c user.email=t@e -c user.name=T commit -q --allow-empty -m one && " +
                         git + "config core.fsmonitor '" + (home / "monitor.sh").string() + "' && touch new")
                            .c_str()),
            0);
  ASSERT_FALSE(fs::exists(marker));
  save_prompt({"WorkingDirectory", "ShellGitBranch", "GitDirtyFiles"});
  start();
  run("cd ~/watched");
  ASSERT_TRUE(wait_until([&] { return last_line(*kivo) == "~/watched git:(main)\u00B11"; }, deadline))
      << kivo->recent_output();
  EXPECT_FALSE(fs::exists(marker)) << "the prompt ran the repository's monitor";
  // The repository's own git does run it: the marker would have shown.
  ASSERT_EQ(std::system((git + "status --porcelain > /dev/null").c_str()), 0);
  EXPECT_TRUE(fs::exists(marker));
}

TEST_F(PromptWindow, AFishSessionShowsItsHomeAsATilde) {
  const auto fish = ::kivo::util::find_executable("fish");
  if (!fish) GTEST_SKIP() << "fish is not installed";
  // A user's start-up file: a greeting, an alias and an abbreviation.
  fs::create_directories(home / "config" / "fish");
  std::ofstream(home / "config" / "fish" / "config.fish")
      << "set -g fish_greeting 'Hello from fish'\nalias ll 'ls -l'\nabbr -a gs git status\n";
  save_prompt({"WorkingDirectory"});
  start(*fish);
  ASSERT_TRUE(wait_until([&] { return last_line(*kivo) == "~"; }, deadline)) << kivo->recent_output();
  run("cd ~/repo");
  EXPECT_TRUE(wait_until([&] { return last_line(*kivo) == "~/repo"; }, deadline)) << kivo->recent_output();
}

}  // namespace
}  // namespace kivo
