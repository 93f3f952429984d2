// Logging of the application process: where records go, their format, and the log files.
//
// Records go to "logs/<logfile_name>" in the data folder when standard output is not a terminal
// and neither CI nor KIVO_INTEGRATION is set; otherwise to standard error. The logs of the five
// previous runs are kept beside the file as "<name>.old.0" (newest) to "<name>.old.4"; only the
// process that holds the instance lock moves them. A crash-recovery child writes
// "<name>.recovery" until it takes over.
//
// `init` runs once on the main thread before other threads log. Each record is formatted whole
// and written with one unbuffered write, so records of different threads never interleave and a
// crash loses nothing that was logged. The file operations ignore file-system errors and do
// nothing in terminal mode.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <spdlog/common.h>
#include <spdlog/sinks/sink.h>

namespace kivo::logging {

struct InitError {
  std::string text;
};

// Stops the program with "Should not have already initialized a logger" on a second call. A
// main process first adds to the existing log file and moves nothing: it may be a later start
// that only forwards to the running instance, whose log that is.
std::expected<void, InitError> init(bool is_recovery_process);

// Called once this process is the one instance: sets the previous run's log aside for the
// rotation and writes a new log file from here on. Does nothing in terminal mode, for a
// crash-recovery child, or when `init` created the log file itself (it holds only this run's
// records); a file that cannot be created leaves the records where they went.
void start_own_log();

bool should_log_to_file();

// Background task after launch: shifts the ".old.n" files and files the previous run's log.
void rotate_logs();
void remove_recovery_log();
// The recovery child becomes the main process: its log takes the main log's name.
void adopt_recovery_log();

// The folder and base name of the log files ("logs" relative when the data folder is unknown).
std::filesystem::path log_directory();
std::string log_file_name();

// The sink of file mode: one unbuffered write of a formatted record per log call, to `fd` (owned).
spdlog::sink_ptr file_record_sink(int fd);

// "2026-12-27T08:00:00Z [INFO] message\n" (UTC, whole seconds).
std::string format_file_record(std::chrono::system_clock::time_point time, spdlog::level::level_enum level,
                               std::string_view message);

}  // namespace kivo::logging
