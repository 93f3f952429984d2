// The one reporting step for recoverable errors.
//
// An error is logged at warning level; when it is worth reporting it is also handed to error
// reporting and logged at error level instead. The record's target is
// "util::errors::report_error" and it names the caller's module and source file.
#pragma once

#include <functional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace kivo_core::errors {

struct ReportedError {
  std::string message;
  std::vector<std::string> causes;  // outermost first
  // Transport failures and a disabled account are expected and not worth sending.
  bool worth_reporting = true;

  // The error followed by each cause after ": ".
  std::string alternate_form() const;
};

using ErrorReporter = std::function<void(const ReportedError& error, std::string_view module)>;

// Installs where reportable errors go (crash reporting); without one they are only logged.
void set_error_reporter(ErrorReporter reporter);

void report_error(const ReportedError& error, std::string_view module,
                  std::source_location location = std::source_location::current());

}  // namespace kivo_core::errors
