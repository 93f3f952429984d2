#include "terminal/kivoify.h"

#include "fatal.h"
#include "terminal/bootstrap/init_script.h"
#include "terminal/bootstrap/script_assets.h"

namespace kivo::terminal::kivoify {
namespace {

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

std::string detection_one_liner(std::string_view hook_name) {
  return replace_all(bootstrap::render_init_script("bundled/bootstrap/unknown_init_subshell.sh"), "HOOK_NAME",
                     hook_name);
}

std::string subshell_command(std::optional<ShellType> shell, bool honor_ps1,
                             std::span<const std::string> environment_assignments) {
  if (!shell) return detection_one_liner("InitSubshell");
  if (*shell == ShellType::PowerShell) kivo::fatal("not yet implemented");
  std::string assignments;
  for (const std::string& a : environment_assignments) {
    if (!assignments.empty()) assignments += ' ';
    assignments += a;
  }
  return " [ -z $KIVO_BOOTSTRAPPED ] && eval 'export KIVO_HONOR_PS1=" + std::string(honor_ps1 ? "1" : "0") + "; " +
         assignments + " " + bootstrap::render_init_script(bootstrap::init_subshell_script_path(*shell)) + "'";
}

std::vector<std::string> rc_file_paths(ShellType shell, RcPathKind kind) {
  const std::string prefix = kind == RcPathKind::Tilde ? "~/" : "$HOME/";
  switch (shell) {
    case ShellType::Zsh: return kind == RcPathKind::Tilde ? std::vector<std::string>{prefix + ".zshrc"} : std::vector<std::string>{};
    case ShellType::Bash: return kind == RcPathKind::Tilde ? std::vector<std::string>{prefix + ".bashrc"} : std::vector<std::string>{};
    case ShellType::Fish:
      return kind == RcPathKind::Tilde ? std::vector<std::string>{prefix + ".config/fish/config.fish"} : std::vector<std::string>{};
    case ShellType::PowerShell:
      if (kind == RcPathKind::Tilde) {
        return {prefix + "Documents/PowerShell/Microsoft.PowerShell_profile.ps1",
                prefix + "Documents/WindowsPowerShell/Microsoft.PowerShell_profile.ps1"};
      }
      return {prefix + ".config/powershell/Microsoft.PowerShell_profile.ps1"};
  }
  return {};
}

std::string auto_kivoify_command(ShellType shell, bool report_no_tmux, std::string_view rc_file) {
  const char* path = shell == ShellType::Fish ? "bundled/bootstrap/fish_subshell_bootstrap_block_output.txt"
                                              : "bundled/bootstrap/bash_zsh_subshell_bootstrap_block_output.txt";
  std::optional<std::string_view> asset = bootstrap::find_script_asset(path);
  if (!asset) kivo::fatal(std::string("Failed to retrieve ") + path + " from assets");
  std::string text(*asset);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.pop_back();
  }
  const std::string_view values[] = {short_name(shell), report_no_tmux ? ", \\\"tmux\\\": false" : "", rc_file};
  std::string out;
  std::size_t next = 0;
  for (const char c : text) {
    if (c == '%' && next < 3) {
      out += values[next++];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace kivo::terminal::kivoify
