// The real kivo executable for window tests, with its standard output and error collected beside
// it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "windowing/x_server.h"

namespace kivo::test_support {

// Software rendering on a loaded machine: generous, but never a fixed wait.
inline constexpr auto window_deadline = std::chrono::milliseconds(std::chrono::seconds(60));
// The Dracula theme's background, which `prepare_window_test_home` chooses.
inline constexpr std::uint32_t dracula_background = 0x282a36;

// A fresh home for one run: its runtime folder private, the theme Dracula so that a drawn window
// cannot be mistaken for an undrawn, black one. Returns Kivo's configuration folder in it.
inline std::filesystem::path prepare_window_test_home(const std::filesystem::path& home) {
  namespace fs = std::filesystem;
  fs::remove_all(home);
  fs::create_directories(home / "run");
  ::chmod((home / "run").c_str(), 0700);
  const fs::path config = home / "config" / "kivo" / "Kivo";
  fs::create_directories(config);
  std::ofstream(config / "user_preferences.json") << R"({"Theme": "\"Dracula\""})";
  return config;
}

// What every window test gives the executable: that home and its desktop folders, the display,
// Mesa's software OpenGL through SDL's X11 driver, and the test fonts when the run names them.
inline std::vector<std::string> window_test_environment(const std::filesystem::path& home, const std::string& display,
                                                        const std::string& log_level) {
  std::vector<std::string> environment = {
      "HOME=" + home.string(),
      "PATH=" + std::string(std::getenv("PATH")),
      "DISPLAY=" + display,
      "XDG_CONFIG_HOME=" + (home / "config").string(),
      "XDG_DATA_HOME=" + (home / "data").string(),
      "XDG_STATE_HOME=" + (home / "state").string(),
      "XDG_CACHE_HOME=" + (home / "cache").string(),
      "XDG_RUNTIME_DIR=" + (home / "run").string(),
      "SPDLOG_LEVEL=" + log_level,
      "NO_COLOR=1",
      "SDL_VIDEODRIVER=x11",
      "LIBGL_ALWAYS_SOFTWARE=1",
  };
  if (const char* fonts = std::getenv("FONTCONFIG_FILE")) environment.push_back("FONTCONFIG_FILE=" + std::string(fonts));
  return environment;
}

class KivoProcess {
 public:
  KivoProcess(const char* executable, std::vector<std::string> environment) {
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
  KivoProcess(const KivoProcess&) = delete;
  KivoProcess& operator=(const KivoProcess&) = delete;
  ~KivoProcess() {
    // A spawn that failed leaves -1, which kill() would take for every process there is.
    if (!exit_status_ && pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    reader_.join();
  }

  std::string output() const {
    std::lock_guard lock(mutex_);
    return output_;
  }
  // What a failure message shows: the last lines of the log, without the settings' start-up
  // defaults, so the lines before the fault are not cut from a CI excerpt.
  std::string recent_output() const {
    std::istringstream in(output());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      if (line.find("to default value") == std::string::npos) lines.push_back(std::move(line));
    std::string recent;
    for (size_t i = lines.size() > 80 ? lines.size() - 80 : 0; i < lines.size(); ++i) recent += lines[i] + "\n";
    return recent;
  }
  bool logged(const std::string& text) const { return output().find(text) != std::string::npos; }
  std::size_t times_logged(const std::string& text) const {
    const std::string out = output();
    std::size_t count = 0;
    for (auto at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++count;
    return count;
  }
  // The text after `prefix` on the last line that holds it.
  std::optional<std::string> logged_after(const std::string& prefix) const {
    const std::string out = output();
    const auto at = out.rfind(prefix);
    if (at == std::string::npos) return std::nullopt;
    const auto start = at + prefix.size();
    return out.substr(start, out.find('\n', start) - start);
  }
  bool ended() { return wait_exit_for(std::chrono::milliseconds(0)).has_value(); }

  // Software rendering on a loaded machine: generous, but never a fixed wait.
  std::optional<int> wait_exit() { return wait_exit_for(std::chrono::seconds(60)); }

  // The exit status once the process has ended within `limit`; -1 when a signal ended it.
  std::optional<int> wait_exit_for(std::chrono::milliseconds limit) {
    kivoui::windowing::testing::wait_until(
        [&] {
          int status = 0;
          if (::waitpid(pid, &status, WNOHANG) != pid) return false;
          exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
          return true;
        },
        limit);
    return exit_status_;
  }

  pid_t pid = -1;

 private:
  mutable std::mutex mutex_;
  std::string output_;
  std::thread reader_;
  std::optional<int> exit_status_;
};

}  // namespace kivo::test_support
