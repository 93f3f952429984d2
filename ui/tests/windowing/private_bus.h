// A D-Bus daemon of one test's own, standing in for the session bus (and, when asked, the system
// bus too), so that the desktop services under test talk to peers the test controls.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

extern char** environ;

namespace kivoui::windowing::testing {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// dbus-daemon with its address in DBUS_SESSION_BUS_ADDRESS (and DBUS_SYSTEM_BUS_ADDRESS when
// `as_system_bus_too`) while it runs.
class PrivateBus {
 public:
  bool start(bool as_system_bus_too = false) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address", nullptr};
    int rc = posix_spawnp(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      pid_ = 0;
      return false;
    }
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') address_ += c;
    close(fds[0]);
    if (address_.empty()) return false;
    session_.emplace("DBUS_SESSION_BUS_ADDRESS", address_.c_str());
    if (as_system_bus_too) system_.emplace("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str());
    return true;
  }
  ~PrivateBus() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = 0;
  std::string address_;
  std::optional<ScopedEnv> session_, system_;
};

}  // namespace kivoui::windowing::testing
