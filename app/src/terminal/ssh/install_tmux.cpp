/*
 * Decides what to offer when a remote host lacks a usable tmux, and prepares the script text for
 * it. tmux_offer_for unpacks the reason and hands its system details to offer, which first looks
 * for a shell that can do without tmux, then requires a home-directory script, and last adds a
 * package-manager script if root access allows. Scripts are bundled templates picked by shell,
 * system and package manager, with settings filled in after being reduced to harmless characters
 * for their place in the text.
 */
#include "terminal/ssh/install_tmux.h"

#include <algorithm>
#include <array>

#include "terminal/ssh/script_text.h"

namespace kivo::terminal::install_tmux {
namespace {

constexpr std::string_view kMissing = "install tmux script should be available as a string";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains the marker is not
  // expanded again. An empty marker would match everywhere, so callers pass a non-empty one.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The URL sits inside a double-quoted word of a single-quoted program: every byte that could end
// either quote or start an expansion is percent-encoded, so a setting never becomes a command.
std::string quoted_url(std::string_view url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : url) {
    const auto c = static_cast<unsigned char>(ch);
    // The percent sign passes through, so a URL that is already encoded is not encoded twice. A
    // space becomes %20, a double quote %22 and a dollar sign %24.
    const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       std::string_view("-._~:/?#[]@!&()*+,;=%").find(ch) != std::string_view::npos;
    if (plain) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// A digest is compared as lower-case hex digits; anything else in the setting is dropped (and the
// comparison then fails, as it must).
std::string digest_digits(std::string_view digest) {
  std::string out;
  for (char c : digest) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) out += c;
  }
  return out;
}

bool is_bash_or_zsh(std::string_view shell) { return shell == "bash" || shell == "zsh"; }

}  // namespace

std::optional<std::string> script_for_shell(const model::ansi::SystemDetails& details, const PortableTmuxSource& source) {
  const std::string& shell = details.shell;
  if (!is_bash_or_zsh(shell) && shell != "fish") return std::nullopt;
  const std::string folder = shell == "fish" ? "bundled/ssh/fish/" : "bundled/ssh/bash_zsh/";
  if (details.operating_system == "Darwin" && details.package_manager == "homebrew") {
    return ssh::script_text(folder + "install_tmux_and_kivoify_brew.sh", kMissing);
  }
  // A Darwin host without homebrew ends here as well, with no script.
  if (details.operating_system != "Linux") return std::nullopt;
  std::string script = ssh::script_text(folder + "install_tmux_and_kivoify_linux.sh", kMissing);
  replace_all(script, "@@TMUX_DOWNLOAD_URL@@", quoted_url(source.base_url));
  replace_all(script, "@@TMUX_SHA256_AMD64@@", digest_digits(source.sha256_amd64));
  replace_all(script, "@@TMUX_SHA256_ARM64@@", digest_digits(source.sha256_arm64));
  return script;
}

std::optional<std::string> script_for_package_manager(const model::ansi::SystemDetails& details, bool use_sudo) {
  static constexpr std::array<std::string_view, 5> kManagers = {"apt", "dnf", "yum", "pacman", "zypper"};
  if (details.operating_system != "Linux" || !is_bash_or_zsh(details.shell)) return std::nullopt;
  // The name becomes part of the resource path below, so it must be one of the listed managers
  // before it is used.
  if (std::find(kManagers.begin(), kManagers.end(), details.package_manager) == kManagers.end()) return std::nullopt;
  std::string script =
      ssh::script_text("bundled/ssh/bash_zsh/root/install_tmux_and_kivoify_" + details.package_manager + ".sh", kMissing);
  if (!use_sudo) replace_all(script, "sudo ", "");
  return script;
}

std::expected<RootAccess, std::string> root_access_from_str(std::string_view text) {
  if (text == "is_root") return RootAccess::IsRoot;
  if (text == "can_run_sudo") return RootAccess::CanRunSudo;
  if (text == "no_root_access") return RootAccess::NoRootAccess;
  return std::unexpected(std::string("Invalid RootAccess"));
}

namespace {

// A home directory tmux cannot be installed to (or one the script could not tell about) leaves
// the shells that integrate without tmux to do so.
std::optional<ShellType> kivoifies_without_tmux(const model::ansi::SystemDetails& details) {
  // An absent value compares unequal to true, so an unknown home directory is treated like one
  // that cannot be written.
  if (details.writable_home == true) return std::nullopt;
  const auto shell = shell_type_from_program_name(details.shell);
  if (shell == ShellType::Zsh || shell == ShellType::Bash || shell == ShellType::Fish) return shell;
  return std::nullopt;
}

TmuxOfferDecision offer(const model::ansi::SystemDetails& details, const PortableTmuxSource& source,
                        std::optional<RootAccess> root_access, bool outdated) {
  // This check comes first, so for zsh, bash and fish the install scripts below are reached only
  // with a home directory known to be writable.
  if (const auto shell = kivoifies_without_tmux(details)) return KivoifyWithoutTmux{*shell};
  auto main_script = script_for_shell(details, source);
  // The home-directory script is a must: without it a package-manager script is not offered alone.
  if (!main_script) return NoTmuxOffer{};
  std::optional<std::string> package_manager_script;
  if (root_access == RootAccess::CanRunSudo || root_access == RootAccess::IsRoot) {
    // The script text is written with sudo, so CanRunSudo keeps it and IsRoot has it stripped. A
    // fish host or an unlisted manager yields nullopt, leaving just the main script.
    package_manager_script = script_for_package_manager(details, root_access == RootAccess::CanRunSudo);
  }
  return TmuxOffer{std::move(*main_script), std::move(package_manager_script), outdated};
}

}  // namespace

TmuxOfferDecision tmux_offer_for(const model::ansi::KivoificationUnavailableReason& reason,
                                 const PortableTmuxSource& source) {
  namespace unavailable = model::ansi::unavailable;
  if (const auto* missing = std::get_if<unavailable::TmuxNotInstalled>(&reason)) {
    // An unreadable answer means no root script; the error itself is not reported.
    const auto root_access = root_access_from_str(missing->root_access);
    return offer(missing->details, source, root_access ? std::optional(*root_access) : std::nullopt, false);
  }
  if (const auto* old = std::get_if<unavailable::UnsupportedTmuxVersion>(&reason)) {
    // No root access is passed for an outdated tmux, so this offer carries the home-directory
    // script alone.
    return offer(old->details, source, std::nullopt, true);
  }
  return NoTmuxOffer{};
}

}  // namespace kivo::terminal::install_tmux
