// The key-value form: hooks sent field by field with raw text values.
#include <array>
#include <random>

#include <fmt/format.h>

#include "log.h"
#include "terminal/model/ansi/ansi_c_decoder.h"
#include "terminal/model/ansi/dcs_hooks.h"
#include "terminal/model/ansi/dcs_hooks_text.h"

namespace kivo::terminal::model::ansi {
namespace {

// Two 64-bit draws fill the sixteen bytes, lowest byte of each draw first. The generator is
// thread_local, so it is seeded once per thread and needs no lock.
std::string random_uuid_v4() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size(); i += 8) {
    const std::uint64_t r = random();
    for (std::size_t k = 0; k < 8; ++k) bytes[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
  }
  // The high nibble becomes 4, the version digit, and the low nibble stays random: 0xAB turns into
  // 0x4B.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  // The top two bits become binary 10, the variant mark, so 0xFF turns into 0xBF and the fourth
  // group starts with 8, 9, a or b.
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping, 36 characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += fmt::format("{:02x}", bytes[i]);
  }
  return out;
}

// An empty value counts as absent, so sending a key again with no text clears what an earlier
// field stored.
std::optional<std::string> optional_text(std::string_view value) {
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

// Only the exact lower-case words count; "True", "1" or an empty value gives nullopt, not false.
std::optional<bool> flag(std::string_view value) {
  if (value == "true") return true;
  if (value == "false") return false;
  return std::nullopt;
}

void unknown_field(std::string_view message, std::string_view key) {
  // The message is a run-time string here, so fmt::runtime is needed to skip the compile-time
  // format check. Each message must therefore hold one {} for the key.
  log::get("kivo::terminal::model::ansi::dcs_hooks")->warn(fmt::runtime(message), key);
}

void set_precmd(PrecmdValue& v, std::string_view key, std::string_view value) {
  // The plain text fields share one rule, so a table of member pointers maps key to field. A new
  // optional text field needs only a row here; fields that need parsing go in the chain below.
  const std::pair<std::string_view, std::optional<std::string> PrecmdValue::*> texts[] = {
      {"pwd", &PrecmdValue::pwd},           {"ps1", &PrecmdValue::ps1},
      {"rprompt", &PrecmdValue::rprompt},   {"git_branch", &PrecmdValue::git_branch},
      {"virtual_env", &PrecmdValue::virtual_env}, {"conda_env", &PrecmdValue::conda_env},
      {"kube_config", &PrecmdValue::kube_config}};
  for (const auto& [name, field] : texts) {
    if (key == name) {
      v.*field = optional_text(value);
      return;
    }
  }
  if (key == "ps1_is_encoded") {
    v.ps1_is_encoded = flag(value);
  } else if (key == "honor_ps1") {
    v.honor_ps1 = flag(value);
  } else if (key == "session_id") {
    // The parse result is assigned whole, so text that is not a uint64 leaves the field unset,
    // even if an earlier one had filled it.
    v.session_id = hook_text::uint64(value);
  } else {
    unknown_field("Tried to add unknown field {} to Precmd", key);
  }
}

void set_bootstrapped(BootstrappedValue& v, std::string_view key, std::string_view value) {
  // These fields are stored as sent, without trimming. That includes vi_mode_enabled, which stays
  // text and does not pass through flag().
  const std::pair<std::string_view, std::optional<std::string> BootstrappedValue::*> texts[] = {
      {"histfile", &BootstrappedValue::histfile},
      {"home_dir", &BootstrappedValue::home_dir},
      {"path", &BootstrappedValue::path},
      {"aliases", &BootstrappedValue::aliases},
      {"abbreviations", &BootstrappedValue::abbreviations},
      {"function_names", &BootstrappedValue::function_names},
      {"env_var_names", &BootstrappedValue::env_var_names},
      {"builtins", &BootstrappedValue::builtins},
      {"keywords", &BootstrappedValue::keywords},
      {"shell_version", &BootstrappedValue::shell_version},
      {"vi_mode_enabled", &BootstrappedValue::vi_mode_enabled},
      {"os_category", &BootstrappedValue::os_category},
      {"linux_distribution", &BootstrappedValue::linux_distribution},
      {"wsl_name", &BootstrappedValue::wsl_name}};
  for (const auto& [name, field] : texts) {
    if (key == name) {
      v.*field = optional_text(value);
      return;
    }
  }
  if (key == "shell") {
    v.shell = hook_text::trimmed(value);
  } else if (key == "shell_options") {
    // The result is a set, so "a b a" stores two words, and a repeated key replaces the earlier
    // set instead of adding to it.
    v.shell_options = hook_text::words(value);
  } else if (key == "shell_plugins") {
    v.shell_plugins = hook_text::words(value);
  } else if (key == "rcfiles_start_time") {
    v.rcfiles_start_time = hook_text::number(value);
  } else if (key == "rcfiles_end_time") {
    v.rcfiles_end_time = hook_text::number(value);
  } else {
    unknown_field("Tried to add unknown field {} to Bootstrapped hook", key);
  }
}

void set_init_shell(InitShellValue& v, std::string_view key, std::string_view value) {
  if (key == "session_id") {
    // Unlike in Precmd, a failed parse has no absent state here and stores 0.
    v.session_id = hook_text::uint64(value).value_or(0);
  } else if (key == "shell") {
    v.shell = std::string(value);
  } else if (key == "user") {
    v.user = hook_text::trimmed(value);
  } else if (key == "hostname") {
    v.hostname = hook_text::trimmed(value);
  } else if (key == "is_subshell") {
    // Anything other than exactly "true", the empty value included, stores false.
    v.is_subshell = value == "true";
  } else {
    unknown_field("Tried to add unknown field {} to InitShell", key);
  }
}

}  // namespace

