/*
 * Chooses between two entry functions from the command line, runs the chosen one and turns its
 * result into the process exit status. program_main wraps the real entries in closures and passes
 * them to main, which sets the channel state before either can run.
 */
#include "entry.h"

#include <algorithm>
#include <cstdio>

#include "channel/state.h"
#include "server.h"
#include "lib/run.h"

namespace kivo::program {

bool wants_installation_detection_server(std::span<const char* const> arguments) {
  // Arguments that are not valid text still compare byte for byte, and so never match.
  return std::ranges::any_of(arguments, [](const char* argument) {
    // The null test has to come first: building a string_view from a null pointer is undefined.
    return argument != nullptr && std::string_view(argument) == app_installation_detection::server_switch;
  });
}

ProgramResult main(std::span<const char* const> arguments, const Entry& application, const Entry& server) {
  kivo_core::channel::ChannelState::init(kivo_core::channel::build_config());
  if (wants_installation_detection_server(arguments)) return server();
  return application();
}

int exit_status(const ProgramResult& result) {
  if (result) return 0;
  std::fprintf(stderr, "Error: %s\n", result.error().debug_text.c_str());
  return 1;
}

int program_main(int argc, const char* const* argv) {
  std::span<const char* const> arguments(argv, static_cast<std::size_t>(argc));
  auto application = [arguments] { return kivo::start(arguments); };
  auto server = []() -> ProgramResult {
    auto served = app_installation_detection::run_server();
    // Keeps just the debug text, the form exit_status prints.
    if (!served) return std::unexpected(ProgramError{served.error().debug_text()});
    return {};
  };
  return exit_status(main(arguments, application, server));
}

}  // namespace kivo::program
