// Hex and plain decoding of hook messages, with the logging rule for payload text.
#include <fmt/format.h>

#include "channel/state.h"
#include "log.h"
#include "terminal/model/ansi/dcs_hooks.h"

namespace kivo::terminal::model::ansi {
namespace {

// Turns hook messages, either hex digits or plain JSON text, into hooks and hands them to a
// callback. The hex path runs decode_hex, then read_hook_json, then the receiver; the plain path
// skips the digits but lets through just the kinds accepted_in_plain_form admits. Replaying uses
// the same two paths with receivers that check, log and forward. Log lines that could carry
// payload text ask may_log_payload_text first and otherwise use a fixed message.
constexpr std::string_view kTarget = "kivo::terminal::model::ansi";

// Gives 0 to 15, or -1 for a non-digit, which decode_hex rules out before it combines digits.
int nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes shown as text: invalid UTF-8 becomes U+FFFD.
std::string as_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    // The length test must come before the loop, which reads up to n - 1 bytes past i and would
    // otherwise run off a sequence cut short at the end.
    bool valid = n != 0 && i + n <= bytes.size();
    for (std::size_t k = 1; valid && k < n; ++k) {
      valid = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
    }
    if (valid) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      // Skipping one byte, not n, lets the next byte start afresh: E2 82 41 gives U+FFFD, U+FFFD,
      // "A".
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

}  // namespace

bool may_log_payload_text() {
  using kivo_core::channel::Channel;
  const Channel channel = kivo_core::channel::ChannelState::channel();
  return channel == Channel::Dev || channel == Channel::Integration || channel == Channel::Local;
}

std::expected<std::string, std::string> decode_hex(std::string_view hex) {
  // All characters are checked before the length, so "4g1" reports 'g' at position 1, not an odd
  // count. Empty input decodes to an empty string.
  for (std::size_t i = 0; i < hex.size(); ++i) {
    if (nibble(hex[i]) < 0) {
      return std::unexpected(fmt::format("Invalid character {:?} at position {}", hex[i], i));
    }
  }
  if (hex.size() % 2 != 0) return std::unexpected(std::string("Odd number of digits"));
  std::string out(hex.size() / 2, '\0');
  for (std::size_t i = 0; i < out.size(); ++i) {
    // High digit first: "4b" gives (4 << 4) | 11 = 75, the letter K.
    out[i] = static_cast<char>((nibble(hex[2 * i]) << 4) | nibble(hex[2 * i + 1]));
  }
  return out;
}

// Bad hex is logged here and `receive` is not called; bad JSON does reach it, as an error result.
// It therefore runs at most once, before this function returns.
void decode_hex_hook(std::string_view hex, const HookReceiver& receive) {
  auto logger = log::get(kTarget);
  const bool verbose = may_log_payload_text();
  auto bytes = decode_hex(hex);
  if (!bytes) {
    if (verbose) {
      logger->error("Error when decoding payload: {}", bytes.error());
    } else {
      logger->error("Error when decoding payload");
    }
    return;
  }
  if (verbose) {
    logger->debug("Decoded payload string: {}", as_text(*bytes));
  } else {
    logger->debug("Decoded payload");
  }
  HookResult hook = read_hook_json(*bytes);
  // The name must be read before the hook is moved into the receiver.
  if (hook) logger->info("Received {} hook", hook->name());
  receive(std::move(hook));
}

void log_deserialize_error(const std::string& error) {
  auto logger = log::get(kTarget);
  // The error can quote the message, for instance an unknown hook name, so it falls under the
  // payload rule.
  if (may_log_payload_text()) {
    logger->error("Error when deserializing escape sequence data: {}", error);
  } else {
    logger->error("Error when deserializing escape sequence data");
  }
}

void receive_plain_hook_text(std::string_view json, const std::function<void(DProtoHook)>& carry_out) {
  auto logger = log::get(kTarget);
  HookResult hook = read_hook_json(json);
  if (!hook) {
    if (may_log_payload_text()) {
      logger->warn("Received malformed SourcedRcFileForKivo hook {}", hook.error());
    } else {
      logger->warn("Received malformed SourcedRcFileForKivo hook");
    }
    return;
  }
  if (!accepted_in_plain_form(*hook)) {
    logger->error("Received non hex-encoded hook that is not SourcedRcFileForKivo");
    return;
  }
  carry_out(std::move(*hook));
}

// `steps` is captured as a raw pointer, which is enough because the receiver runs during this
// call. The first two branches precede the null test so that their errors are logged with or
// without steps.
void replay_hex_hook(std::string_view hex, const ReplayedHookSteps* steps) {
  decode_hex_hook(hex, [steps](HookResult result) {
    if (!result) return log_deserialize_error(result.error());
    auto logger = log::get(kTarget);
    const DProtoHook& hook = *result;
    if (hook.as<SourcedRcFileForKivoValue>()) {
      logger->error("Received hex-encoded SourcedRcFileForKivo escape sequence.");
    } else if (const auto* installer = hook.as<SshTmuxInstallerValue>()) {
      // The parsed state is dropped; parsing serves to report a bad value.
      if (!parse_tmux_installation_state(installer->text)) {
        if (may_log_payload_text()) {
          logger->error("Received invalid SSH tmux installer value: '{}'", installer->text);
        } else {
          logger->error("Received invalid SSH tmux installer value");
        }
      }
    } else if (!steps) {
      // A single grid: prompts and commands are handled at block level.
    } else if (const auto* finished = hook.as<CommandFinishedValue>()) {
      if (steps->command_finished) steps->command_finished(*finished);
    } else if (const auto* precmd = hook.as<PrecmdValue>()) {
      if (steps->precmd) steps->precmd(*precmd);
    } else if (const auto* preexec = hook.as<PreexecValue>()) {
      if (steps->preexec) steps->preexec(*preexec);
    } else if (hook.as<BootstrappedValue>()) {
      if (steps->bootstrapped) steps->bootstrapped();
    } else if (const auto* input = hook.as<InputBufferValue>()) {
      if (steps->input_buffer) steps->input_buffer(*input);
    }
  });
}

void replay_plain_hook(std::string_view json) {
  // Nothing is carried out on replay; the call still logs malformed or refused hooks.
  receive_plain_hook_text(json, [](DProtoHook) {});
}

}  // namespace kivo::terminal::model::ansi
