// The scripts that install tmux on a remote host and then kivoify the SSH session, chosen from
// the system details the session script reported.
#pragma once

#include <optional>
#include <string>

#include "terminal/model/ansi/dcs_hooks.h"

namespace kivo::terminal::install_tmux {

// Where the portable tmux archives ("tmux-amd64.tar.gz", "tmux-arm64.tar.gz") are downloaded
// from and the SHA-256 digest each must have; both come from settings.
struct PortableTmuxSource {
  std::string base_url;
  std::string sha256_amd64;
  std::string sha256_arm64;
};

// Homebrew on macOS, the portable tmux on Linux; nothing for other systems or shells.
std::optional<std::string> script_for_shell(const model::ansi::SystemDetails& details,
                                            const PortableTmuxSource& source);

// The system package manager's install (Linux, bash or zsh); without sudo every "sudo " goes.
std::optional<std::string> script_for_package_manager(const model::ansi::SystemDetails& details, bool use_sudo);

}  // namespace kivo::terminal::install_tmux
