#include "lib/run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app_services/single_instance.h"
#include "channel/state.h"
#include "features/feature_flag.h"
#include "lib/launch.h"
#include "lib/lifecycle.h"
#include "lib/platform_app.h"
#include "log.h"
#include "logging/logging.h"
#include "platform/app_user_model_id.h"
#include "server_process.h"
#include "user_preferences/json_file.h"
#include "windowing/native/app.h"

#ifndef KIVO_VERSION
#define KIVO_VERSION "0.0.0"
#endif

extern char** environ;

namespace kivo {
namespace {

using program::ProgramError;
using program::ProgramResult;

auto logger() { return kivo::log::get("kivo"); }

// Runs `sh -c "uname -a 2>&1"` and answers its standard output, or the start error's text.
std::string uname_output() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::strerror(errno);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  const char* argv[] = {"sh", "-c", "uname -a 2>&1", nullptr};
  pid_t pid = -1;
  int failed = ::posix_spawnp(&pid, "sh", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string output;
  if (failed == 0) {
    std::array<char, 4096> buffer;
    for (ssize_t n; (n = ::read(fds[0], buffer.data(), buffer.size())) > 0;) output.append(buffer.data(), n);
    int status = 0;
    ::waitpid(pid, &status, 0);
  } else {
    output = std::strerror(failed);
  }
  ::close(fds[0]);
  return output;
}

}  // namespace

ProgramResult dump_debug_info() {
  std::printf("Kivo version: Some(\"%s\")\n", KIVO_VERSION);
  std::string output = uname_output();
  while (!output.empty() && std::isspace(static_cast<unsigned char>(output.back()))) output.pop_back();
  std::printf("uname(1) output: %s\n", output.c_str());
  return {};
}

ProgramResult start(std::span<const char* const> arguments) {
  Args args = Args::parse(arguments);
  if (args.dump_debug_info) return dump_debug_info();
  if (args.print_telemetry_events) {
    kivo_core::features::turn_on(kivo_core::features::enable_startup_flags());
    // The telemetry catalogue is not part of this build yet: it has no events to print.
    std::printf("{}\n");
    return {};
  }
  return run(std::move(args));
}

ProgramResult run(Args args) {
  bool integration = std::getenv("KIVO_INTEGRATION") != nullptr;
  kivo_core::features::turn_on(kivo_core::features::enable_startup_flags());
  interval_timer::IntervalTimer timer(std::chrono::steady_clock::now());

  bool recovery_child = args.crash_recovery_mechanism.has_value();
  if (auto logged = logging::init(recovery_child); !logged) {
    return std::unexpected(ProgramError{logged.error().text});
  }
  timer.mark("LOG_FILE_SETUP_COMPLETE");
  args.log_unknown_args();

  // A recovery child waits for its parent, which holds the lock; it takes the lock at launch.
  if (!recovery_child) {
    std::expected<void, app_services::ForwardArgsError> outcome =
        std::unexpected(app_services::ForwardArgsError::AfterAutoUpdate);
    // This process holds the lock: it is the one instance, and serves the later ones.
    const auto become_primary = [&] {
      outcome = std::unexpected(app_services::ForwardArgsError::NoOtherInstance);
      app_services::start_uri_server_ahead();
    };
    if (!args.finish_update) {
      if (app_services::acquire_lock()) {
        become_primary();
      } else {
        outcome = app_services::forward_startup_args(args);
        if (!outcome) {
          // The running instance may still be starting its server: one more try once it listens.
          // It may also be ending: then this one takes its place.
          logger()->error("Failed to forward startup args: {}; trying once more",
                          app_services::display_text(outcome.error()));
          if (app_services::wait_for_server_or_lock(std::chrono::seconds(3))) {
            become_primary();
          } else {
            outcome = app_services::forward_startup_args(args);
          }
          if (!outcome && outcome.error() != app_services::ForwardArgsError::NoOtherInstance) {
            // Starting anyway would put two instances on the same database and files.
            return std::unexpected(ProgramError{
                "Kivo is already running but did not take the start-up arguments: " +
                std::string(app_services::display_text(outcome.error()))});
          }
        }
      }
    }
    if (outcome) std::exit(0);
    logging::start_own_log();
  }

  auto preferences = kivoui_extras::user_preferences::for_channel();
  auto recovery = crash_recovery::init(args, *preferences);

  // Integration runs start many instances side by side; only one could bind the server's fixed port.
  if (!integration) app_installation_detection::spawn_server_process();

  AppCallbacks callbacks = lifecycle::make_callbacks(integration);
  kivoui::platform::init_app_user_model_id(kivo_core::channel::ChannelState::app_id().to_string());

  LaunchState state{std::move(args), std::move(timer), std::move(recovery), std::move(preferences)};
  auto ran = run_platform_app(std::move(callbacks), integration,
                              [&state](kivoui::core::AppContext& cx) { launch::on_launched(std::move(state), cx); });
  if (!ran) {
    // Without a desktop a take-over would fail the same way, and record a needless step for the
    // next start.
    if (ran.error().starts_with(kivoui::windowing::native::no_display_error)) {
      crash_recovery::CrashRecovery(std::move(state.crash_recovery)).terminate();
    }
    return std::unexpected(ProgramError{ran.error()});
  }
  return {};
}

}  // namespace kivo
