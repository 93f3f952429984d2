#include "app_services/crash_recovery.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app_services/crash_reporting.h"
#include "log.h"
#include "logging/logging.h"
#include "util/windows_util.h"

extern char** environ;

namespace kivo::crash_recovery {
namespace {

auto logger() { return kivo::log::get("kivo::crash_recovery"); }

std::mutex watch_mutex;
bool child_watching = false;  // guarded by `watch_mutex`

void set_watch_flag(bool value) {
  std::lock_guard lock(watch_mutex);
  child_watching = value;
}

bool step_applied(const GraphicsStep& step) {
  const char* value = std::getenv(step.variable);
  return value != nullptr && std::string_view(value) == step.value;
}

// Returns once `parent` has ended. A failing wait is logged once and retried at a slow pace.
void wait_for_parent(pid_t parent) {
  logger()->debug("Waiting for parent with pid {} to crash...", parent);
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, parent, 0));
  if (pidfd < 0) {
    if (errno == ESRCH) return;  // already gone
    logger()->error("Encountered error while waiting on parent process: {}", std::strerror(errno));
    while (::kill(parent, 0) == 0 || errno == EPERM) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return;
  }
  bool reported = false;
  for (;;) {
    pollfd fd{pidfd, POLLIN, 0};
    int ready = ::poll(&fd, 1, -1);
    if (ready > 0) break;
    if (ready < 0 && errno == EINTR) continue;
    if (!reported) logger()->error("Encountered error while waiting on parent process: {}", std::strerror(errno));
    reported = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ::close(pidfd);
}

std::optional<pid_t> spawn_child(const GraphicsStep& step) {
  auto found = util::current_executable();
  if (!found) {
    logger()->error("Failed to spawn crash recovery child process: {}", found.error());
    return std::nullopt;
  }
  const std::filesystem::path& executable = *found;
  std::string parent = "--parent-pid=" + std::to_string(::getpid());
  std::string mechanism = "--crash-recovery-mechanism=" + std::string(recovery_mechanism_name(step.mechanism));
  std::vector<char*> argv = {const_cast<char*>(executable.c_str()), parent.data(), mechanism.data(), nullptr};
  std::vector<std::string> environment;
  std::string assignment = std::string(step.variable) + "=";
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!std::string_view(*entry).starts_with(assignment)) environment.emplace_back(*entry);
  }
  environment.push_back(assignment + step.value);
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A session of its own: the signal that ends the application's process group spares it.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  int failed = ::posix_spawn(&pid, executable.c_str(), nullptr, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) {
    logger()->error("Failed to spawn crash recovery child process: {}", std::strerror(failed));
    return std::nullopt;
  }
  return pid;
}

}  // namespace

const std::vector<GraphicsStep>& graphics_chain() {
  static const std::vector<GraphicsStep> chain = {
      {RecoveryMechanism::DisableOpenGl, "SDL_VIDEODRIVER", "x11"},
      {RecoveryMechanism::ForceVulkan, "DRI_PRIME", "1"},
      {RecoveryMechanism::ForceDedicatedGpu, "LIBGL_ALWAYS_SOFTWARE", "1"},
  };
  return chain;
}

bool watch_flag() {
  std::lock_guard lock(watch_mutex);
  return child_watching;
}

std::optional<CrashRecoveryState> init(const Args& args, kivo_core::user_preferences::UserPreferences& preferences) {
  const auto& chain = graphics_chain();
  if (args.crash_recovery_mechanism) {
    if (!args.parent_pid) {
      logger()->error("--parent-pid must be set if crash-recovery-mechanism is set");
      std::exit(1);
    }
    wait_for_parent(static_cast<pid_t>(*args.parent_pid));
    logger()->info("Parent has crashed; continuing execution.");
    kivo::logging::adopt_recovery_log();
    auto recorded = preferences.write_value(recorded_mechanism_key,
                                            "\"" + std::string(recovery_mechanism_name(*args.crash_recovery_mechanism)) + "\"");
    if (!recorded) logger()->error("Could not record the crash-recovery mechanism: {}", recorded.error().message());
  } else if (auto stored = preferences.read_value(recorded_mechanism_key); stored && *stored) {
    // A fresh start begins where the last take-over left the chain.
    for (const auto& step : chain) {
      ::setenv(step.variable, step.value, 1);
      if ("\"" + std::string(recovery_mechanism_name(step.mechanism)) + "\"" == **stored) break;
    }
  }
  const GraphicsStep* next = nullptr;
  for (const auto& step : chain) {
    if (!step_applied(step)) {
      next = &step;
      break;
    }
  }
  if (next == nullptr) return std::nullopt;
  logger()->debug("Spawning crash recovery child process");
  auto child = spawn_child(*next);
  if (!child) return std::nullopt;
  set_watch_flag(true);
  return CrashRecoveryState{*child, {}, {}, true};
}

void CrashRecovery::kill_child() {
  if (!state_ || !state_->child_running) return;
  ::kill(state_->child, SIGKILL);
  int status = 0;
  while (::waitpid(state_->child, &status, 0) < 0 && errno == EINTR) {
  }
  set_watch_flag(false);
  state_->child_running = false;
  kivo::logging::remove_recovery_log();
}

void CrashRecovery::on_frame_render_failure(kivoui::WindowId window) {
  if (!state_) return;
  state_->successful_frames.erase(window);
  if (++state_->consecutive_failures[window] >= 3) {
    logger()->error("Failed to render a frame {} times in a row; exiting...", 3);
    crash_reporting::uninit();
    std::exit(1);
  }
}

bool CrashRecovery::on_frame_rendered(kivoui::WindowId window) {
  if (!state_) return false;
  state_->consecutive_failures[window] = 0;
  if (++state_->successful_frames[window] < 10) return false;
  kill_child();
  logger()->info("Successfully drew {} frames; killing crash recovery child process", 10);
  state_.reset();
  return true;
}

void CrashRecovery::terminate() {
  kill_child();
  state_.reset();
}

}  // namespace kivo::crash_recovery
