// The application entry and its run sequence.
//
// `start` reads the command line, serves the two options that only print, and otherwise calls
// `run`, which prepares the process in a fixed order (feature flags, start instant, logging,
// single instance, preferences, crash recovery, the installation-detection child, the integration
// flag, the application identity) and runs the event loop on the calling thread, the UI thread,
// until the application quits.
#pragma once

#include <span>

#include "lib/args.h"
#include "program/entry.h"

namespace kivo {

program::ProgramResult start(std::span<const char* const> arguments);
program::ProgramResult run(Args args);

// "--dump-debug-info": the build's version and the system's identification on standard output.
program::ProgramResult dump_debug_info();

}  // namespace kivo
