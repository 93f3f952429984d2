// Hook messages from an untrusted shell: JSON reading, JSON writing of what was read, key-value
// fields on every hook kind, and the SSH text rules, for arbitrary bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "terminal/model/ansi/dcs_hooks.h"
#include "terminal/ssh/util.h"

namespace ansi = kivo::terminal::model::ansi;

// Splits the input into a selector byte and a text, and sends the text down one of three paths.
// The selector's remainder by 3 picks the path, and its quotient picks the hook kind on the field
// path. No result is compared, so a run fails only by crashing or tripping a sanitizer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0:
      if (auto hook = ansi::read_hook_json(text)) (void)ansi::write_hook_json(*hook);
      break;
    case 1: {
      static constexpr std::string_view kNames[] = {
          "CommandFinished", "Precmd", "Preexec", "Bootstrapped", "PreInteractiveSSHSession", "SSH", "InitShell",
          "InputBuffer", "Clear", "InitSubshell", "SourcedRcFileForKivo", "InitSsh", "FinishUpdate",
          "SshTmuxInstaller", "TmuxInstallFailed"};
      // Selector 7 takes this path (7 % 3 = 1) and picks index 7 / 3 = 2, "Preexec".
      auto hook = ansi::DProtoHook::default_for_name(kNames[data[0] / 3 % std::size(kNames)]);
      if (!hook) break;
      // Fields as "key;value" pairs separated by line feeds.
      std::string_view rest = text;
      while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view field = rest.substr(0, end);
        // Only the first semicolon splits: "a;b;c" sets a to "b;c", and a field without one is all
        // key with an empty value.
        const std::size_t split = field.find(';');
        ansi::dcs_hooks::set_hook_field(*hook, field.substr(0, split),
                                        split == std::string_view::npos ? std::string_view() : field.substr(split + 1));
        // The last field may have no line feed, so end + 1 is capped at what remains.
        rest.remove_prefix(std::min(end + 1, rest.size()));
      }
      (void)ansi::write_hook_json(*hook);
      break;
    }
    default:
      (void)kivo::terminal::ssh::util::script_to_one_line(text);
      (void)kivo::terminal::ssh::util::detect_end_of_ssh_login(text);
      (void)kivo::terminal::ssh::util::classify_ssh_command(text);
      break;
  }
  return 0;
}
