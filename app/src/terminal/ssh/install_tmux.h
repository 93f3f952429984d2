// The scripts that install tmux on a remote host and then kivoify the SSH session, chosen from
// the system details the session script reported.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "terminal/model/ansi/dcs_hooks.h"
#include "terminal/shell/shell_type.h"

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

// What the session script found out about installing as root on the remote host.
enum class RootAccess : std::uint8_t { IsRoot, CanRunSudo, NoRootAccess };
// "is_root", "can_run_sudo", "no_root_access" exactly; anything else is "Invalid RootAccess".
std::expected<RootAccess, std::string> root_access_from_str(std::string_view text);

// The install-tmux block to show: the home-directory script, the package-manager script when
// the remote host offers one, and whether the tmux found there is too old.
struct TmuxOffer {
  std::string main_script;
  std::optional<std::string> package_manager_script;
  bool outdated_tmux = false;
  bool operator==(const TmuxOffer&) const = default;
};
// A zsh, bash or fish host whose home directory takes no tmux: kivoified as a subshell is.
struct KivoifyWithoutTmux {
  ShellType shell;
  bool operator==(const KivoifyWithoutTmux&) const = default;
};
// Nothing to install: the SSH kivoify error is shown.
struct NoTmuxOffer {
  bool operator==(const NoTmuxOffer&) const = default;
};
using TmuxOfferDecision = std::variant<TmuxOffer, KivoifyWithoutTmux, NoTmuxOffer>;

// What follows a report that the remote host has no usable tmux. Only TmuxNotInstalled and
// UnsupportedTmuxVersion lead to an offer; the package-manager script needs TmuxNotInstalled and
// root access (sudo for can_run_sudo, none for is_root).
TmuxOfferDecision tmux_offer_for(const model::ansi::KivoificationUnavailableReason& reason,
                                 const PortableTmuxSource& source);

}  // namespace kivo::terminal::install_tmux