// Gives the starting value that set_hook_field() then fills in, so a field that is never sent
// keeps the default chosen here. Names match exactly and with case: "SSH" and "InitSsh" are
// different hooks, and an unknown name gives nullopt.
std::optional<DProtoHook> DProtoHook::default_for_name(std::string_view name) {
  // A fresh random id keeps two such hooks apart when no next_block_id field follows; one that
  // does follow replaces it.
  if (name == "CommandFinished") return DProtoHook{CommandFinishedValue{0, "manual-" + random_uuid_v4()}};
  if (name == "Precmd") {
    PrecmdValue v;
    // In this form the prompt is taken as encoded unless a ps1_is_encoded field says otherwise.
    v.ps1_is_encoded = true;
    return DProtoHook{v};
  }
  if (name == "Preexec") return DProtoHook{PreexecValue{}};
  if (name == "Bootstrapped") return DProtoHook{BootstrappedValue{}};
  if (name == "PreInteractiveSSHSession") return DProtoHook{PreInteractiveSSHSessionValue{}};
  if (name == "SSH") return DProtoHook{SSHValue{}};
  if (name == "InitShell") return DProtoHook{InitShellValue{}};
  if (name == "InputBuffer") return DProtoHook{InputBufferValue{}};
  if (name == "Clear") return DProtoHook{ClearValue{}};
  if (name == "InitSubshell") return DProtoHook{InitSubshellValue{}};
  if (name == "SourcedRcFileForKivo") return DProtoHook{SourcedRcFileForKivoValue{}};
  if (name == "InitSsh") return DProtoHook{InitSshValue{}};
  if (name == "FinishUpdate") return DProtoHook{FinishUpdateValue{}};
  if (name == "SshTmuxInstaller") return DProtoHook{SshTmuxInstallerValue{}};
  if (name == "TmuxInstallFailed") return DProtoHook{TmuxInstallFailedInfo{}};
  return std::nullopt;
}

namespace dcs_hooks {

// Writes one field into whichever hook is held. A value in $'...' quoting is decoded before the
// dispatch, so trimming, word splitting and number parsing all work on the decoded text.
void set_hook_field(DProtoHook& hook, std::string_view key, std::string_view raw) {
  std::string value(raw);
  if (value.size() >= 2 && value.starts_with("$'") && value.ends_with("'")) {
    value = ansi_c_decoder::decode(value);
  }
  std::visit(
      [&](auto& v) {
        using V = std::decay_t<decltype(v)>;
        // The lambda is instantiated for every hook type, so the branches must be `if constexpr`:
        // a plain `if` would not compile, since exit_code, for instance, is not a member of all of
        // them.
        if constexpr (std::is_same_v<V, CommandFinishedValue>) {
          if (key == "exit_code") {
            // Text that is empty, malformed or outside int32 stores 0; "2147483648" is one past
            // the largest accepted value.
            v.exit_code = hook_text::int32(value).value_or(0);
          } else if (key == "next_block_id") {
            v.next_block_id = value;
          } else {
            log::get("kivo::terminal::model::ansi::dcs_hooks")->warn("Tried to add unknown field to CommandFinished");
          }
        } else if constexpr (std::is_same_v<V, PrecmdValue>) {
          set_precmd(v, key, value);
        } else if constexpr (std::is_same_v<V, PreexecValue>) {
          if (key == "command") {
            v.command = value;
          } else {
            unknown_field("Tried to add unknown field {} to Preexec hook", key);
          }
        } else if constexpr (std::is_same_v<V, BootstrappedValue>) {
          set_bootstrapped(v, key, value);
        } else if constexpr (std::is_same_v<V, InitShellValue>) {
          set_init_shell(v, key, value);
        } else if constexpr (std::is_same_v<V, InputBufferValue>) {
          if (key == "buffer") {
            v.buffer = value;
          } else {
            unknown_field("Tried to add unknown field {} to InputBuffer hook", key);
          }
        } else if constexpr (std::is_same_v<V, ClearValue>) {
          // Clear has no fields to set, so whatever key arrives is logged and the hook stays
          // unchanged.
          unknown_field("Tried to add unknown field {} to Clear hook", key);
        } else if constexpr (std::is_same_v<V, FinishUpdateValue>) {
          if (key == "update_id") {
            v.update_id = value;
          } else {
            unknown_field("Tried to add unknown field {} to FinishUpdate hook", key);
          }
        }
        // The other hooks take no fields in this form and keep their defaults.
      },
      hook.value);
}

}  // namespace dcs_hooks
}  // namespace kivo::terminal::model::ansi
