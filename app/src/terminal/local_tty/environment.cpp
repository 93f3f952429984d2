#include "terminal/local_tty/environment.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "channel/state.h"
#include "log.h"

extern char** environ;

namespace kivo::terminal::local_tty {

namespace {

constexpr std::string_view log_target = "kivo::terminal::local_tty::environment";

bool names_utf8(std::string_view locale) {
  std::string lower(locale);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

void ensure_utf8_locale(EnvironmentMap& env) {
  auto value = [&](const char* name) -> std::string {
    auto it = env.find(name);
    return it == env.end() ? std::string() : it->second;
  };
  if (auto all = value("LC_ALL"); !all.empty()) {
    if (!names_utf8(all)) env["LC_ALL"] = "C.UTF-8";
    return;
  }
  auto ctype = value("LC_CTYPE");
  if (ctype.empty()) ctype = value("LANG");
  if (!names_utf8(ctype)) env["LC_CTYPE"] = "C.UTF-8";
}

}  // namespace

EnvironmentMap process_environment() {
  EnvironmentMap env;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    auto eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    env.insert_or_assign(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
  }
  return env;
}

std::string ssh_socket_dir() {
  if (kivo_core::channel::ChannelState::channel() == kivo_core::channel::Channel::Integration) {
    if (const char* home = std::getenv("ORIGINAL_HOME")) return std::string(home) + "/.ssh";
  }
  return "~/.ssh";
}

EnvironmentMap build_child_environment(const PtySpawnOptions& options, EnvironmentMap env) {
  env["KIVO_HONOR_PS1"] = options.honor_ps1 ? "1" : "0";
  if (options.working_directory) env["KIVO_INITIAL_WORKING_DIR"] = options.working_directory->string();
  env["KIVO_USE_SSH_WRAPPER"] = options.use_ssh_wrapper ? "1" : "0";
  env["KIVO_SHELL_DEBUG_MODE"] = options.shell_debug_mode ? "1" : "0";
  env["TERM_PROGRAM"] = "KivoTerminal";
  env["KIVO_IS_LOCAL_SHELL_SESSION"] = "1";
  env["SSH_SOCKET_DIR"] = ssh_socket_dir();
  if (std::holds_alternative<shell_command::GitBash>(options.command)) env["HISTIGNORE"] = "*";
  if (std::holds_alternative<shell_command::Wsl>(options.command)) {
    std::string wslenv =
        "KIVO_HONOR_PS1/u:KIVO_USE_SSH_WRAPPER/u:KIVO_SHELL_DEBUG_MODE/u:TERM_PROGRAM/u:"
        "KIVO_IS_LOCAL_SHELL_SESSION/u:SSH_SOCKET_DIR/u";
    if (options.working_directory) wslenv += ":KIVO_INITIAL_WORKING_DIR/pu";
    env["WSLENV"] = wslenv;
  }
  env["TERM"] = "xterm-256color";
  env["COLORTERM"] = "truecolor";
  ensure_utf8_locale(env);
  return env;
}

std::vector<std::string> environment_block(const EnvironmentMap& environment) {
  std::vector<std::string> block;
  block.reserve(environment.size());
  for (const auto& [name, value] : environment) {
    if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string::npos ||
        value.find('\0') != std::string::npos) {
      log::get(log_target)->warn("Environment variable \"{}\" was invalid. Not adding to shell process environment block", name);
      continue;
    }
    block.push_back(name + "=" + value);
  }
  return block;
}

}  // namespace kivo::terminal::local_tty
