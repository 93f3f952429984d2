// Jobs: groups of child processes that end together with this application.
//
// The Linux stand-in for a job object: each child tied to a job runs in a process group of its
// own, is started with a parent-death signal (so it ends even when the application is killed),
// and its group is signalled when the application exits normally. A job is never closed or
// stored by the caller; it lives until the process ends.
//
// Thread-safe: jobs may be created and children assigned from any thread.
#pragma once

#include <sys/types.h>

#include <expected>
#include <optional>
#include <string>

namespace command::windows {

struct JobError {
  enum class Kind { create, assign, set_limits, query_limits };
  Kind kind;
  int os_error;  // errno

  // "Failed to assign process to job: " and the system's description with its code.
  std::string display_text() const;
};

struct JobOptions {
  // A started child (its pid, leader of its own process group) to put into the job.
  std::optional<pid_t> child;
  bool assign_current_process = false;
  // When false, children of the job's members may also leave it silently. Kept for callers that
  // state it; every child here leaves a job only by asking (`breakaway_from_job`).
  bool allow_breakaway_only = true;
};

// Creates a job as the options ask. A child that no longer runs cannot be assigned.
std::expected<void, JobError> create_job_object(const JobOptions& options);

// Puts this process into a new job, so children it starts later without breakaway end with it.
// Failures are logged, never fatal.
void create_job();

// Whether the process group of a child once assigned to a job still holds only that child's
// processes, so signalling it reaches nobody else's. Read at exit before the groups are ended.
bool job_group_is_ours(pid_t group);

// Whether `create_job` put this process into a job.
bool current_process_in_job();

}  // namespace command::windows
