// The parsed command line of the application process.
//
// Read once, first thing in the application entry, before logging exists; parsing never fails:
// every argument lands in exactly one field.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "url.h"

namespace kivo {

// The graphics fallback a crash-recovery child applies when it takes over. The command-line
// names stay those of the wire between parent and child; on Linux they stand for the X11 video
// driver instead of Wayland, the dedicated GPU (DRI_PRIME) and Mesa's software OpenGL.
enum class RecoveryMechanism : std::uint8_t { ForceDedicatedGpu, DisableOpenGl, ForceVulkan };

std::expected<RecoveryMechanism, std::string> parse_recovery_mechanism(std::string_view text);
std::string_view recovery_mechanism_name(RecoveryMechanism mechanism);

struct Args {
  std::vector<Url> urls;
  std::vector<std::string> unknown_args;
  std::optional<std::int64_t> parent_handle;
  std::optional<std::uint32_t> parent_pid;
  bool finish_update = false;
  bool dump_debug_info = false;
  bool print_telemetry_events = false;
  std::optional<RecoveryMechanism> crash_recovery_mechanism;

  // `arguments` starts with the executable path, which is skipped.
  static Args parse(std::span<const char* const> arguments);

  // Logs `unknown_args` at info level (target "kivo::args") when there are any. The run sequence
  // calls it once logging is set up: logged while parsing, the record would reach no sink.
  void log_unknown_args() const;
};

}  // namespace kivo
