// The program's main: stores the channel configuration, then runs either the
// installation-detection server or the application.
#pragma once

#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace kivo::program {

struct ProgramError {
  std::string debug_text;
};

using ProgramResult = std::expected<void, ProgramError>;
using Entry = std::function<ProgramResult()>;

// True when any argument, the program path included, is exactly the server switch.
bool wants_installation_detection_server(std::span<const char* const> arguments);

// Steps 1-5 of main: init the channel state with this build's record, scan the arguments and run
// one of the two entries. `application` and `server` are the real entries in the executable.
ProgramResult main(std::span<const char* const> arguments, const Entry& application, const Entry& server);

// The start routine: success is status 0; an error prints "Error: " and its debug text on
// standard error and is status 1.
int exit_status(const ProgramResult& result);

// Everything the process entry does, with the real entries.
int program_main(int argc, const char* const* argv);

}  // namespace kivo::program
