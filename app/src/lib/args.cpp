/*
 * Sorts command-line arguments into the fields of Args, and never fails as a whole. Args::parse
 * tests each argument against the known prefixes and flags, and offers what they do not take to
 * Url::parse. A known prefix with a bad value is not consumed; it goes on through the later tests
 * and can end in `unknown_args`. log_unknown_args reports that list separately, so parsing itself
 * writes no log.
 */
#include "lib/args.h"

#include <charconv>

#include "log.h"
#include "text/debug_quote.h"

namespace kivo {
namespace {

constexpr std::string_view mechanism_prefix = "--crash-recovery-mechanism=";
constexpr std::string_view parent_handle_prefix = "--parent-handle=";
constexpr std::string_view parent_pid_prefix = "--parent-pid=";

// Decimal digits only, after an optional sign; no blanks, no overflow.
template <class Int>
std::optional<Int> parse_decimal(std::string_view text, bool allow_minus) {
  if (text.empty()) return std::nullopt;
  bool negative = false;
  // A minus that is not allowed stays in the text and is refused by the sign check below, so "-5"
  // gives nullopt for a process id.
  if (text.front() == '+' || (allow_minus && text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // from_chars takes a leading '-' itself; feed it back so INT64_MIN still parses.
  std::string digits = negative ? "-" + std::string(text) : std::string(text);
  // Refuses a second sign. Without this, "+-5" would lose its plus and from_chars would read -5.
  if (text.front() == '-' || text.front() == '+') return std::nullopt;
  Int value{};
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Both checks are needed: "12a" converts without an error but stops before the end, while
  // 4294967296 for a 32-bit unsigned value reports out of range.
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

// Matches exactly, including case. The texts must stay the same as in recovery_mechanism_name, so
// that a name produced there parses back to the same mechanism.
std::expected<RecoveryMechanism, std::string> parse_recovery_mechanism(std::string_view text) {
  if (text == "force-dedicated-gpu") return RecoveryMechanism::ForceDedicatedGpu;
  if (text == "disable-opengl") return RecoveryMechanism::DisableOpenGl;
  if (text == "force-vulkan") return RecoveryMechanism::ForceVulkan;
  return std::unexpected("Unknown recovery mechanism " + std::string(text));
}

std::string_view recovery_mechanism_name(RecoveryMechanism mechanism) {
  switch (mechanism) {
    case RecoveryMechanism::ForceDedicatedGpu: return "force-dedicated-gpu";
    case RecoveryMechanism::DisableOpenGl: return "disable-opengl";
    case RecoveryMechanism::ForceVulkan: return "force-vulkan";
  }
  // Reached only by a value outside the enumerators; having no default case lets the compiler warn
  // when a new mechanism is not handled.
  return "";
}

Args Args::parse(std::span<const char* const> arguments) {
  Args args;
  // Starts at 1 because element 0 is the program's own name by convention; an empty span skips the
  // loop.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == nullptr) continue;
    std::string_view argument(arguments[i]);
    if (argument.starts_with(mechanism_prefix)) {
      if (auto mechanism = parse_recovery_mechanism(argument.substr(mechanism_prefix.size()))) {
        // A repeated option overwrites the earlier value, so the last valid one counts; URLs
        // accumulate instead.
        args.crash_recovery_mechanism = *mechanism;
        continue;
      }
    }
    if (argument.starts_with(parent_handle_prefix)) {
      if (auto value = parse_decimal<std::int64_t>(argument.substr(parent_handle_prefix.size()), true)) {
        args.parent_handle = *value;
        continue;
      }
    }
    if (argument == "--dump-debug-info") {
      args.dump_debug_info = true;
      continue;
    }
    if (argument == "--finish-update") {
      args.finish_update = true;
      continue;
    }
    if (argument.starts_with(parent_pid_prefix)) {
      if (auto value = parse_decimal<std::uint32_t>(argument.substr(parent_pid_prefix.size()), false)) {
        args.parent_pid = *value;
        continue;
      }
    }
    if (auto url = Url::parse(argument)) {
      args.urls.push_back(std::move(*url));
      continue;
    }
    if (argument == "--print-telemetry-events") {
      args.print_telemetry_events = true;
      continue;
    }
    args.unknown_args.emplace_back(argument);
  }
  return args;
}

void Args::log_unknown_args() const {
  // Keeps a launch without unknown arguments from logging an empty list.
  if (unknown_args.empty()) return;
  std::string list = "[";
  for (std::size_t i = 0; i < unknown_args.size(); ++i) {
    if (i > 0) list += ", ";
    list += text::debug_quoted(unknown_args[i]);
  }
  list += "]";
  log::get("kivo::args")->info("Encountered unknown command-line arguments: {}", list);
}

}  // namespace kivo
