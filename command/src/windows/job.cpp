#include "windows/job.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "log.h"

namespace command::windows {
namespace {

std::atomic<bool> process_in_job{false};

// Process groups of the children assigned to a job, signalled at normal exit. The parent-death
// signal covers the direct child when the application is killed; this covers its descendants
// when the application ends on its own.
struct JobGroups {
  std::mutex mutex;
  std::vector<pid_t> groups;
};

JobGroups& job_groups() {
  static auto* groups = new JobGroups;  // never destroyed: the exit hook runs after statics die
  return *groups;
}

void end_job_groups() {
  auto& groups = job_groups();
  std::lock_guard lock(groups.mutex);
  for (pid_t group : groups.groups) {
    if (job_group_is_ours(group)) ::killpg(group, SIGKILL);
  }
}

std::once_flag exit_hook_once;

void install_exit_hook() {
  std::call_once(exit_hook_once, [] { std::atexit(end_job_groups); });
}

}  // namespace

bool job_group_is_ours(pid_t group) {
  // A group's number is not handed out again while any process is in the group. So either its
  // leader is our own child still, or the leader is gone and any members left are its
  // descendants; a process of that number with another parent means the group ended and the
  // number now belongs to someone else.
  std::ifstream stat("/proc/" + std::to_string(group) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const auto close = line.rfind(')');
  if (close == std::string::npos) return false;
  char state = 0;
  int parent = 0;
  if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2) return false;
  return parent == ::getpid();
}

std::string JobError::display_text() const {
  const char* prefix = "";
  switch (kind) {
    case Kind::create: prefix = "Failed to create job: "; break;
    case Kind::assign: prefix = "Failed to assign process to job: "; break;
    case Kind::set_limits: prefix = "Failed to set info for job: "; break;
    case Kind::query_limits: prefix = "Failed to get info for job: "; break;
  }
  return fmt::format("{}{} (os error {})", prefix, std::strerror(os_error), os_error);
}

std::expected<void, JobError> create_job_object(const JobOptions& options) {
  if (options.child) {
    // A child that already ended (or was reaped) cannot join; its group must be its own, or
    // signalling the group would reach processes that are not ours to end.
    if (::kill(*options.child, 0) != 0) {
      return std::unexpected(JobError{JobError::Kind::assign, errno});
    }
    if (::getpgid(*options.child) != *options.child) {
      return std::unexpected(JobError{JobError::Kind::assign, EPERM});
    }
  }
  install_exit_hook();
  if (options.assign_current_process) process_in_job.store(true);
  if (options.child) {
    auto& groups = job_groups();
    std::lock_guard lock(groups.mutex);
    groups.groups.push_back(*options.child);
  }
  return {};
}

void create_job() {
  auto created = create_job_object({.child = std::nullopt,
                                    .assign_current_process = true,
                                    .allow_breakaway_only = true});
  if (!created) {
    kivo::log::get("command::windows")
        ->error("Failed to create job object for the program: {}", created.error().display_text());
  }
}

bool current_process_in_job() { return process_in_job.load(); }

}  // namespace command::windows
