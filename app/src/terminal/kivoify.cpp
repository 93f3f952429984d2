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
  // Typed as it stands, so not quoted for a single-quoted word.
  return replace_all(bootstrap::load_init_script("bundled/bootstrap/unknown_init_subshell.sh"), "HOOK_NAME",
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

std::string fill_placeholders(std::string_view text, std::span<const std::string_view> values) {
  std::string out(text);
  for (const std::string_view value : values) {
    const std::size_t at = out.find('%');
    if (at == std::string::npos) break;
    out.replace(at, 1, value);
  }
  return out;
}

RcFileSnippet rc_file_snippet(bool remote_host, ShellType shell, RcPathKind kind, bool report_no_tmux) {
  if (remote_host || shell == ShellType::PowerShell) return {};
  const char* path = shell == ShellType::Fish ? "bundled/bootstrap/fish_subshell_bootstrap_block_output.txt"
                                              : "bundled/bootstrap/bash_zsh_subshell_bootstrap_block_output.txt";
  std::optional<std::string_view> asset = bootstrap::find_script_asset(path);
  if (!asset) kivo::fatal(std::string("Failed to retrieve ") + path + " from assets.");
  std::string_view text = *asset;
  while (!text.empty() && std::string_view(" \t\r\n").find(text.back()) != std::string_view::npos) text.remove_suffix(1);
  RcFileSnippet snippet;
  for (const std::string& rc_file : rc_file_paths(shell, kind)) {
    const std::string_view values[] = {short_name(shell), report_no_tmux ? ", \\\"tmux\\\": false" : "", rc_file};
    snippet.text += fill_placeholders(text, values);
  }
  return snippet;
}

KivoifySuccessBlock::KivoifySuccessBlock(bool report_no_tmux, std::string spawning_command,
                                         std::optional<SubshellGuidance> info, ShellType shell, Context context)
    : spawning_command_(std::move(spawning_command)), shell_(shell), context_(std::move(context)) {
  if (!info || info->handled) return;
  RcFileSnippet snippet = rc_file_snippet(info->remote_host, shell, RcPathKind::Tilde, report_no_tmux);
  if (!snippet.text.empty() && snippet.all_paths_valid) snippet.text += '\n';
  std::string message = snippet.text.empty()
                            ? "In remote subshells, Kivo runs commands in the background to power completions, syntax "
                              "highlighting, and other features."
                            : "Run the following to automatically Kivoify in the future:";
  guidance_ = Guidance{std::move(message), std::move(snippet.text), snippet.all_paths_valid, shell};
}

void KivoifySuccessBlock::set_text_slot(std::string text) {
  std::lock_guard guard(text_slot_->first);
  text_slot_->second = std::move(text);
}

std::optional<std::string> KivoifySuccessBlock::text_slot() const {
  std::lock_guard guard(text_slot_->first);
  return text_slot_->second;
}

void KivoifySuccessBlock::handle_action(Action action, std::string_view url) {
  switch (action) {
    case Action::RemoveGuidance:
      guidance_.reset();
      if (context_.redraw) context_.redraw();
      return;
    case Action::Emit:
      if (context_.emit) context_.emit();
      return;
    case Action::OpenLink:
      if (context_.open_url) context_.open_url(url);
      return;
  }
}

}  // namespace kivo::terminal::kivoify
