/*
 * Flattens an error into one log line and, when it is worth reporting, first passes it to a
 * process-wide callback. Each such report copies the callback out under a mutex, so one that has
 * taken its copy still uses it if another thread installs a replacement.
 */
#include "report_error.h"

#include <mutex>

#include "log.h"

namespace kivo_core::errors {
namespace {

std::mutex reporter_mutex;
ErrorReporter installed_reporter;

}  // namespace

std::string ReportedError::alternate_form() const {
  std::string out = message;
  // Message "open" with causes "io" and "denied" gives "open: io: denied"; without causes the
  // message stands alone.
  for (const auto& cause : causes) {
    out += ": ";
    out += cause;
  }
  return out;
}

void set_error_reporter(ErrorReporter reporter) {
  std::lock_guard lock(reporter_mutex);
  installed_reporter = std::move(reporter);
}

void report_error(const ReportedError& error, std::string_view module, std::source_location location) {
  static const auto logger = kivo::log::get("util::errors::report_error");
  auto level = spdlog::level::warn;
  if (error.worth_reporting) {
    ErrorReporter reporter;
    {
      std::lock_guard lock(reporter_mutex);
      reporter = installed_reporter;
    }
    // Called without the lock held: the reporter may log or report errors of its own.
    if (reporter) reporter(error, module);
    level = spdlog::level::err;
  }
  logger->log(level, "[{} {}:{}] {}", module, location.file_name(), location.line(), error.alternate_form());
}

}  // namespace kivo_core::errors
