// The real kivo executable for window tests, with its standard output and error collected beside
// it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "windowing/x_server.h"

namespace kivo::test_support {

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
